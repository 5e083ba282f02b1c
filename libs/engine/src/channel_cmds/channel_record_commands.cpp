// The channel commands that add, remove, rename and reorder alpha and spot channels. Each works
// on a copy of the active state and commits one history step; delete and move then keep the
// entry's target and alpha visibility on the same channels.

#include "channel_cmds/channel_commands.hpp"

#include "channel_cmds/channel_refs.hpp"

#include "engine/commit.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"
#include "engine/param_color.hpp"

#include "doc/document.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace engine::channel_cmds {
namespace {

using nlohmann::json;
using TK = ChannelTarget::Kind;

// Gives the later lookups an object to search, so parameters of another type behave like none at
// all.
json object_or_empty(const json &params) { return params.is_object() ? params : json::object(); }

// A 0..100 percentage as a 0..1 fraction; none when the value is not a number.
std::optional<float> percent_param(const json &params, std::string_view key) {
  const auto it = params.find(key);
  if (it == params.end() || !it->is_number())
    return std::nullopt;
  // Out-of-range percentages are clamped, not refused: 50 gives 0.5, 150 gives 1 and -20 gives 0.
  const float v = static_cast<float>(it->get<double>()) / 100.0f;
  return std::min(std::max(v, 0.0f), 1.0f);
}

// "selection" copies the selection's values over the canvas. Without a selection, and for an
// unknown word, the result is the same new surface that "black" gives.
raster::Surface new_channel_surface(const doc::Document &document, std::string_view fill) {
  const geom::IntRect canvas = doc::canvas_rect(document);
  if (fill == "selection") {
    if (!document.selection)
      return raster::new_surface(channel_format(document));
    return plane_to_surface(channel_format(document), canvas,
                            read_plane(document.selection->surface, canvas));
  }
  if (fill == "white") {
    // x1 times y1 is the pixel count because the canvas rectangle starts at the origin. The cast
    // comes before the product so that it is not computed in int.
    const std::vector<float> white(static_cast<std::size_t>(canvas.x1) * canvas.y1, 1.0f);
    return plane_to_surface(channel_format(document), canvas, white);
  }
  return raster::new_surface(channel_format(document));
}

std::string text_param(const json &params, std::string_view key, std::string fallback) {
  const auto it = params.find(key);
  return it != params.end() && it->is_string() ? it->get<std::string>() : std::move(fallback);
}

// After a delete at `index`: the same channels stay targeted and shown.
void shift_after_delete(DocumentEntry &entry, std::size_t index) {
  // The list of shown flags can be shorter than the channel list; a channel past its end has no
  // flag to remove.
  if (index < entry.shown_alpha_channels.size())
    entry.shown_alpha_channels.erase(entry.shown_alpha_channels.begin() +
                                     static_cast<std::ptrdiff_t>(index));
  ChannelTarget &target = entry.channel_target;
  if (target.kind != TK::Alpha)
    return;
  // If the targeted channel itself is gone, the target returns to its default and every colour
  // channel is shown again. A target behind the deleted channel moves down by one: target 3
  // becomes 2 after deleting 1, while target 0 stays.
  if (target.index == index) {
    target = ChannelTarget{};
    entry.hidden_color_channels.clear();
  } else if (target.index > index) {
    --target.index;
  }
}

// After moving the channel at `from` to `to`.
void shift_after_move(DocumentEntry &entry, std::size_t from, std::size_t to) {
  std::vector<bool> &shown = entry.shown_alpha_channels;
  // Padding the flags to the channel count first makes both `from` and `to` valid positions for
  // the erase and insert below.
  shown.resize(entry.state->channels.size(), false);
  const bool moved = shown[from];
  shown.erase(shown.begin() + static_cast<std::ptrdiff_t>(from));
  shown.insert(shown.begin() + static_cast<std::ptrdiff_t>(to), moved);
  ChannelTarget &target = entry.channel_target;
  if (target.kind != TK::Alpha)
    return;
  // The channels between the two positions shift by one against the move. Moving 1 to 3 turns
  // target 1 into 3, 2 into 1 and 3 into 2; moving 3 to 1 turns 1 into 2 and 2 into 3. Targets
  // outside that range stay.
  const std::size_t t = target.index;
  if (t == from)
    target.index = static_cast<std::uint32_t>(to);
  else if (from < t && t <= to)
    --target.index;
  else if (to <= t && t < from)
    ++target.index;
}

// The view fields of an entry that delete_channel carries across its commit, so that
// shift_after_delete starts from the indexes as they were before it, whatever the commit does to
// them.
struct ViewState {
  ChannelTarget target;
  std::vector<bool> hidden_colors;
  std::vector<bool> shown_alpha;
  std::optional<LayerMaskView> mask_view;
  bool quick_mask_hidden = false;
};

ViewState save_view(const DocumentEntry &entry) {
  return {entry.channel_target, entry.hidden_color_channels, entry.shown_alpha_channels,
          entry.layer_mask_view, entry.quick_mask_hidden};
}

void restore_view(DocumentEntry &entry, ViewState view) {
  entry.channel_target = view.target;
  entry.hidden_color_channels = std::move(view.hidden_colors);
  entry.shown_alpha_channels = std::move(view.shown_alpha);
  entry.layer_mask_view = std::move(view.mask_view);
  entry.quick_mask_hidden = view.quick_mask_hidden;
}

} // namespace

// Parameters are resolved first and the channel is appended to a copy of the state, so the
// document changes only at the commit. A bad colour is reported even when no document is open.
Result new_channel(Engine &engine, const json &raw) {
  const json params = object_or_empty(raw);
  const auto colour = param_color("channel.new", params, "color", Rgba{1, 0, 0, 1});
  if (!colour)
    return std::unexpected(colour.error());
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  doc::Document next = *entry->state;
  const std::string name = text_param(params, "name", next_channel_name(next, "Alpha"));
  doc::Channel channel =
      new_alpha_channel(name, new_channel_surface(next, text_param(params, "fill", "black")));
  // The overlay colour is opaque whatever alpha the parameter gives.
  channel.color.c = {(*colour)[0], (*colour)[1], (*colour)[2], 0};
  channel.opacity = percent_param(params, "opacity").value_or(0.5f);
  // An unreadable value means masked areas; without the parameter the setting made by
  // new_alpha_channel is kept.
  if (const auto it = params.find("indicates"); it != params.end())
    channel.indicates = parse_indicates(*it).value_or(doc::ChannelIndicates::MaskedAreas);
  next.channels.push_back(std::move(channel));
  const std::size_t index = next.channels.size() - 1;
  commit_document_state(engine, std::move(next), "New Channel");
  // Targeted only after the commit, because the index does not exist in the active state before
  // it.
  set_channel_target(engine, ChannelTarget{TK::Alpha, static_cast<std::uint32_t>(index)});
  return json{{"channel", index}};
}

// A `channel` parameter takes precedence, and an invalid one is an error, not a reason to fall
// back to the target. Without it the targeted alpha channel is deleted.
Result delete_channel(Engine &engine, const json &params) {
  DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  std::size_t index = 0;
  if (params.is_object() && params.contains("channel")) {
    const auto named = param_alpha_channel_index(params, *entry->state, "channel.delete");
    if (!named)
      return std::unexpected(named.error());
    index = *named;
  } else if (entry->channel_target.kind == TK::Alpha &&
             entry->channel_target.index < entry->state->channels.size()) {
    // Reached only when the target index lies within the channel list, which the erase below
    // relies on.
    index = entry->channel_target.index;
  } else {
    return std::unexpected(invalid_params_error("channel.delete", "missing `channel`"));
  }
  // Must be taken before the commit, while the indexes still match the old channel list.
  ViewState view = save_view(*entry);
  doc::Document next = *entry->state;
  next.channels.erase(next.channels.begin() + static_cast<std::ptrdiff_t>(index));
  commit_document_state(engine, std::move(next), "Delete Channel");
  // The entry is looked up again after the commit, so the pointer from before it is not relied on.
  entry = active_entry(engine);
  // The order counts: the old view comes back first, its indexes are then shifted past the deleted
  // channel, and only the result is revalidated against the new state.
  restore_view(*entry, std::move(view));
  shift_after_delete(*entry, index);
  revalidate_targets(*entry);
  note_view_change(*entry);
  return json();
}

Result rename_channel(Engine &engine, const json &params) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const auto index = param_alpha_channel_index(params, *entry->state, "channel.rename");
  if (!index)
    return std::unexpected(index.error());
  const auto it = params.find("name");
  std::string name =
      it != params.end() && it->is_string() ? trim_space(it->get_ref<const std::string &>()) : "";
  // The name was trimmed above, so one made of spaces alone is refused like a missing one.
  if (name.empty())
    return std::unexpected(invalid_params_error("channel.rename", "missing `name`"));
  doc::Document next = *entry->state;
  next.channels[*index].name = std::move(name);
  commit_document_state(engine, std::move(next), "Rename Channel");
  return json();
}

Result move_channel(Engine &engine, const json &params) {
  DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const std::size_t count = entry->state->channels.size();
  const auto from = param_alpha_channel_index(params, *entry->state, "channel.move");
  if (!from)
    return std::unexpected(from.error());
  const auto it = params.find("to");
  // The sign test keeps a negative position an error; read as uint64 it would turn into a huge
  // number and be clamped to the last position.
  const bool whole =
      it != params.end() &&
      (it->is_number_unsigned() || (it->is_number_integer() && it->get<std::int64_t>() >= 0));
  if (!whole)
    return std::unexpected(invalid_params_error("channel.move", "missing `to`"));
  // A position past the end means the last place: with four channels, 9 becomes 3. The subtraction
  // cannot wrap, as `from` has already named an existing channel.
  const std::size_t to =
      static_cast<std::size_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), count - 1));
  // Moving a channel to its own place succeeds without adding a history step.
  if (to == *from)
    return json{{"channel", to}};
  doc::Document next = *entry->state;
  doc::Channel moved = std::move(next.channels[*from]);
  // Because the channel is removed before it is inserted, `to` is its position in the final list:
  // in A, B, C, D, moving 1 to 2 gives A, C, D and then A, C, B, D.
  next.channels.erase(next.channels.begin() + static_cast<std::ptrdiff_t>(*from));
  next.channels.insert(next.channels.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
  commit_document_state(engine, std::move(next), "Channel Order");
  entry = active_entry(engine);
  // Runs after the commit and uses the entry's state for the channel count, which a move leaves
  // unchanged.
  shift_after_move(*entry, *from, to);
  note_view_change(*entry);
  return json{{"channel", to}};
}

} // namespace engine::channel_cmds
