// The Channels panel's view commands: the edit target, its shortcuts and channel visibility.

#include "channel_cmds/channel_commands.hpp"

#include "channel_cmds/channel_naming.hpp"
#include "channel_cmds/channel_refs.hpp"

#include "engine/channel_list.hpp"
#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "doc/document.hpp"
#include "doc/layer.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

namespace engine::channel_cmds {
namespace {

using nlohmann::json;
using Kind = ChannelRef::Kind;
using TK = ChannelTarget::Kind;

// Absent key and non-object parameters both read as null, while a key holding JSON null still
// gives a pointer. The pointer refers into `params`, so it must not outlive them.
const json *param(const json &params, std::string_view key) {
  if (!params.is_object())
    return nullptr;
  const auto it = params.find(key);
  return it == params.end() ? nullptr : &*it;
}

EngineError bad_target(std::string message) {
  return invalid_params_error("channel.target", std::move(message));
}

// A mode whose naming has no shortcut slots counts as one-channel: its colour channel is reached
// as the composite, and `target_from_ref` refuses a colour reference there.
bool one_channel_mode(color::ColorMode mode) { return naming_of(mode).shortcut_slots == 0; }

// `vector` picks which mask of the active layer is wanted. The mask has to exist before it becomes
// the target; the index is a plain 0 because a layer has one mask of each sort.
EngineResult<ChannelTarget> mask_target(const Engine &engine, bool vector) {
  const auto layer = active_layer(engine);
  if (!layer)
    return std::unexpected(bad_target(layer.error()));
  if (vector ? !(*layer)->vector_mask : !(*layer)->mask)
    return std::unexpected(bad_target(vector ? "the active layer has no vector mask"
                                             : "the active layer has no layer mask"));
  return ChannelTarget{vector ? TK::VectorMask : TK::LayerMask, 0};
}

// Needs an open document, since the active entry is dereferenced unchecked; `target_channel` tests
// for it first. An empty reference, an index out of range and a kind that cannot be a target all
// fall through to the one error at the end.
EngineResult<ChannelTarget> target_from_ref(const Engine &engine,
                                            const std::optional<ChannelRef> &ref) {
  const doc::Document &document = *active_entry(engine)->state;
  if (ref) {
    switch (ref->kind) {
    case Kind::Composite:
      return ChannelTarget{};
    case Kind::Color:
      if (!one_channel_mode(document.mode) && ref->index < color_channel_count(document))
        return ChannelTarget{TK::Color, static_cast<std::uint32_t>(ref->index)};
      break;
    case Kind::Alpha:
      if (ref->index < document.channels.size())
        return ChannelTarget{TK::Alpha, static_cast<std::uint32_t>(ref->index)};
      break;
    case Kind::LayerMask:
      return mask_target(engine, false);
    case Kind::VectorMask:
      return mask_target(engine, true);
    default:
      break;
    }
  }
  return std::unexpected(bad_target(
      R"(`channel` must be "composite", "mask", "vectorMask", a colour channel name or an alpha channel)"));
}

// The target is set before the list is built, so the answer is read from the changed state.
Result target_and_list(Engine &engine, ChannelTarget target) {
  set_channel_target(engine, target);
  return active_channel_list(engine);
}

// Shared by the command and its availability check, so both refuse a slot with the same text.
std::string slot_key(int slot) { return fmt::format("no channel for {}{}", "Ctrl+", slot); }

// The target Cmd+<slot> picks, or none when the document has too few channels.
std::optional<ChannelTarget> slot_target(const doc::Document &document, int slot) {
  // Slot 2 is the composite and slot 3 the first channel, with alphas following the colours. With
  // three shortcut slots, 3 to 5 give colours 0 to 2 and 6 gives alpha 0; with none, 3 is already
  // alpha 0.
  if (slot == 2)
    return ChannelTarget{};
  const std::uint32_t k = static_cast<std::uint32_t>(slot - 3);
  const std::uint32_t colors = naming_of(document.mode).shortcut_slots;
  if (k < colors)
    return ChannelTarget{TK::Color, k};
  // Here `k` is at least `colors`, so the unsigned subtraction cannot wrap.
  if (k - colors < document.channels.size())
    return ChannelTarget{TK::Alpha, k - colors};
  return std::nullopt;
}

Result target_slot_body(Engine &engine, int slot) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const auto target = slot_target(*entry->state, slot);
  if (!target)
    return std::unexpected(EngineError::message(slot_key(slot)));
  return target_and_list(engine, *target);
}

// A boolean "visible" sets the state outright. When it is missing or of another type, the current
// state is flipped.
bool toggled(const json &params, bool current) {
  const json *visible = param(params, "visible");
  return visible && visible->is_boolean() ? visible->get<bool>() : !current;
}

// The flag lists may be shorter than the channel list. An index past the end reads false, which
// means visible for a colour channel and hidden for an alpha channel.
bool flag_at(const std::vector<bool> &flags, std::size_t index) {
  return index < flags.size() && flags[index];
}

// Grows the list just far enough for the index; the entries added in between stay false, the same
// value `flag_at` gave for them before.
void set_flag(std::vector<bool> &flags, std::size_t index, bool value) {
  if (index >= flags.size())
    flags.resize(index + 1, false);
  flags[index] = value;
}

} // namespace

Result list_channels(Engine &engine, const json &) { return active_channel_list(engine); }

Result target_channel(Engine &engine, const json &params) {
  if (!active_entry(engine))
    return std::unexpected(EngineError::no_document());
  const json *value = param(params, "channel");
  // Without a "channel" key the target goes back to the composite.
  if (!value)
    return target_and_list(engine, ChannelTarget{});
  const auto target =
      target_from_ref(engine, parse_channel_ref(*value, *active_entry(engine)->state));
  if (!target)
    return std::unexpected(target.error());
  return target_and_list(engine, *target);
}

Result target_composite(Engine &engine, const json &) { return target_slot_body(engine, 2); }

Result target_layer_mask(Engine &engine, const json &) {
  // Takes the same route as a caller naming "mask", so the check for an existing mask applies here
  // too.
  return target_channel(engine, json{{"channel", "mask"}});
}

template <int Slot> Result target_slot(Engine &engine, const json &) {
  return target_slot_body(engine, Slot);
}

// Asks the same `slot_target` as the command but changes nothing, so a slot that passes here is
// one `target_slot_body` can resolve in the same state.
template <int Slot> CheckResult check_channel_slot(const Engine &engine) {
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(std::string("no document open"));
  if (!slot_target(*entry->state, Slot))
    return std::unexpected(slot_key(Slot));
  return {};
}

// Colour channels and the quick mask store "hidden", alpha channels store "shown", hence the
// differing negations below. The refusals return before a flag is written, so a failed call leaves
// visibility as it was.
Result set_channel_visible(Engine &engine, const json &params) {
  DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  const auto fail = [](const char *message) {
    return std::unexpected(invalid_params_error("channel.setVisible", message));
  };
  const json *value = param(params, "channel");
  const auto ref = value ? parse_channel_ref(*value, *entry->state) : std::nullopt;
  if (!ref)
    return fail("missing or unknown `channel`");
  const std::uint32_t colors = color_channel_count(*entry->state);
  switch (ref->kind) {
  case Kind::Color:
    if (ref->index >= colors)
      return fail("that channel has no visibility");
    // `toggled` works in terms of visible, so the stored flag is negated going in and coming out.
    // A hidden channel (flag true) without "visible" has current false, toggles to true and is
    // stored as false, that is, shown.
    set_flag(entry->hidden_color_channels, ref->index,
             !toggled(params, !flag_at(entry->hidden_color_channels, ref->index)));
    break;
  case Kind::Alpha:
    if (ref->index >= entry->state->channels.size())
      return fail("that channel has no visibility");
    set_flag(entry->shown_alpha_channels, ref->index,
             toggled(params, flag_at(entry->shown_alpha_channels, ref->index)));
    break;
  case Kind::QuickMask:
    entry->quick_mask_hidden = !toggled(params, !entry->quick_mask_hidden);
    break;
  // The composite counts as visible only if no colour channel is hidden. With one of three hidden,
  // a plain toggle therefore shows all three, and the next one hides all three.
  case Kind::Composite: {
    bool all_visible = true;
    for (std::uint32_t i = 0; i < colors; ++i)
      all_visible = all_visible && !flag_at(entry->hidden_color_channels, i);
    // Replaces the whole list, which also trims it to the present number of colour channels.
    entry->hidden_color_channels.assign(colors, !toggled(params, all_visible));
    break;
  }
  default:
    return fail("that channel has no visibility");
  }
  // Both calls come after the flags have changed, and the list is built last so that it describes
  // the updated entry.
  revalidate_targets(*entry);
  note_view_change(*entry);
  return channel_list_json(*entry);
}

// The templates are defined in this source file, so other files can link only against the slots
// instantiated here. A further slot needs a line in both groups; slot 2 is served by
// `target_composite`.
template Result target_slot<3>(Engine &, const json &);
template Result target_slot<4>(Engine &, const json &);
template Result target_slot<5>(Engine &, const json &);
template Result target_slot<6>(Engine &, const json &);
template Result target_slot<7>(Engine &, const json &);
template Result target_slot<8>(Engine &, const json &);
template Result target_slot<9>(Engine &, const json &);
template CheckResult check_channel_slot<3>(const Engine &);
template CheckResult check_channel_slot<4>(const Engine &);
template CheckResult check_channel_slot<5>(const Engine &);
template CheckResult check_channel_slot<6>(const Engine &);
template CheckResult check_channel_slot<7>(const Engine &);
template CheckResult check_channel_slot<8>(const Engine &);
template CheckResult check_channel_slot<9>(const Engine &);

} // namespace engine::channel_cmds
