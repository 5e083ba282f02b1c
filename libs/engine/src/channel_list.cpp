/*
 * Turns a document entry into the JSON description of its channels. channel_list_json combines the
 * document's own data (mode, alpha channels, quick mask) with the entry's view state (hidden
 * colours, shown alphas, current target), so it needs an entry whose state is set.
 * active_channel_list is the same for the active document, and null when there is none. All of it
 * only reads.
 */
#include "engine/channel_list.hpp"

#include "engine/edit_target.hpp"
#include "engine/engine.hpp"

#include "channel_cmds/channel_naming.hpp"

#include "color/mode_conversion.hpp"
#include "doc/document.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <string_view>

namespace engine {
namespace {

using nlohmann::json;

json number(float value) {
  // A float that is NaN or infinite becomes null, since JSON has no number for it.
  return std::isfinite(value) ? json(static_cast<double>(value)) : json();
}

json display_rgb(const color::Color &colour) {
  json out = json::array();
  for (const float v : color::to_display_rgb(colour))
    out.push_back(number(v));
  return out;
}

// The flag lists may be shorter than the channel lists, and an index past the end reads as false.
// So a colour channel without an entry counts as visible, while an alpha channel without one
// counts as not shown.
bool flag_at(const std::vector<bool> &flags, std::size_t index) {
  return index < flags.size() && flags[index];
}

std::string_view indicates_name(doc::ChannelIndicates indicates) {
  return indicates == doc::ChannelIndicates::SelectedAreas ? "selectedAreas" : "maskedAreas";
}

// The overlay fields that alpha channels and the quick mask share.
json overlay_fields(const doc::Channel &channel, bool visible) {
  return {{"color", display_rgb(channel.color)},
          {"indicates", indicates_name(channel.indicates)},
          {"opacity", number(channel.opacity)},
          {"visible", visible}};
}

json alpha_channels(const DocumentEntry &entry) {
  json out = json::array();
  const std::vector<doc::Channel> &channels = entry.state->channels;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const doc::Channel &channel = channels[i];
    json item = overlay_fields(channel, flag_at(entry.shown_alpha_channels, i));
    item["index"] = i;
    item["name"] = channel.name;
    // A channel that is not a spot channel still gets the key, with null as its value.
    item["spot"] = channel.spot ? json{{"color", display_rgb(channel.spot->first)},
                                       {"solidity", number(channel.spot->second)}}
                                : json();
    out.push_back(std::move(item));
  }
  return out;
}

json target_value(const ChannelTarget &target) {
  using Kind = ChannelTarget::Kind;
  switch (target.kind) {
  case Kind::Color:
    return {{"index", target.index}, {"kind", "color"}};
  case Kind::Alpha:
    return {{"index", target.index}, {"kind", "alpha"}};
  case Kind::LayerMask:
    return {{"kind", "layerMask"}};
  case Kind::VectorMask:
    return {{"kind", "vectorMask"}};
  // A kind without a case of its own is reported as the composite.
  default:
    return {{"kind", "composite"}};
  }
}

} // namespace

json channel_list_json(const DocumentEntry &entry) {
  const doc::Document &document = *entry.state;
  const ChannelNaming naming = naming_of(document.mode);
  json colors = json::array();
  std::size_t visible_colors = 0;
  for (std::size_t i = 0; i < naming.colors.size(); ++i) {
    const bool visible = !flag_at(entry.hidden_color_channels, i);
    // The composite counts as visible only if no colour is hidden: with three colours and one
    // hidden, 2 is compared with 3 and compositeVisible is false.
    visible_colors += visible ? 1 : 0;
    colors.push_back({{"name", naming.colors[i]}, {"visible", visible}});
  }
  return {{"alpha", alpha_channels(entry)},
          {"colors", std::move(colors)},
          {"composite", naming.composite},
          {"compositeVisible", visible_colors == naming.colors.size()},
          {"layerMaskView", layer_mask_view_json(entry)},
          {"quickMask", document.quick_mask
                            ? overlay_fields(*document.quick_mask, !entry.quick_mask_hidden)
                            : json()},
          {"target", target_value(entry.channel_target)}};
}

json layer_mask_view_json(const DocumentEntry &entry) {
  // A result here implies that layer_mask_view is set, which the dereference below relies on.
  if (const auto mode = mask_view_target_check(entry))
    return {{"layer", entry.layer_mask_view->layer}, {"mode", *mode}};
  return nullptr;
}

json active_channel_list(const Engine &engine) {
  const DocumentEntry *entry = active_entry(engine);
  return entry ? channel_list_json(*entry) : json();
}

} // namespace engine
