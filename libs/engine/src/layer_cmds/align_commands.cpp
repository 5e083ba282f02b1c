/*
 * Lines up the selected layers on one edge or centre. The handlers at the end supply an edge name;
 * align_layers picks a reference rectangle, measures each target against it in doubled coordinates
 * and turns the difference into a whole-pixel offset. The plan then goes to
 * commit_planned_offsets, so nothing here changes the document directly.
 */
#include "layer_cmds/align_commands.hpp"

#include "layer_cmds/align_moves.hpp"
#include "layer_cmds/align_targets.hpp"

#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "doc/document.hpp"
#include "raster/surface_bounds.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace engine {
namespace {

using nlohmann::json;

// Needs at least one target because of front(); align_layers returns an error for an empty list
// before getting here.
geom::IntRect combined_bounds(const std::vector<BoundedTarget> &targets) {
  geom::IntRect out = targets.front().bounds;
  for (const BoundedTarget &target : targets)
    out = geom::int_rect_union(out, target.bounds);
  return out;
}

// A missing or non-string `to` quietly becomes "auto"; a string with an unknown word is kept and
// rejected later by target_rect.
std::string align_to(const json &params) {
  if (params.is_object())
    if (const auto it = params.find("to"); it != params.end() && it->is_string())
      return it->get<std::string>();
  return "auto";
}

EngineResult<geom::IntRect> target_rect(const doc::Document &document, const std::string &to,
                                        const std::vector<BoundedTarget> &targets,
                                        std::size_t selected, const std::string &id) {
  // A selection with content wins. Without a selection, a single selected layer aligns to the
  // canvas, since its own bounds would give no movement. `selected` counts the selected ids, not
  // the targets, so two selected layers of which one is empty still use the combined bounds.
  if (to == "auto") {
    if (document.selection) {
      const geom::IntRect bounds = raster::content_bounds(document.selection->surface);
      if (!bounds.empty())
        return bounds;
    } else if (selected == 1) {
      return canvas_rect(document);
    }
    return combined_bounds(targets);
  }
  if (to == "layers")
    return combined_bounds(targets);
  if (to == "selection") {
    if (!document.selection)
      return std::unexpected(EngineError::message("there is no selection to align to"));
    // May be empty; align_layers turns that into "nothing to align to".
    return raster::content_bounds(document.selection->surface);
  }
  if (to == "canvas")
    return canvas_rect(document);
  return std::unexpected(invalid_params_error(
      id, fmt::format("`to` must be auto|layers|selection|canvas, not `{}`", to)));
}

// floor((t - k) / 2): centres that cannot meet exactly stay half a pixel up or left.
std::int32_t half_floor(std::int64_t difference) {
  // Integer division truncates toward zero, so negative differences need their own branch: 3 gives
  // 1, while -3 gives -(4 / 2) = -2 and -4 gives -(5 / 2) = -2.
  const std::int64_t half = difference >= 0 ? difference / 2 : -((-difference + 1) / 2);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(half, INT32_MIN, INT32_MAX));
}

} // namespace

EngineResult<json> align_layers(Engine &engine, const json &params, std::string_view edge_name) {
  const std::string id = fmt::format("layer.align.{}", edge_name);
  const auto edge = parse_align_edge(edge_name);
  if (!edge)
    return std::unexpected(invalid_params_error(id, "unknown edge"));
  const std::string to = align_to(params);
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const DocState start = entry->state;
  const std::vector<std::uint64_t> selected = selected_layer_ids(*entry);
  const std::vector<BoundedTarget> targets = targets_with_bounds(*start, selected);
  if (targets.empty())
    return std::unexpected(EngineError::message("the selected layers have no content to align"));
  const auto rect = target_rect(*start, to, targets, selected.size(), id);
  if (!rect)
    return std::unexpected(rect.error());
  if (rect->empty())
    return std::unexpected(EngineError::message("nothing to align to"));
  // Both sides are doubled, so half_floor also undoes the doubling. Centring 10..31 in 0..100
  // gives 100 - 41 = 59, hence an offset of 29 and a new place of 39..60.
  const std::int64_t wanted = doubled_coordinate(*rect, *edge);
  std::vector<PlannedOffset> plan;
  for (const BoundedTarget &target : targets)
    plan.push_back({target.layer, half_floor(wanted - doubled_coordinate(target.bounds, *edge))});
  // The first *start is copied into the by-value working document; the second stays the unmodified
  // reference the moves are computed from.
  return commit_planned_offsets(engine, *start, *start, plan, is_vertical(*edge), "Align");
}

} // namespace engine

namespace engine::layer_cmds {

// The edge name in each handler must match the table in parse_align_edge exactly, or align_layers
// answers "unknown edge".
EngineResult<nlohmann::json> align_top_edges(Engine &engine, const nlohmann::json &params) {
  return align_layers(engine, params, "topEdges");
}
EngineResult<nlohmann::json> align_vertical_centers(Engine &engine, const nlohmann::json &params) {
  return align_layers(engine, params, "verticalCenters");
}
EngineResult<nlohmann::json> align_bottom_edges(Engine &engine, const nlohmann::json &params) {
  return align_layers(engine, params, "bottomEdges");
}
EngineResult<nlohmann::json> align_left_edges(Engine &engine, const nlohmann::json &params) {
  return align_layers(engine, params, "leftEdges");
}
EngineResult<nlohmann::json> align_horizontal_centers(Engine &engine,
                                                      const nlohmann::json &params) {
  return align_layers(engine, params, "horizontalCenters");
}
EngineResult<nlohmann::json> align_right_edges(Engine &engine, const nlohmann::json &params) {
  return align_layers(engine, params, "rightEdges");
}

} // namespace engine::layer_cmds
