// Arbitrary paths, strokes and masks through the vector geometry: flattening, scan conversion,
// stroking, limits, hit testing, knot edits, curve fitting and tracing must never crash or run
// away, whatever the coordinates (NaN, infinities, huge values) and parameters.
#include "vector/coverage.hpp"
#include "vector/curve_fit.hpp"
#include "vector/hit_test.hpp"
#include "vector/knot_edit.hpp"
#include "vector/shape_limits.hpp"
#include "vector/stroke.hpp"
#include "vector/trace.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

class Reader {
public:
  Reader(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  double number() {
    double v = 0;
    if (size_ - pos_ >= sizeof v) {
      std::memcpy(&v, data_ + pos_, sizeof v);
      pos_ += sizeof v;
    }
    return v;
  }
  // Mostly small coordinates, sometimes raw doubles.
  double coordinate() { return byte() < 200 ? (byte() - 128) * 0.37 : number(); }
  bool done() const { return pos_ >= size_; }

private:
  const std::uint8_t *data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

doc::Path read_path(Reader &in) {
  doc::Path path;
  path.fill_rule = static_cast<doc::FillRule>(in.byte() % 2);
  path.inverted = in.byte() % 2;
  const int subpaths = in.byte() % 5;
  for (int s = 0; s < subpaths; ++s) {
    doc::Subpath sub;
    sub.closed = in.byte() % 2;
    sub.op = static_cast<doc::SubpathOp>(in.byte() % 5);
    const int knots = in.byte() % 12;
    for (int k = 0; k < knots; ++k)
      sub.knots.push_back({{in.coordinate(), in.coordinate()},
                           {in.coordinate(), in.coordinate()},
                           {in.coordinate(), in.coordinate()},
                           bool(in.byte() % 2)});
    path.subpaths.push_back(std::move(sub));
  }
  return path;
}

vector::StrokeParams read_stroke(Reader &in) {
  vector::StrokeParams p;
  p.width = in.byte() < 240 ? in.byte() * 0.1 : in.number();
  p.miter_limit = 1 + in.byte() * 0.1;
  p.cap = static_cast<doc::LineCap>(in.byte() % 3);
  p.join = static_cast<doc::LineJoin>(in.byte() % 3);
  const int dashes = in.byte() % 6;
  for (int i = 0; i < dashes; ++i)
    p.dashes.push_back(in.byte() < 250 ? in.byte() * 0.05 : in.number());
  p.dash_offset = in.coordinate();
  return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  Reader in(data, size);
  doc::Path path = read_path(in);
  const geom::IntRect rect{-8, -8, 40, 40};

  (void)vector::validate_shape_path(path, std::nullopt);
  (void)vector::path_coverage(path, rect);
  const vector::StrokeParams stroke = read_stroke(in);
  (void)vector::fill_edges_to_mask(vector::stroke_to_edges(path, stroke, 0.01), rect);

  const doc::Point pointer{in.coordinate(), in.coordinate()};
  (void)vector::hit_test_path(path, pointer, in.byte() * 0.1, {});
  (void)vector::add_anchor(path, {in.byte() % 4u, in.byte() % 12u}, in.byte() / 255.0);
  (void)vector::bend_segment(path, {in.byte() % 4u, in.byte() % 12u}, in.byte() / 255.0, pointer);
  const vector::KnotRef refs[] = {{in.byte() % 4u, in.byte() % 12u}};
  (void)vector::edit_selected_knots(path, refs, pointer);
  (void)vector::delete_anchor(path, refs[0]);

  std::vector<doc::Point> trail;
  while (!in.done() && trail.size() < 300)
    trail.push_back({in.coordinate(), in.coordinate()});
  (void)vector::fit_freehand_path(trail, in.byte() * 0.05, trail.size() % 2);

  std::vector<float> plane(16 * 16);
  for (std::size_t i = 0; i < plane.size() && i < size; ++i)
    plane[i] = data[i] / 255.0f;
  (void)vector::mask_to_path(plane, {0, 0, 16, 16}, 0, 1 + data[0 % (size ? size : 1)] % 8);
  return 0;
}
