#include "vector/trace.hpp"

#include "base/contract.hpp"
#include "vector/curve_fit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace vector {
namespace {

// dir 0: the edge between samples (x, y) and (x + 1, y); dir 1: between (x, y) and (x, y + 1).
struct EdgeKey {
  std::int64_t x = 0, y = 0;
  std::uint8_t dir = 0;
  friend bool operator==(const EdgeKey &, const EdgeKey &) = default;
  friend bool operator<(const EdgeKey &a, const EdgeKey &b) {
    if (a.y != b.y)
      return a.y < b.y;
    if (a.x != b.x)
      return a.x < b.x;
    return a.dir < b.dir;
  }
};

struct EdgeKeyHash {
  std::size_t operator()(const EdgeKey &k) const noexcept {
    const std::uint64_t h = static_cast<std::uint64_t>(k.x) * 0x9E3779B97F4A7C15ull ^
                            static_cast<std::uint64_t>(k.y) * 0xC2B2AE3D27D4EB4Full ^ k.dir;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

using LinkMap = std::unordered_map<EdgeKey, EdgeKey, EdgeKeyHash>;

class Plane {
public:
  Plane(std::span<const float> samples, const geom::IntRect &rect, float outside)
      : samples_(samples), rect_(rect), w_(rect.width()), h_(rect.height()), outside_(outside) {}

  float at(std::int64_t x, std::int64_t y) const {
    if (x < 0 || y < 0 || x >= w_ || y >= h_)
      return outside_;
    return samples_[static_cast<std::size_t>(y * w_ + x)];
  }
  bool inside(std::int64_t x, std::int64_t y) const { return at(x, y) >= 0.5f; }
  std::int64_t width() const { return w_; }
  std::int64_t height() const { return h_; }

  Point crossing(const EdgeKey &e) const {
    const float o = at(e.x, e.y);
    const float p = e.dir == 0 ? at(e.x + 1, e.y) : at(e.x, e.y + 1);
    double q = 0.5;
    if (std::abs(p - o) > 1e-9f)
      q = std::clamp(static_cast<double>((0.5f - o) / (p - o)), 0.0, 1.0);
    const double x = static_cast<double>(rect_.x0 + e.x) + 0.5;
    const double y = static_cast<double>(rect_.y0 + e.y) + 0.5;
    return e.dir == 0 ? Point{x + q, y} : Point{x, y + q};
  }

private:
  std::span<const float> samples_;
  geom::IntRect rect_;
  std::int64_t w_, h_;
  float outside_;
};

void link_cell(const Plane &plane, std::int64_t m, std::int64_t i, LinkMap &links) {
  const float tl = plane.at(m, i), tr = plane.at(m + 1, i), br = plane.at(m + 1, i + 1),
              bl = plane.at(m, i + 1);
  const int index = (tl >= 0.5f) * 1 + (tr >= 0.5f) * 2 + (br >= 0.5f) * 4 + (bl >= 0.5f) * 8;
  const EdgeKey top{m, i, 0}, bottom{m, i + 1, 0}, left{m, i, 1}, right{m + 1, i, 1};
  const auto link = [&](const EdgeKey &from, const EdgeKey &to) { links[from] = to; };
  const bool joined = (tl + tr + br + bl) * 0.25f >= 0.5f;
  switch (index) {
  case 1:
    link(left, top);
    break;
  case 2:
    link(top, right);
    break;
  case 3:
    link(left, right);
    break;
  case 4:
    link(right, bottom);
    break;
  case 5:
    link(left, joined ? bottom : top);
    link(right, joined ? top : bottom);
    break;
  case 6:
    link(top, bottom);
    break;
  case 7:
    link(left, bottom);
    break;
  case 8:
    link(bottom, left);
    break;
  case 9:
    link(bottom, top);
    break;
  case 10:
    link(top, joined ? left : right);
    link(bottom, joined ? right : left);
    break;
  case 11:
    link(bottom, right);
    break;
  case 12:
    link(right, left);
    break;
  case 13:
    link(right, top);
    break;
  case 14:
    link(top, left);
    break;
  default:
    break;
  }
}

std::vector<Point> follow(const Plane &plane, const EdgeKey &start, LinkMap &links) {
  std::vector<Point> contour;
  EdgeKey current = start;
  for (;;) {
    const auto it = links.find(current);
    if (it == links.end())
      break;
    const EdgeKey target = it->second;
    links.erase(it);
    const Point p = plane.crossing(current);
    if (contour.empty() ||
        !(std::abs(p.x - contour.back().x) < 1e-9 && std::abs(p.y - contour.back().y) < 1e-9))
      contour.push_back(p);
    if (target == start)
      break;
    current = target;
  }
  return contour;
}

} // namespace

std::vector<std::vector<Point>> trace_contours(std::span<const float> samples,
                                               const geom::IntRect &rect, float outside) {
  const Plane plane(samples, rect, outside);
  base::expects(samples.size() >= static_cast<std::size_t>(plane.width() * plane.height()),
                "trace_contours: plane smaller than its rectangle");
  LinkMap links;
  for (std::int64_t i = -1; i < plane.height(); ++i)
    for (std::int64_t m = -1; m < plane.width(); ++m)
      link_cell(plane, m, i, links);
  std::vector<EdgeKey> keys;
  keys.reserve(links.size());
  for (const auto &entry : links)
    keys.push_back(entry.first);
  std::sort(keys.begin(), keys.end());
  std::vector<std::vector<Point>> contours;
  for (const EdgeKey &key : keys) {
    if (!links.contains(key))
      continue;
    std::vector<Point> contour = follow(plane, key, links);
    if (contour.size() > 2)
      contours.push_back(std::move(contour));
  }
  return contours;
}

doc::Path mask_to_path(std::span<const float> plane, const geom::IntRect &rect, float outside,
                       double tolerance) {
  doc::Path path;
  const double fit_tolerance = std::max(0.05, tolerance * 0.5);
  for (const std::vector<Point> &contour : trace_contours(plane, rect, outside)) {
    doc::Subpath sub = fit_closed_contour(contour, fit_tolerance, 1.5);
    sub.op = path.subpaths.empty() ? doc::SubpathOp::Combine : doc::SubpathOp::Exclude;
    path.subpaths.push_back(std::move(sub));
  }
  return path;
}

} // namespace vector
