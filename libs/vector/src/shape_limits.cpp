#include "vector/shape_limits.hpp"

#include "base/saturating.hpp"
#include "vector/flatten.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

namespace vector {
namespace {

constexpr std::uint64_t kMaxKnots = 4096;
constexpr std::uint64_t kMaxPoints = 100000;
constexpr double kMaxCoordinate = 1000000;
constexpr double kMaxDashSteps = 100000;
constexpr double kShapeTolerance = 0.01;

bool coordinate_ok(double v) { return std::isfinite(v) && std::abs(v) <= kMaxCoordinate; }

bool knot_ok(const doc::Knot &k) {
  for (const doc::Point p : {k.anchor, k.in_ctrl, k.out_ctrl})
    if (!coordinate_ok(p.x) || !coordinate_ok(p.y))
      return false;
  return true;
}

double polygon_length(const doc::Segment &s) {
  return std::hypot(s.p1.x - s.p0.x, s.p1.y - s.p0.y) +
         std::hypot(s.p2.x - s.p1.x, s.p2.y - s.p1.y) +
         std::hypot(s.p3.x - s.p2.x, s.p3.y - s.p2.y);
}

struct Tessellation {
  std::uint64_t points = 0;
  double length = 0;
};

} // namespace

base::Result<void, base::Message>
validate_shape_path(const doc::Path &path, const std::optional<doc::ShapeStroke> &stroke) {
  std::uint64_t knots = 0;
  for (const doc::Subpath &sub : path.subpaths) {
    if (sub.knots.size() > std::numeric_limits<std::uint64_t>::max() - knots)
      return base::fail("too many path knots");
    knots += sub.knots.size();
  }
  if (knots > kMaxKnots || path.subpaths.size() > kMaxKnots)
    return base::fail("shape path exceeds 4096 knots/subpaths");

  Tessellation t;
  for (const doc::Subpath &sub : path.subpaths) {
    for (const doc::Knot &k : sub.knots)
      if (!knot_ok(k))
        return base::fail("shape coordinates must be finite and within ±1000000 px");
    t.points = base::saturating_add(t.points, 1);
    for (const doc::Segment &s : doc::subpath_segments(sub)) {
      t.points = base::saturating_add(
          t.points, segment_is_straight(s) ? 1 : curve_chord_count(s, kShapeTolerance));
      t.length += polygon_length(s);
    }
  }
  if (t.points > kMaxPoints)
    return base::fail("shape tessellation exceeds 100000 points");
  if (!stroke)
    return {};

  if (const auto message = doc::validate_shape_stroke(*stroke))
    return base::fail(*message);
  if (stroke->width == 0 || stroke->dashes.empty())
    return {}; // a solid line takes no dash steps
  double total = 0;
  for (const float d : stroke->dashes)
    total += d;
  const double steps = static_cast<double>(t.points) + static_cast<double>(stroke->dashes.size()) *
                                                           (t.length / (stroke->width * total) + 2);
  if (!std::isfinite(steps) || steps > kMaxDashSteps)
    return base::fail("dash pattern is too dense for this path (100000 step budget)");
  return {};
}

} // namespace vector
