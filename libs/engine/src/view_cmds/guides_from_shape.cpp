/*
 * Reads the path bounds of one shape layer and adds up to three vertical and three horizontal
 * guides to a copy of the document, which is then committed as one step. The layer comes from the
 * parameters or is the active one, and every refusal happens before the copy is made.
 * check_active_shape_layer tests the active layer alone.
 */
#include "view_cmds/guides_from_shape.hpp"

#include "layer_cmds/structure_support.hpp"
#include "view_cmds/guide_layout.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"
#include "doc/path.hpp"
#include "doc/shape_content.hpp"

#include <nlohmann/json.hpp>

#include <initializer_list>

namespace engine::view_cmds {
namespace {

using nlohmann::json;

// The list grows during the loop, so later positions are also compared with those just added. A
// path of zero width at x = 40 therefore gives one vertical guide, not three.
void add_if_clear(std::vector<double> &list, std::initializer_list<double> positions) {
  for (const double at : positions)
    if (!has_guide_near(list, at))
      list.push_back(at);
}

} // namespace

CheckResult check_active_shape_layer(const Engine &engine) {
  if (!active_entry(engine))
    return std::unexpected(std::string("no document open"));
  const auto layer = active_layer(engine);
  if (!layer || !std::holds_alternative<doc::ShapeContent>((*layer)->content))
    return std::unexpected(std::string("the active layer is not a shape layer"));
  return {};
}

EngineResult<json> new_guides_from_shape(Engine &engine, const json &params) {
  const auto id = layer_cmds::layer_or_active(engine, params);
  if (!id)
    return std::unexpected(id.error());
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const doc::Layer *layer = doc::find_layer_by_id(entry->state->layers, *id);
  if (!layer)
    return std::unexpected(EngineError::no_such_layer(*id));
  const auto *shape = std::get_if<doc::ShapeContent>(&layer->content);
  if (!shape)
    return std::unexpected(EngineError::message("the layer is not a shape layer"));
  const std::optional<geom::Rect> bounds = doc::path_bounds(shape->path);
  if (!bounds)
    return std::unexpected(EngineError::message("the shape has no path"));
  doc::Document next = *entry->state;
  const auto [x0, y0, x1, y1] = *bounds;
  // Bounds from x = 10 to 110 ask for guides at 10, 60 and 110.
  add_if_clear(next.guides.vertical, {x0, (x0 + x1) * 0.5, x1});
  add_if_clear(next.guides.horizontal, {y0, (y0 + y1) * 0.5, y1});
  // Reached even when all six positions were already taken and the guides are unchanged.
  commit_document_state(engine, std::move(next), "New Guides From Shape");
  return json{{"bounds", {x0, y0, x1, y1}}};
}

} // namespace engine::view_cmds
