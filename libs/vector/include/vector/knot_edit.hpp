#pragma once
// Edits of a path's knots and handles for the path commands and the vector tools: adding,
// moving, converting and deleting anchors, moving and bending handles and segments, and the
// curvature pen's smooth handles. Every operation works in place on a path the caller owns and
// resolves every reference before it writes anything, so a failed call changes nothing.
// Failures are message texts. The segment leaving knot k runs to knot k + 1, or for the last
// knot of a closed subpath of two or more knots back to knot 0, as doc::subpath_segments
// numbers them.

#include "base/error.hpp"
#include "doc/path.hpp"
#include "geom/rect.hpp"

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vector {

using doc::Point;

struct KnotRef {
  std::uint64_t subpath = 0;
  std::uint64_t knot = 0;
  friend auto operator<=>(const KnotRef &, const KnotRef &) = default;
};

enum class KnotHandle : std::uint8_t { In = 0, Out = 1 };

struct HandleTriple {
  Point anchor, in_ctrl, out_ctrl;
  friend bool operator==(const HandleTriple &, const HandleTriple &) = default;
};

template <class T> using EditResult = base::Result<T, base::Message>;

Point cubic_point(Point p0, Point c1, Point c2, Point p3, double t) noexcept;

// Splits the segment leaving `from` at 0 < t < 1 without changing the curve's shape.
[[nodiscard]] EditResult<KnotRef> add_anchor(doc::Path &path, KnotRef from, double t);

// Knots whose anchors lie in the rectangle (bounds in either order), in path order.
std::vector<KnotRef> knots_in_rect(const doc::Path &path, const geom::Rect &rect);

// Moves one handle; a smooth knot turns its other handle to stay collinear (keeping its
// length) unless `independent`, which makes the knot a corner.
[[nodiscard]] EditResult<void> move_handle(doc::Path &path, KnotRef ref, KnotHandle handle,
                                           Point to, bool independent);

// Drags the curve point at parameter t (clamped to 0.05 .. 0.95) by delta; a straight segment
// moves with its anchors.
[[nodiscard]] EditResult<void> bend_segment(doc::Path &path, KnotRef from, double t, Point delta);

// Moves each listed knot once, anchor and handles.
[[nodiscard]] EditResult<void> move_knots(doc::Path &path, std::span<const KnotRef> refs,
                                          Point delta);

// Without `out` a corner with retracted handles; with it a smooth knot with mirrored handles.
[[nodiscard]] EditResult<void> convert_knot(doc::Path &path, KnotRef ref, std::optional<Point> out);

// Removes the knot; true when its subpath held only it and was removed too.
[[nodiscard]] EditResult<bool> delete_anchor(doc::Path &path, KnotRef ref);

// Catmull-Rom-like handles through the anchors; corners (missing flags count as smooth) keep
// retracted handles.
std::vector<HandleTriple> smooth_handles(std::span<const Point> anchors,
                                         const std::vector<bool> &corners, bool closed);

std::vector<KnotRef> subpath_knot_refs(const doc::Path &path, std::uint64_t subpath);

// move_knots, then smooth handles recomputed for the smooth knots of every touched subpath.
[[nodiscard]] EditResult<void> edit_selected_knots(doc::Path &path, std::span<const KnotRef> refs,
                                                   Point delta);

[[nodiscard]] EditResult<void> toggle_knot_smooth(doc::Path &path, KnotRef ref);

} // namespace vector
