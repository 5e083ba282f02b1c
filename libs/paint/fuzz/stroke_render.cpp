// Strokes from outside input (recorded actions, scripts, the control protocol): any points and
// any brush values must paint without a crash, keep every pixel finite, and report a rectangle
// that holds every pixel that changed.

#include "paint/stroke_into_layer.hpp"

#include "raster/region.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Reader {
  const std::uint8_t *data;
  std::size_t size;
  template <class T> T take() {
    T value{};
    if (size >= sizeof(T)) {
      std::memcpy(&value, data, sizeof(T));
      data += sizeof(T);
      size -= sizeof(T);
    }
    return value;
  }
};

constexpr color::PixelFormat kFormat{color::ColorMode::Rgb, color::SampleFormat::F32, true};
constexpr geom::IntRect kCanvas{0, 0, 96, 96};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  Reader in{data, size};
  paint::BrushSettings brush;
  // Sizes are held small so one input stays fast; every other value comes as it is.
  brush.size = std::fmod(std::abs(in.take<float>()), 40.0f);
  brush.hardness = in.take<float>();
  brush.spacing = in.take<float>();
  brush.opacity = in.take<float>();
  brush.flow = in.take<float>();
  brush.angle = in.take<float>();
  brush.roundness = in.take<float>();
  const auto flags = in.take<std::uint8_t>();
  brush.aliased = flags & 1;
  brush.square = flags & 2;
  brush.erase = flags & 4;
  brush.noise = flags & 8;
  brush.spacing_enabled = !(flags & 16);
  brush.mode = static_cast<color::BlendMode>(in.take<std::uint8_t>() % 34);
  std::vector<paint::StrokePoint> points;
  while (in.size >= 12 && points.size() < 64) {
    paint::StrokePoint p;
    p.x = std::fmod(static_cast<double>(in.take<float>()), 200.0);
    p.y = std::fmod(static_cast<double>(in.take<float>()), 200.0);
    p.pressure = in.take<float>();
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
      continue;
    points.push_back(p);
  }
  raster::Surface target = raster::new_surface(kFormat);
  raster::fill_rect(target, kCanvas, std::vector<float>{0.25f, 0.5f, 0.75f, 1});
  const raster::Surface before = target;
  const geom::IntRect painted =
      paint::render_stroke_on_surface(target, brush, points, nullptr, flags & 32, 1);
  const std::vector<float> a = raster::read_rect_f32(before, kCanvas);
  const std::vector<float> b = raster::read_rect_f32(target, kCanvas);
  for (std::size_t i = 0; i < b.size(); ++i) {
    const auto pixel = static_cast<std::int32_t>(i / 4);
    const std::int32_t x = pixel % 96, y = pixel / 96;
    const bool inside = x >= painted.x0 && x < painted.x1 && y >= painted.y0 && y < painted.y1;
    if (!std::isfinite(b[i]) || (a[i] != b[i] && !inside))
      std::abort();
  }
  return 0;
}
