#pragma once
// Flattening of cubic Bezier paths into polylines, the first step of filling, stroking and
// masking. The chord count per curve comes from a closed-form error bound (with n equal steps
// the chord error is at most 0.75 * D / n^2, D the largest second difference of the control
// polygon); segments whose controls lie on their chord are single lines; one path yields at
// most 2^20 points, curves being thinned in proportion when it would need more. Never fails.

#include "doc/path.hpp"

#include <cstdint>
#include <vector>

namespace vector {

using doc::Point;

struct FlatSubpath {
  std::vector<Point> points;
  std::vector<bool> anchors; // true where the point ends a segment (a knot's anchor)
  bool closed = false;       // closing is implicit: the first point is not repeated
  friend bool operator==(const FlatSubpath &, const FlatSubpath &) = default;
};

inline constexpr std::uint64_t kMaxFlatPoints = 1u << 20;
inline constexpr std::uint32_t kMaxCurveChords = 65536;

// True when both controls lie on the chord (within 1e-9), or, for a degenerate chord, on p0.
bool segment_is_straight(const doc::Segment &s) noexcept;

// Chords for a curved segment at the tolerance (pixels): 1 .. 65536.
std::uint32_t curve_chord_count(const doc::Segment &s, double tolerance) noexcept;

// One FlatSubpath per subpath, in order (also for subpaths without knots).
std::vector<FlatSubpath> flatten_path_points(const doc::Path &path, double tolerance);

} // namespace vector
