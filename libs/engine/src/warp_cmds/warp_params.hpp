#pragma once
// The warp that the warp commands take ("edit.transform.warp", "layer.smartObjects.warp", and
// "select.transformSelection" and "path.transform" in their warp form): a full warp object under
// "warp"; else a "style" text (a preset, "none" or "custom") with "bend" (50), "hDistort" and
// "vDistort" (0) and "vertical" (false), a wrongly typed value counting as its default; a custom
// warp takes its Bezier mesh from "mesh" (document pixels) or the identity mesh of "grid"
// [cols, rows] over the box. Every error is InvalidParams of the given command; parsing changes
// nothing.

#include "engine/engine_error.hpp"

#include "geom/mesh.hpp"
#include "geom/rect.hpp"
#include "geom/warp.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace engine {

// The mesh record {us, vs, points} by key or as [us, vs, points], each point [x, y]; only the
// JSON shape is checked (geom::mesh_is_valid tells whether the warp can use it). Fails with the
// JSON reader's text.
[[nodiscard]] std::expected<geom::BezierMesh, std::string>
deserialize_bezier_mesh(const nlohmann::json &value);

// `box` is the command's warp box; it becomes the warp's bounds unless "warp" gives its own.
[[nodiscard]] EngineResult<geom::Warp>
parse_warp_params(std::string_view command, const nlohmann::json &params, const geom::Rect &box);

} // namespace engine
