/*
 * Drops guides or slices from the active document. Both guide commands turn artboard rectangles
 * into a test on orientation and position, and remove_guides applies that test to each list of a
 * copied document, which then replaces the state through a commit. The rectangles are copied out
 * beforehand, so the tests do not read the document while it is edited. Slices take a shorter path
 * without a test.
 */
#include "view_cmds/guide_clearing.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "doc/document.hpp"
#include "doc/guides.hpp"
#include "doc/layer.hpp"
#include "doc/layer_tree.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace engine::view_cmds {
namespace {

using nlohmann::json;

// Both edges are excluded: with low 0 and high 100, 0 and 100 fail while 0.5 passes.
bool strictly_inside(double position, std::int32_t low, std::int32_t high) {
  return static_cast<double>(low) < position && position < static_cast<double>(high);
}

bool inside_board(const geom::IntRect &board, bool vertical, double position) {
  return vertical ? strictly_inside(position, board.x0, board.x1)
                  : strictly_inside(position, board.y0, board.y1);
}

using GuideTest = std::function<bool(bool vertical, double position)>;

// Removes the guides `doomed` picks from a copy of the active document and commits it under
// `step`; nothing is pushed when it picks none.
EngineResult<json> remove_guides(Engine &engine, const GuideTest &doomed, std::string step) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  std::size_t cleared = 0;
  for (const bool vertical : {true, false}) {
    std::vector<double> &list = vertical ? next.guides.vertical : next.guides.horizontal;
    // remove_if moves the survivors forward in order and leaves a tail, so the tail's length is
    // the count and must be taken before the erase.
    const auto kept = std::remove_if(list.begin(), list.end(),
                                     [&](double position) { return doomed(vertical, position); });
    cleared += static_cast<std::size_t>(list.end() - kept);
    list.erase(kept, list.end());
  }
  if (cleared == 0)
    return json{{"cleared", 0}};
  // Runs after both lists are final, since colours are matched against the guides that remain.
  doc::prune_guide_colors(next.guides);
  commit_document_state(engine, std::move(next), std::move(step));
  return json{{"cleared", cleared}};
}

} // namespace

EngineResult<json> clear_canvas_guides(Engine &engine, const json &) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  std::vector<geom::IntRect> boards;
  for (const doc::ArtboardEntry &board : doc::artboard_rects(*entry->state))
    boards.push_back(board.artboard->rect);
  // With no artboards none_of holds for each position, so every guide goes. Capturing boards by
  // reference works because remove_guides is done with the test when it returns.
  return remove_guides(
      engine,
      [&boards](bool vertical, double position) {
        return std::none_of(boards.begin(), boards.end(), [&](const geom::IntRect &board) {
          return inside_board(board, vertical, position);
        });
      },
      "Clear Canvas Guides");
}

EngineResult<json> clear_selected_artboard_guides(Engine &engine, const json &) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const doc::Document &document = *entry->state;
  // The active layer decides, not the whole selection; having no active layer and having one
  // outside any artboard end in the same error.
  const std::optional<std::uint64_t> board_id =
      entry->active_layer ? doc::enclosing_artboard(document, *entry->active_layer) : std::nullopt;
  if (!board_id)
    return std::unexpected(EngineError::message("no artboard selected"));
  const doc::Layer *layer = doc::find_layer_by_id(document.layers, *board_id);
  const auto *group = layer ? std::get_if<doc::GroupContent>(&layer->content) : nullptr;
  if (!group || !group->artboard)
    return std::unexpected(EngineError::no_such_layer(*board_id));
  const geom::IntRect board = group->artboard->rect;
  return remove_guides(
      engine,
      [board](bool vertical, double position) { return inside_board(board, vertical, position); },
      "Clear Selected Artboard Guides");
}

EngineResult<json> clear_slices(Engine &engine, const json &) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  // The count is read before the list is emptied. An empty list still commits a step and answers
  // 0.
  const std::size_t cleared = next.slices.list.size();
  next.slices.list.clear();
  commit_document_state(engine, std::move(next), "Clear Slices");
  return json{{"cleared", cleared}};
}

} // namespace engine::view_cmds
