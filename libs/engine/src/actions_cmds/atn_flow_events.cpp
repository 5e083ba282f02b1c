// The action control-flow events of an action file: Stop, Play and If.

#include "actions_cmds/atn_event_steps.hpp"

#include "actions_cmds/atn_fields.hpp"
#include "actions_cmds/atn_reference.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>

namespace engine {
namespace {

using nlohmann::json;

constexpr std::string_view kConditions[] = {
    "always",           "never",         "isOpen",        "landscape",          "square",
    "portrait",         "modeIsRGB",     "modeIsCMYK",    "modeIsGrayscale",    "modeIsLab",
    "modeIsBitmap",     "modeIsIndexed", "modeIsDuotone", "modeIsMultichannel", "depth8",
    "depth16",          "depth32",       "unsaved",       "hasSelection",       "hasLayers",
    "hasAlphaChannels", "isBackground",  "isPixelLayer",  "isAdjustmentLayer",  "isShapeLayer",
    "isTypeLayer",      "isSmartObject", "isLayerGroup",  "isLocked",           "isVisible",
    "hasPixelMask",     "hasVectorMask", "hasEffects"};

// The action a branch names, or null.
json branch_action(const psd::Descriptor &descriptor, std::string_view key) {
  const auto target = atn_first_reference_item(atn_find_item(descriptor.items, key));
  return target && target->form == "name" ? json(target->value) : json();
}

} // namespace

// Stop: its message and whether playback may go on, whatever else the descriptor holds.
AtnImport atn_import_stop(const psd::Descriptor &descriptor) {
  const psd::DescriptorValue *message = atn_find_item(descriptor.items, "Msge");
  const psd::DescriptorValue *go_on = atn_find_item(descriptor.items, "Cntn");
  const auto *text = message ? std::get_if<std::string>(message) : nullptr;
  const auto *flag = go_on ? std::get_if<bool>(go_on) : nullptr;
  return atn_one_step("actions.stopMessage", {{"message", text ? *text : std::string()},
                                              {"allowContinue", flag ? *flag : false}});
}

// Play: the action its "null" reference names; the set it names after that is not needed, the
// library holds each name once.
AtnImport atn_import_play(const psd::Descriptor &descriptor) {
  const auto target = atn_first_reference_item(atn_find_item(descriptor.items, "null"));
  if (!target || target->form != "name")
    return std::unexpected(AtnRefusal{});
  return atn_one_step("actions.play", {{"action", target->value}});
}

// If: a condition and the actions its two branches play.
AtnImport atn_import_conditional(const psd::Descriptor &descriptor) {
  const psd::DescriptorValue *test = atn_find_item(descriptor.items, "null");
  const auto *condition = test ? std::get_if<psd::Enumerated>(test) : nullptr;
  if (!condition)
    return std::unexpected(AtnRefusal{});
  std::string name = atn_key_text(condition->value);
  if (name == "Lyrs")
    name = "hasLayers";
  if (std::find(std::begin(kConditions), std::end(kConditions), name) == std::end(kConditions))
    return std::unexpected(AtnRefusal{});
  return atn_one_step("actions.conditional", {{"if", name},
                                              {"then", branch_action(descriptor, "then")},
                                              {"else", branch_action(descriptor, "else")}});
}

} // namespace engine
