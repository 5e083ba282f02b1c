#include "edit_cmds/clipboard_cut.hpp"

#include "channel_cmds/clear_color_channel.hpp"
#include "edit_cmds/clipboard_copy.hpp"
#include "layer_cmds/layer_via_commands.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "doc/document.hpp"
#include "doc/layer_tree.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace engine::edit_cmds {
namespace {

// The targeted colour channel, unless the parameters name a target of their own.
std::optional<std::uint32_t> cut_channel(const DocumentEntry &entry, const nlohmann::json &params) {
  if (params.is_object() && params.contains("target"))
    return std::nullopt;
  if (entry.channel_target.kind != ChannelTarget::Kind::Color)
    return std::nullopt;
  return entry.channel_target.index;
}

EngineResult<nlohmann::json> copy_for_cut(Engine &engine, std::optional<std::uint32_t> channel) {
  if (channel)
    if (auto copied = copy_channel_to_clipboard(engine))
      return std::move(*copied);
  return copy_to_clipboard(engine, false);
}

} // namespace

EngineResult<nlohmann::json> edit_cut(Engine &engine, const nlohmann::json &params) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  if (!entry->active_layer)
    return std::unexpected(EngineError::message("no active layer"));
  const std::uint64_t active = *entry->active_layer;
  const doc::Layer *layer = doc::find_layer_by_id(entry->state->layers, active);
  if (!layer)
    return std::unexpected(EngineError::no_such_layer(active));
  const doc::Locks locks = doc::effective_locks(*entry->state, active);
  if (locks.pixels || locks.all)
    return std::unexpected(EngineError::message(fmt::format(
        "Could not complete your request because the layer \"{}\" is locked", layer->name)));
  const std::optional<std::uint32_t> channel = cut_channel(*entry, params);
  auto copied = copy_for_cut(engine, channel);
  if (!copied)
    return copied;
  doc::Document next = *active_entry(engine)->state;
  auto cleared = channel ? clear_color_channel(next, active, *channel, engine.background)
                         : clear_selection_area(next, active, engine.background);
  if (!cleared)
    return std::unexpected(cleared.error());
  commit_document_state(engine, std::move(next), "Cut Pixels");
  return copied;
}

} // namespace engine::edit_cmds
