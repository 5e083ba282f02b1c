// The layer events of an action file: Select, Hide, Show, Delete, Clear, Merge Visible, Align,
// Move and Duplicate.

#include "actions_cmds/atn_event_steps.hpp"

#include "actions_cmds/atn_fields.hpp"
#include "actions_cmds/atn_reference.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace engine {
namespace {

using nlohmann::json;

// The value of the "selectionModifier" item when it is enumerated.
std::string selection_modifier(const psd::Descriptor &descriptor) {
  // An empty string stands for a missing or non-enumerated modifier. It matches neither modifier
  // that select_layer knows, so the layer is selected on its own.
  const psd::DescriptorValue *item = atn_find_item(descriptor.items, "selectionModifier");
  const auto *modifier = item ? std::get_if<psd::Enumerated>(item) : nullptr;
  return modifier ? modifier->value : std::string();
}

AtnImport select_layer(const psd::Descriptor &descriptor, const AtnReferenceItem &target) {
  const std::string modifier = selection_modifier(descriptor);
  const bool add = modifier == "addToSelection";
  // A layer picked by name carries the modifier as a "mode" parameter; the relative picks below
  // use separate commands for adding instead.
  if (target.form == "name") {
    json params{{"layer", target.value}};
    if (add)
      params["mode"] = "add";
    else if (modifier == "removeFromSelection")
      params["mode"] = "remove";
    return atn_one_step("layer.select", std::move(params));
  }
  if (target.form != "Enmr")
    return std::unexpected(AtnRefusal{});
  if (target.value == "Frwr")
    return atn_one_step(add ? "layer.addAboveToSelection" : "layer.selectAbove", json::object());
  if (target.value == "Bckw")
    return atn_one_step(add ? "layer.addBelowToSelection" : "layer.selectBelow", json::object());
  if (target.value == "Frnt")
    return atn_one_step("layer.selectTop", json::object());
  if (target.value == "Back")
    return atn_one_step("layer.selectBottom", json::object());
  return std::unexpected(AtnRefusal{});
}

AtnImport select_channel(const AtnReferenceItem &target) {
  if (target.value == "Msk")
    return atn_one_step("channel.target", {{"channel", "mask"}});
  // The composite goes by a different code in each colour mode, and all four lead to the same
  // target.
  for (const char *composite : {"RGB", "Lab", "Gry", "CMYK"})
    if (target.value == composite)
      return atn_one_step("channel.target", {{"channel", "composite"}});
  // The flag is true only for "Trgt", so that step loads switched off; another unmatched channel
  // gets the plain refusal.
  return std::unexpected(AtnRefusal{target.value == "Trgt"});
}

// Hide and Show: one step per layer the reference (or the list of references) names.
AtnImport layer_list(const psd::Descriptor &descriptor, std::string_view command) {
  // The first check covers an item that does not read, and the second a list with no elements,
  // which would otherwise import as an event with zero steps.
  const auto targets = atn_reference_list(atn_find_item(descriptor.items, "null"));
  if (!targets || targets->empty())
    return std::unexpected(AtnRefusal{});
  std::vector<ActionStep> steps;
  for (const std::optional<AtnReferenceItem> &target : *targets) {
    // One target that is empty or cannot be expressed refuses the whole event, and the steps
    // gathered so far are dropped. Hiding only some of the layers would be a different action.
    auto params = target ? atn_layer_target_params(*target) : std::nullopt;
    if (!params)
      return std::unexpected(AtnRefusal{});
    steps.push_back({std::string(command), doc::JsonValue(std::move(*params))});
  }
  return steps;
}

constexpr AtnCode kAlignEdges[] = {{"AdLf", "leftEdges"},       {"AdCH", "horizontalCenters"},
                                   {"AdRg", "rightEdges"},      {"AdTp", "topEdges"},
                                   {"AdCV", "verticalCenters"}, {"AdBt", "bottomEdges"}};

// Move by an offset: both distances in pixels (rounded) or both in points.
std::optional<json> move_offset(const psd::Descriptor &offset) {
  const psd::DescriptorValue *across = atn_find_item(offset.items, "Hrzn");
  const psd::DescriptorValue *down = atn_find_item(offset.items, "Vrtc");
  const auto *dx = across ? std::get_if<psd::UnitFloat>(across) : nullptr;
  const auto *dy = down ? std::get_if<psd::UnitFloat>(down) : nullptr;
  // The units must agree because the step has a single unit for both distances. The null checks
  // come first, as both pointers are read right after them.
  if (!dx || !dy || !std::isfinite(dx->value) || !std::isfinite(dy->value) || dx->unit != dy->unit)
    return std::nullopt;
  const std::string_view unit(dx->unit.data(), dx->unit.size());
  // Points keep their fractions and are marked with "units"; pixels are rounded and sent without
  // it. An offset of 10.6 and -3.2 pixels becomes dx 11 and dy -3.
  if (unit == "#Rlt")
    return json{{"dx", dx->value}, {"dy", dy->value}, {"units", "pt"}};
  if (unit == "#Pxl")
    return json{{"dx", std::round(dx->value)}, {"dy", std::round(dy->value)}};
  return std::nullopt;
}

// Tests the type tag only and does not parse the bytes, so a reference that would fail to read
// still counts as one.
bool is_reference(const psd::DescriptorValue *value) {
  const auto *raw = value ? std::get_if<psd::RawValue>(value) : nullptr;
  return raw && std::string_view(raw->type.data(), raw->type.size()) == "obj ";
}

// Leaves params untouched unless the item exists and holds text, so the command sees no parameter
// at all rather than an empty name.
void copy_text(const psd::Descriptor &descriptor, std::string_view key, const char *param,
               json &params) {
  const psd::DescriptorValue *item = atn_find_item(descriptor.items, key);
  if (const auto *text = item ? std::get_if<std::string>(item) : nullptr)
    params[param] = *text;
}

} // namespace

// Select: a layer, a channel or a history state; picking a tool has no document effect, so its
// step loads switched off.
AtnImport atn_import_select(const psd::Descriptor &descriptor) {
  const auto target = atn_first_reference_item(atn_find_item(descriptor.items, "null"));
  if (!target)
    return std::unexpected(AtnRefusal{});
  // A reference to a class names no instance, so it is settled before the class is matched below.
  // A class id ending in "Tl" or "Tool" sets the flag that loads the step switched off; another
  // class is refused plainly.
  if (target->form == "Clss") {
    const std::string_view class_id = target->class_id;
    return std::unexpected(AtnRefusal{class_id.ends_with("Tl") || class_id.ends_with("Tool")});
  }
  // Layers leave before the "Enmr" check because they can also be picked by name, which
  // select_layer handles. After that check the value is known to be an enumerated code.
  if (target->class_id == "Lyr")
    return select_layer(descriptor, *target);
  if (target->form != "Enmr")
    return std::unexpected(AtnRefusal{});
  if (target->class_id == "Chnl")
    return select_channel(*target);
  if (target->class_id == "HstS" && target->value == "Nxt")
    return atn_one_step("edit.redo", json::object());
  if (target->class_id == "HstS" && target->value == "Prvs")
    return atn_one_step("edit.undo", json::object());
  return std::unexpected(AtnRefusal{});
}

AtnImport atn_import_hide(const psd::Descriptor &descriptor) {
  return layer_list(descriptor, "layer.hideLayers");
}
AtnImport atn_import_show(const psd::Descriptor &descriptor) {
  return layer_list(descriptor, "layer.showLayers");
}

// Delete: a layer, the layer mask, or (with nothing named) the selected pixels.
AtnImport atn_import_delete(const psd::Descriptor &descriptor) {
  const psd::DescriptorValue *null_item = atn_find_item(descriptor.items, "null");
  const auto targets = atn_reference_list(null_item);
  const auto *raw = null_item ? std::get_if<psd::RawValue>(null_item) : nullptr;
  // This must precede the use of targets. Past it the item is an "obj ", for which
  // atn_reference_list either fails or returns exactly one element, so front() is valid; that
  // element is itself empty when the reference has no items.
  if (!raw || std::string_view(raw->type.data(), raw->type.size()) != "obj ")
    return atn_one_step("edit.clear", json::object());
  if (!targets || !targets->front())
    return std::unexpected(AtnRefusal{});
  const AtnReferenceItem &target = *targets->front();
  if (target.class_id == "Lyr") {
    auto params = atn_layer_target_params(target);
    if (!params)
      return std::unexpected(AtnRefusal{});
    return atn_one_step("layer.delete", std::move(*params));
  }
  if (target.class_id == "Chnl" && target.form == "Enmr" && target.value == "Trgt")
    return atn_one_step("layer.layerMask.delete", json::object());
  return std::unexpected(AtnRefusal{});
}

// Clear: leaving Quick Mask, or (with nothing named) clearing the selected pixels.
AtnImport atn_import_clear(const psd::Descriptor &descriptor) {
  const psd::DescriptorValue *null_item = atn_find_item(descriptor.items, "null");
  const auto *raw = null_item ? std::get_if<psd::RawValue>(null_item) : nullptr;
  if (!raw || std::string_view(raw->type.data(), raw->type.size()) != "obj ")
    return atn_one_step("edit.clear", json::object());
  const auto target = atn_first_reference_item(null_item);
  // Sends an explicit off state rather than a toggle, so the step means the same whether or not
  // the mode is on.
  if (target && target->form == "prop" && target->value == "QucM")
    return atn_one_step("select.editInQuickMaskMode", {{"on", false}});
  return std::unexpected(AtnRefusal{});
}

AtnImport atn_import_merge_visible(const psd::Descriptor &descriptor) {
  const psd::DescriptorValue *copy = atn_find_item(descriptor.items, "Dplc");
  const bool *stamp = copy ? std::get_if<bool>(copy) : nullptr;
  // A missing or false "Dplc" merges; only an explicit true selects stamping.
  return atn_one_step(stamp && *stamp ? "layer.stampVisible" : "layer.mergeVisible",
                      json::object());
}

AtnImport atn_import_align(const psd::Descriptor &descriptor) {
  const psd::DescriptorValue *using_item = atn_find_item(descriptor.items, "Usng");
  const auto *edge = using_item ? std::get_if<psd::Enumerated>(using_item) : nullptr;
  const auto name = edge ? atn_code_name(kAlignEdges, edge->value) : std::nullopt;
  if (!name)
    return std::unexpected(AtnRefusal{});
  const psd::DescriptorValue *canvas = atn_find_item(descriptor.items, "alignToCanvas");
  const bool *to_canvas = canvas ? std::get_if<bool>(canvas) : nullptr;
  return atn_one_step(std::string("layer.align.") + std::string(*name),
                      to_canvas && *to_canvas ? json{{"to", "canvas"}} : json::object());
}

// Move: a layer by an offset, or up and down the stack.
AtnImport atn_import_move(const psd::Descriptor &descriptor) {
  const auto layer = atn_first_reference_item(atn_find_item(descriptor.items, "null"));
  // The moved layer is resolved first. The parameters hold its name, or nothing for the target
  // layer, and both kinds of move below build on them.
  auto params = layer && layer->class_id == "Lyr" ? atn_layer_target_params(*layer) : std::nullopt;
  const psd::DescriptorValue *to = atn_find_item(descriptor.items, "T   ");
  if (!params || !to)
    return std::unexpected(AtnRefusal{});
  // A nested descriptor means a distance, and a reference means a place in the stack. A nested
  // item without a value falls through and is refused below, since it is not a reference.
  if (const auto *box = std::get_if<psd::NestedDescriptor>(to); box && box->value) {
    const auto offset = move_offset(*box->value);
    if (!offset)
      return std::unexpected(AtnRefusal{});
    // Merging keeps the layer key: a layer named "Logo" moved by 10 and -5 pixels gives layer
    // "Logo", dx 10 and dy -5.
    params->update(*offset);
    return atn_one_step("layer.translate", std::move(*params));
  }
  const auto place = atn_first_reference_item(to);
  if (!place)
    return std::unexpected(AtnRefusal{});
  const bool enumerated = place->form == "Enmr";
  const bool offset = place->form == "rele";
  // One step up can be stored as "Nxt" or as a relative offset of 1, and one step down as "Prvs"
  // or -1. An offset of 2 matches neither and is refused, as these commands move one place.
  if ((enumerated && place->value == "Nxt") || (offset && place->offset == 1))
    return atn_one_step("layer.arrange.bringForward", std::move(*params));
  if ((enumerated && place->value == "Prvs") || (offset && place->offset == -1))
    return atn_one_step("layer.arrange.sendBackward", std::move(*params));
  if (enumerated && place->value == "Frnt")
    return atn_one_step("layer.arrange.bringToFront", std::move(*params));
  if (enumerated && place->value == "Back")
    return atn_one_step("layer.arrange.sendToBack", std::move(*params));
  return std::unexpected(AtnRefusal{});
}

// Duplicate: a layer within its document, or the document.
AtnImport atn_import_duplicate(const psd::Descriptor &descriptor) {
  const auto target = atn_first_reference_item(atn_find_item(descriptor.items, "null"));
  if (!target)
    return std::unexpected(AtnRefusal{});
  if (target->class_id == "Lyr") {
    auto params = is_reference(atn_find_item(descriptor.items, "T   "))
                      ? std::nullopt // into another document
                      : atn_layer_target_params(*target);
    if (!params)
      return std::unexpected(AtnRefusal{});
    copy_text(descriptor, "Nm  ", "name", *params);
    return atn_one_step("layer.duplicate", std::move(*params));
  }
  if (target->class_id != "Dcmn")
    return std::unexpected(AtnRefusal{});
  json params = json::object();
  copy_text(descriptor, "Nm  ", "name", params);
  const psd::DescriptorValue *merged = atn_find_item(descriptor.items, "Mrgd");
  // Only a boolean is copied, false included, so an explicit false stays distinct from a step that
  // says nothing.
  if (const bool *flag = merged ? std::get_if<bool>(merged) : nullptr)
    params["mergedOnly"] = *flag;
  return atn_one_step("image.duplicate", std::move(params));
}

} // namespace engine
