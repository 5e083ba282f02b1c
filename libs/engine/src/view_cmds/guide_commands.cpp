/*
 * Edits the guides and the ruler origin of the active document. Each command reads its parameters
 * first, then changes a copy of the document and commits it, so an error on the way leaves the
 * stored state alone. The four simple guide commands go through edit_guides to
 * apply_guides_operation, while edit_guide does its own stricter reading. Colours are found by
 * orientation and position rather than by index, so moving a guide means carrying its colour
 * along.
 */
#include "view_cmds/guide_commands.hpp"

#include "view_cmds/guide_params.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "doc/document.hpp"
#include "doc/guides.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>
#include <string>

namespace engine::view_cmds {
namespace {

using nlohmann::json;

constexpr double ruler_origin_limit = 10000000;

// Null stands for a missing key and for params that are no object. The result points into `params`
// and lives no longer than it.
const json *member(const json &params, const char *key) {
  if (!params.is_object())
    return nullptr;
  const auto it = params.find(key);
  return it == params.end() ? nullptr : &*it;
}

// Accepts non-negative JSON integers only: 2 passes, -1 and 2.0 give nullopt. The sign is checked
// before the conversion to size_t, where -1 would wrap to a huge index.
std::optional<std::size_t> guide_index(const json &params) {
  const json *index = member(params, "index");
  if (!index || !(index->is_number_unsigned() ||
                  (index->is_number_integer() && index->get<std::int64_t>() >= 0)))
    return std::nullopt;
  return index->get<std::size_t>();
}

// Absent: `fallback`; otherwise exactly "horizontal" or "vertical".
EngineResult<bool> strict_vertical(const json &params, const char *key, bool fallback) {
  const json *value = member(params, key);
  if (!value)
    return fallback;
  // A key that is present but null or of another type matches neither word and ends in the error.
  if (*value == "vertical")
    return true;
  if (*value == "horizontal")
    return false;
  return std::unexpected(
      EngineError::message(fmt::format("`{}` must be \"horizontal\" or \"vertical\"", key)));
}

std::vector<double> &guide_list(doc::Guides &guides, bool vertical) {
  return vertical ? guides.vertical : guides.horizontal;
}

std::string guide_step_name(std::string_view operation) {
  if (operation == "new")
    return "New Guide";
  if (operation == "move")
    return "Move Guide";
  if (operation == "delete")
    return "Delete Guide";
  return "Clear Guides";
}

EngineResult<void> apply_guides_operation(doc::Guides &guides, std::string_view operation,
                                          bool vertical, std::optional<double> position,
                                          std::optional<doc::Rgb8> color,
                                          std::optional<std::size_t> index) {
  std::vector<double> &list = guide_list(guides, vertical);
  // An index equal to the size is already out of range: with 3 guides, 0 to 2 address one.
  const bool addressed = index && *index < list.size();
  if (operation == "new") {
    if (!position)
      return std::unexpected(EngineError::message("missing `position`"));
    list.push_back(*position);
    if (color)
      doc::set_guide_color(guides, vertical, *position, color);
  } else if (operation == "move") {
    if (!addressed)
      return std::unexpected(EngineError::message("no such guide"));
    if (!position)
      return std::unexpected(EngineError::message("missing `position`"));
    // The old position is kept because the colour is looked up by it. Pruning comes last, when the
    // list holds the new position and the colour just set has a guide to belong to.
    const double old = list[*index];
    list[*index] = *position;
    if (const auto moved = doc::guide_color_at(guides, vertical, old))
      doc::set_guide_color(guides, vertical, *position, moved);
    doc::prune_guide_colors(guides);
  } else if (operation == "delete") {
    if (!addressed)
      return std::unexpected(EngineError::message("no such guide"));
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(*index));
    doc::prune_guide_colors(guides);
  } else {
    // Replaces the whole value, so the colours go along with the positions.
    guides = doc::Guides{};
  }
  return {};
}

} // namespace

EngineResult<json> edit_guides(Engine &engine, const json &params, std::string_view operation) {
  const json *orientation = member(params, "orientation");
  const bool vertical = orientation && *orientation == "vertical";
  // The outer result fails on a bad value; an empty inner optional means no position, which only
  // "new" and "move" reject.
  const auto position = parse_guide_position(engine, params, vertical);
  if (!position)
    return std::unexpected(position.error());
  std::optional<doc::Rgb8> color;
  if (operation == "new") {
    const auto parsed = parse_guide_color(params);
    if (!parsed)
      return std::unexpected(parsed.error());
    color = *parsed;
  }
  const std::optional<std::size_t> index = guide_index(params);
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  if (auto applied =
          apply_guides_operation(next.guides, operation, vertical, *position, color, index);
      !applied)
    return std::unexpected(applied.error());
  commit_document_state(engine, std::move(next), guide_step_name(operation));
  return json();
}

EngineResult<json> new_guide(Engine &engine, const json &params) {
  return edit_guides(engine, params, "new");
}
EngineResult<json> move_guide(Engine &engine, const json &params) {
  return edit_guides(engine, params, "move");
}
EngineResult<json> delete_guide(Engine &engine, const json &params) {
  return edit_guides(engine, params, "delete");
}
EngineResult<json> clear_guides(Engine &engine, const json &params) {
  return edit_guides(engine, params, "clear");
}

EngineResult<json> edit_guide(Engine &engine, const json &params) {
  const auto vertical = strict_vertical(params, "orientation", false);
  if (!vertical)
    return std::unexpected(vertical.error());
  const auto new_vertical = strict_vertical(params, "newOrientation", *vertical);
  if (!new_vertical)
    return std::unexpected(new_vertical.error());
  const std::optional<std::size_t> index = guide_index(params);
  if (!index)
    return std::unexpected(EngineError::message("missing `index`"));
  // Read for the axis the guide will end up on, not the one it comes from.
  const auto position = parse_guide_position(engine, params, *new_vertical);
  if (!position)
    return std::unexpected(position.error());
  const auto color = parse_guide_color(params);
  if (!color)
    return std::unexpected(color.error());
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  doc::Guides &guides = next.guides;
  std::vector<double> &list = guide_list(guides, *vertical);
  if (*index >= list.size())
    return std::unexpected(EngineError::message("no such guide"));
  const double old = list[*index];
  // Leaving out the position keeps the number even across axes: a vertical guide at 120 turned
  // horizontal lies at 120.
  const double moved = position->value_or(old);
  // Without a new colour the guide keeps the one it had.
  const std::optional<doc::Rgb8> rgb =
      *color ? *color : doc::guide_color_at(guides, *vertical, old);
  if (*vertical == *new_vertical) {
    list[*index] = moved;
  } else {
    // Changing axis takes the guide out of one list and puts it last in the other, so its index
    // can change and later guides in the old list move down by one.
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(*index));
    guide_list(guides, *new_vertical).push_back(moved);
  }
  // The colour was read before this, since pruning may drop the entry at the old position; it is
  // set again once the guide stands in its new place.
  doc::prune_guide_colors(guides);
  if (rgb)
    doc::set_guide_color(guides, *new_vertical, moved, rgb);
  commit_document_state(engine, std::move(next), "Edit Guide");
  return json();
}

namespace {

EngineResult<double> origin_coordinate(const json &params, const char *key) {
  const json *value = member(params, key);
  // The type is tested first because get<double>() throws on a value that is no number. The limit
  // itself is allowed on both sides: 10000000 and -10000000 pass.
  if (!value || !value->is_number() || !std::isfinite(value->get<double>()) ||
      std::abs(value->get<double>()) > ruler_origin_limit)
    return std::unexpected(
        EngineError::message(fmt::format("`{}` must be a number of pixels within ±{}", key,
                                         static_cast<long long>(ruler_origin_limit))));
  return value->get<double>();
}

// Null params mean a reset to 0, 0; otherwise both coordinates must be given, and one bad value
// stops the edit before any change.
EngineResult<json> edit_ruler_origin(Engine &engine, const json *params) {
  double x = 0;
  double y = 0;
  if (params) {
    const auto read_x = origin_coordinate(*params, "x");
    if (!read_x)
      return std::unexpected(read_x.error());
    const auto read_y = origin_coordinate(*params, "y");
    if (!read_y)
      return std::unexpected(read_y.error());
    x = *read_x;
    y = *read_y;
  }
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  next.ruler_origin = {x, y};
  commit_document_state(engine, std::move(next),
                        params ? "Set Ruler Origin" : "Reset Ruler Origin");
  return json{{"x", x}, {"y", y}};
}

} // namespace

EngineResult<json> set_ruler_origin(Engine &engine, const json &params) {
  return edit_ruler_origin(engine, &params);
}

EngineResult<json> reset_ruler_origin(Engine &engine, const json &) {
  return edit_ruler_origin(engine, nullptr);
}

} // namespace engine::view_cmds
