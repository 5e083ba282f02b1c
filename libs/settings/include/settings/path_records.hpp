#pragma once
// The vector path records of shape presets and custom shapes: `Point` {x, y}, `Knot` {anchor,
// in_ctrl, out_ctrl, smooth}, `Subpath` {closed, knots, op} and `Path` {subpaths, fill_rule,
// inverted}; and the custom warp mesh {us, vs, points} of the warp commands.

#include "settings/schema.hpp"

namespace settings {

const Type &point_type() noexcept;
const Type &knot_type() noexcept;
const Type &subpath_type() noexcept;
const Type &path_type() noexcept;
const Type &bezier_mesh_type() noexcept;

} // namespace settings
