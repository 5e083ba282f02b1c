#pragma once
// The vector path records of shape presets and custom shapes: `Point` {x, y}, `Knot` {anchor,
// in_ctrl, out_ctrl, smooth}, `Subpath` {closed, knots, op} and `Path` {subpaths, fill_rule,
// inverted}; and the custom warp mesh {us, vs, points} of the warp commands.

#include "settings/schema.hpp"

#include <nlohmann/json_fwd.hpp>

namespace settings {

// The records as objects, for the tables of other records.
extern const Type path_record;
extern const Type subpath_record;

const Type &point_type() noexcept;
const Type &knot_type() noexcept;
const Type &subpath_type() noexcept;
const Type &path_type() noexcept;
const Type &bezier_mesh_type() noexcept;

// One subpath as the object {closed, knots, op}, every key present; a coordinate that is not
// finite is written as null.
nlohmann::json serialize_subpath_snake(const nlohmann::json &subpath);

} // namespace settings
