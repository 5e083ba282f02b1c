#include "actions_cmds/atn_events.hpp"

#include "actions_cmds/atn_reference.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace engine {
namespace {

using nlohmann::json;
using Kind = AtnFieldKind;

constexpr AtnCode kNoiseDistributions[] = {{"Unfr", "uniform"}, {"Gsn ", "gaussian"}};
constexpr AtnCode kSmartBlurQualities[] = {{"SBQL", "low"},  {"SBQM", "medium"}, {"SBQH", "high"},
                                           {"Hgh ", "high"}, {"Mdm ", "medium"}, {"Low ", "low"}};
constexpr AtnCode kSmartBlurModes[] = {
    {"SBMN", "normal"}, {"SBME", "edgeOnly"}, {"SBMO", "overlayEdge"}};
constexpr AtnCode kRadialBlurMethods[] = {{"Spn ", "spin"}, {"Zm  ", "zoom"}};
constexpr AtnCode kRadialBlurQualities[] = {{"Drft", "draft"}, {"Gd  ", "good"}, {"Bst ", "best"}};
constexpr AtnCode kOffsetAreas[] = {{"Wrp ", "wrap"}, {"Rpt ", "repeat"}, {"Bckg", "transparent"}};
constexpr AtnCode kRippleSizes[] = {{"Sml", "small"}, {"Mdm", "medium"}, {"Lrg", "large"}};
constexpr AtnCode kTrimBases[] = {{"Trns", "transparent"},
                                  {"topLeftPixelColor", "topLeft"},
                                  {"bottomRightPixelColor", "bottomRight"}};

constexpr AtnField kRadius[] = {{"Rds ", "radius"}};
constexpr AtnField kRadiusThreshold[] = {{"Rds ", "radius"}, {"Thsh", "threshold"}};
constexpr AtnField kUnsharpMask[] = {{"Amnt", "amount"}, {"Rds ", "radius"}, {"Thsh", "threshold"}};
constexpr AtnField kAddNoise[] = {{"Dstr", "distribution", Kind::Enumerated, kNoiseDistributions},
                                  {"Nose", "amount"},
                                  {"Mnch", "monochromatic", Kind::Boolean},
                                  {"FlRs", "seed"}};
constexpr AtnField kMotionBlur[] = {{"Angl", "angle"}, {"Dstn", "distance"}};
constexpr AtnField kSmartBlur[] = {{"Rds ", "radius"},
                                   {"Thsh", "threshold"},
                                   {"SmBQ", "quality", Kind::Enumerated, kSmartBlurQualities},
                                   {"SmBM", "mode", Kind::Enumerated, kSmartBlurModes}};
constexpr AtnField kRadialBlur[] = {{"Amnt", "amount"},
                                    {"BlrM", "method", Kind::Enumerated, kRadialBlurMethods},
                                    {"BlrQ", "quality", Kind::Enumerated, kRadialBlurQualities}};
constexpr AtnField kOffset[] = {{"Hrzn", "horizontal"},
                                {"Vrtc", "vertical"},
                                {"Fl  ", "undefinedAreas", Kind::Enumerated, kOffsetAreas}};
constexpr AtnField kRipple[] = {{"Amnt", "amount"},
                                {"RplS", "size", Kind::Enumerated, kRippleSizes}};
constexpr AtnField kCrystallize[] = {{"ClSz", "cellSize"}};
constexpr AtnField kTrim[] = {{"trimBasedOn", "basedOn", Kind::Enumerated, kTrimBases},
                              {"Top ", "top", Kind::Boolean},
                              {"Btom", "bottom", Kind::Boolean},
                              {"Left", "left", Kind::Boolean},
                              {"Rght", "right", Kind::Boolean}};
constexpr AtnField kDefringe[] = {{"Wdth", "width"}};
constexpr AtnField kSelectionBy[] = {{"By  ", "radius"}};
constexpr AtnField kBorder[] = {{"Wdth", "radius"}};
constexpr AtnField kTolerance[] = {{"Tlrn", "tolerance"}};
constexpr AtnCode kStrokeLocations[] = {
    {"Insd", "inside"}, {"Cntr", "center"}, {"OtsF", "outside"}};
constexpr AtnField kStroke[] = {{"Wdth", "width"},
                                {"Lctn", "location", Kind::Enumerated, kStrokeLocations},
                                {"Opct", "opacity"},
                                {"Md  ", "mode", Kind::BlendMode},
                                {"Clr ", "color", Kind::Color},
                                {"PrsT", "preserveTransparency", Kind::Boolean}};
constexpr AtnCode kFillContents[] = {{"FrgC", "foreground"}, {"BckC", "background"},
                                     {"Wht ", "white"},      {"Blck", "black"},
                                     {"Gry ", "gray"},       {"Clr ", "color"},
                                     {"HstS", "history"},    {"contentAware", "contentAware"}};
constexpr AtnField kFill[] = {{"Usng", "contents", Kind::Enumerated, kFillContents},
                              {"Opct", "opacity"},
                              {"Md  ", "mode", Kind::BlendMode},
                              {"PrsT", "preserveTransparency", Kind::Boolean}};
constexpr AtnField kBucket[] = {{"Tlrn", "tolerance"},
                                {"Cntg", "contiguous", Kind::Boolean},
                                {"AntA", "antiAlias", Kind::Boolean},
                                {"Mrgd", "sampleAllLayers", Kind::Boolean},
                                {"Opct", "opacity"}};

constexpr AtnField kBrightnessContrast[] = {
    {"Brgh", "brightness"}, {"Cntr", "contrast"}, {"useLegacy", "legacy", Kind::Boolean}};
constexpr AtnField kThreshold[] = {{"Lvl ", "level"}};
constexpr AtnField kPosterize[] = {{"Lvls", "levels"}};
constexpr AtnField kVibrance[] = {{"vibrance", "vibrance"}, {"Strt", "saturation"}};
constexpr AtnField kExposure[] = {
    {"Exps", "exposure"}, {"Ofst", "offset"}, {"gammaCorrection", "gamma"}};

AtnImport one_step(std::string_view command, json params) {
  return std::vector<ActionStep>{{std::string(command), doc::JsonValue(std::move(params))}};
}

// Stop: its message and whether playback may go on, whatever else the descriptor holds.
AtnImport import_stop(const psd::Descriptor &descriptor) {
  const psd::DescriptorValue *message = atn_find_item(descriptor.items, "Msge");
  const psd::DescriptorValue *go_on = atn_find_item(descriptor.items, "Cntn");
  const auto *text = message ? std::get_if<std::string>(message) : nullptr;
  const auto *flag = go_on ? std::get_if<bool>(go_on) : nullptr;
  return one_step("actions.stopMessage", {{"message", text ? *text : std::string()},
                                          {"allowContinue", flag ? *flag : false}});
}

// Play: the action its "null" reference names; the set it names after that is not needed, the
// library holds each name once.
AtnImport import_play(const psd::Descriptor &descriptor) {
  const auto target = atn_first_reference_item(atn_find_item(descriptor.items, "null"));
  if (!target || target->form != "name")
    return std::unexpected(AtnRefusal{});
  return one_step("actions.play", {{"action", target->value}});
}

// Whether the step works on the target layer rather than on the canvas.
bool targets_layer(const psd::Descriptor &descriptor) {
  const auto target = atn_first_reference_item(atn_find_item(descriptor.items, "null"));
  return target && target->class_id == "Lyr";
}

AtnImport import_flip(const psd::Descriptor &descriptor) {
  const psd::DescriptorValue *axis = atn_find_item(descriptor.items, "Axis");
  const auto *enumerated = axis ? std::get_if<psd::Enumerated>(axis) : nullptr;
  if (!enumerated)
    return std::unexpected(AtnRefusal{});
  const bool horizontal = atn_key_text(enumerated->value) == "Hrzn";
  if (targets_layer(descriptor))
    return one_step(horizontal ? "edit.transform.flipHorizontal" : "edit.transform.flipVertical",
                    json::object());
  return one_step(horizontal ? "image.imageRotation.flipCanvasHorizontal"
                             : "image.imageRotation.flipCanvasVertical",
                  json::object());
}

double rounded(double value) { return std::round(value); } // halves away from zero

AtnImport import_crop(const psd::Descriptor &descriptor) {
  json params = json::object();
  const psd::DescriptorValue *to = atn_find_item(descriptor.items, "To  ");
  if (const auto *box = to ? std::get_if<psd::NestedDescriptor>(to) : nullptr; box && box->value) {
    const AtnItems &edges = box->value->items;
    const auto top = atn_number(edges, "Top ");
    const auto left = atn_number(edges, "Left");
    const auto bottom = atn_number(edges, "Btom");
    const auto right = atn_number(edges, "Rght");
    if (!top || !left || !bottom || !right)
      return std::unexpected(AtnRefusal{});
    params["x"] = rounded(*left);
    params["y"] = rounded(*top);
    params["width"] = rounded(*right - *left);
    params["height"] = rounded(*bottom - *top);
  }
  if (const auto angle = atn_number(descriptor.items, "Angl"))
    params["angle"] = *angle;
  const psd::DescriptorValue *remove = atn_find_item(descriptor.items, "Dlt ");
  if (const bool *flag = remove ? std::get_if<bool>(remove) : nullptr)
    params["deleteCroppedPixels"] = *flag;
  return one_step("image.crop", std::move(params));
}

constexpr AtnCode kRotationInterpolations[] = {
    {"Bcbc", "bicubic"}, {"Blnr", "bilinear"}, {"Nrst", "nearest"}};
constexpr AtnField kRotationInterpolation[] = {
    {"Intr", "interpolation", Kind::Enumerated, kRotationInterpolations}};

bool near(double value, double wanted) { return std::abs(value - wanted) <= 1e-6; }

AtnImport import_rotate(const psd::Descriptor &descriptor) {
  const auto angle = atn_number(descriptor.items, "Angl");
  if (!angle)
    return std::unexpected(AtnRefusal{});
  double e = std::fmod(*angle, 360.0);
  if (e < 0)
    e += 360.0;
  const bool layer = targets_layer(descriptor);
  if (near(e, 90))
    return one_step(layer ? "edit.transform.rotate90Cw" : "image.imageRotation.90cw",
                    json::object());
  if (near(e, 270))
    return one_step(layer ? "edit.transform.rotate90Ccw" : "image.imageRotation.90ccw",
                    json::object());
  if (near(e, 180))
    return one_step(layer ? "edit.transform.rotate180" : "image.imageRotation.180", json::object());
  if (layer)
    return std::unexpected(AtnRefusal{});
  json params = atn_read_fields(descriptor.items, kRotationInterpolation).value_or(json::object());
  params["angle"] = std::abs(*angle);
  params["direction"] = *angle < 0 ? "ccw" : "cw";
  return one_step("image.rotation.arbitrary", std::move(params));
}

// The value of the "selectionModifier" item when it is enumerated.
std::string selection_modifier(const psd::Descriptor &descriptor) {
  const psd::DescriptorValue *item = atn_find_item(descriptor.items, "selectionModifier");
  const auto *modifier = item ? std::get_if<psd::Enumerated>(item) : nullptr;
  return modifier ? modifier->value : std::string();
}

AtnImport select_layer(const psd::Descriptor &descriptor, const AtnReferenceItem &target) {
  const std::string modifier = selection_modifier(descriptor);
  const bool add = modifier == "addToSelection";
  if (target.form == "name") {
    json params{{"layer", target.value}};
    if (add)
      params["mode"] = "add";
    else if (modifier == "removeFromSelection")
      params["mode"] = "remove";
    return one_step("layer.select", std::move(params));
  }
  if (target.form != "Enmr")
    return std::unexpected(AtnRefusal{});
  if (target.value == "Frwr")
    return one_step(add ? "layer.addAboveToSelection" : "layer.selectAbove", json::object());
  if (target.value == "Bckw")
    return one_step(add ? "layer.addBelowToSelection" : "layer.selectBelow", json::object());
  if (target.value == "Frnt")
    return one_step("layer.selectTop", json::object());
  if (target.value == "Back")
    return one_step("layer.selectBottom", json::object());
  return std::unexpected(AtnRefusal{});
}

AtnImport select_channel(const AtnReferenceItem &target) {
  if (target.value == "Msk")
    return one_step("channel.target", {{"channel", "mask"}});
  for (const char *composite : {"RGB", "Lab", "Gry", "CMYK"})
    if (target.value == composite)
      return one_step("channel.target", {{"channel", "composite"}});
  return std::unexpected(AtnRefusal{target.value == "Trgt"});
}

// Select: a layer, a channel or a history state; picking a tool has no document effect, so its
// step loads switched off.
AtnImport import_select(const psd::Descriptor &descriptor) {
  const auto target = atn_first_reference_item(atn_find_item(descriptor.items, "null"));
  if (!target)
    return std::unexpected(AtnRefusal{});
  if (target->form == "Clss") {
    const std::string_view class_id = target->class_id;
    return std::unexpected(AtnRefusal{class_id.ends_with("Tl") || class_id.ends_with("Tool")});
  }
  if (target->class_id == "Lyr")
    return select_layer(descriptor, *target);
  if (target->form != "Enmr")
    return std::unexpected(AtnRefusal{});
  if (target->class_id == "Chnl")
    return select_channel(*target);
  if (target->class_id == "HstS" && target->value == "Nxt")
    return one_step("edit.redo", json::object());
  if (target->class_id == "HstS" && target->value == "Prvs")
    return one_step("edit.undo", json::object());
  return std::unexpected(AtnRefusal{});
}

// Hide and Show: one step per layer the reference (or the list of references) names.
AtnImport layer_list(const psd::Descriptor &descriptor, std::string_view command) {
  const auto targets = atn_reference_list(atn_find_item(descriptor.items, "null"));
  if (!targets || targets->empty())
    return std::unexpected(AtnRefusal{});
  std::vector<ActionStep> steps;
  for (const std::optional<AtnReferenceItem> &target : *targets) {
    auto params = target ? atn_layer_target_params(*target) : std::nullopt;
    if (!params)
      return std::unexpected(AtnRefusal{});
    steps.push_back({std::string(command), doc::JsonValue(std::move(*params))});
  }
  return steps;
}

AtnImport import_hide(const psd::Descriptor &descriptor) {
  return layer_list(descriptor, "layer.hideLayers");
}
AtnImport import_show(const psd::Descriptor &descriptor) {
  return layer_list(descriptor, "layer.showLayers");
}

// Delete: a layer, the layer mask, or (with nothing named) the selected pixels.
AtnImport import_delete(const psd::Descriptor &descriptor) {
  const psd::DescriptorValue *null_item = atn_find_item(descriptor.items, "null");
  const auto targets = atn_reference_list(null_item);
  const auto *raw = null_item ? std::get_if<psd::RawValue>(null_item) : nullptr;
  if (!raw || std::string_view(raw->type.data(), raw->type.size()) != "obj ")
    return one_step("edit.clear", json::object());
  if (!targets || !targets->front())
    return std::unexpected(AtnRefusal{});
  const AtnReferenceItem &target = *targets->front();
  if (target.class_id == "Lyr") {
    auto params = atn_layer_target_params(target);
    if (!params)
      return std::unexpected(AtnRefusal{});
    return one_step("layer.delete", std::move(*params));
  }
  if (target.class_id == "Chnl" && target.form == "Enmr" && target.value == "Trgt")
    return one_step("layer.layerMask.delete", json::object());
  return std::unexpected(AtnRefusal{});
}

// Clear: leaving Quick Mask, or (with nothing named) clearing the selected pixels.
AtnImport import_clear(const psd::Descriptor &descriptor) {
  const psd::DescriptorValue *null_item = atn_find_item(descriptor.items, "null");
  const auto *raw = null_item ? std::get_if<psd::RawValue>(null_item) : nullptr;
  if (!raw || std::string_view(raw->type.data(), raw->type.size()) != "obj ")
    return one_step("edit.clear", json::object());
  const auto target = atn_first_reference_item(null_item);
  if (target && target->form == "prop" && target->value == "QucM")
    return one_step("select.editInQuickMaskMode", {{"on", false}});
  return std::unexpected(AtnRefusal{});
}

AtnImport import_merge_visible(const psd::Descriptor &descriptor) {
  const psd::DescriptorValue *copy = atn_find_item(descriptor.items, "Dplc");
  const bool *stamp = copy ? std::get_if<bool>(copy) : nullptr;
  return one_step(stamp && *stamp ? "layer.stampVisible" : "layer.mergeVisible", json::object());
}

constexpr AtnCode kAlignEdges[] = {{"AdLf", "leftEdges"},       {"AdCH", "horizontalCenters"},
                                   {"AdRg", "rightEdges"},      {"AdTp", "topEdges"},
                                   {"AdCV", "verticalCenters"}, {"AdBt", "bottomEdges"}};

AtnImport import_align(const psd::Descriptor &descriptor) {
  const psd::DescriptorValue *using_item = atn_find_item(descriptor.items, "Usng");
  const auto *edge = using_item ? std::get_if<psd::Enumerated>(using_item) : nullptr;
  if (!edge)
    return std::unexpected(AtnRefusal{});
  const std::string wanted = atn_key_text(edge->value);
  for (const AtnCode &code : kAlignEdges) {
    if (code.photoshop != wanted)
      continue;
    const psd::DescriptorValue *canvas = atn_find_item(descriptor.items, "alignToCanvas");
    const bool *to_canvas = canvas ? std::get_if<bool>(canvas) : nullptr;
    return one_step(std::string("layer.align.") + std::string(code.engine),
                    to_canvas && *to_canvas ? json{{"to", "canvas"}} : json::object());
  }
  return std::unexpected(AtnRefusal{});
}

// Move by an offset: both distances in pixels (rounded) or both in points.
std::optional<json> move_offset(const psd::Descriptor &offset) {
  const psd::DescriptorValue *across = atn_find_item(offset.items, "Hrzn");
  const psd::DescriptorValue *down = atn_find_item(offset.items, "Vrtc");
  const auto *dx = across ? std::get_if<psd::UnitFloat>(across) : nullptr;
  const auto *dy = down ? std::get_if<psd::UnitFloat>(down) : nullptr;
  if (!dx || !dy || !std::isfinite(dx->value) || !std::isfinite(dy->value) || dx->unit != dy->unit)
    return std::nullopt;
  const std::string_view unit(dx->unit.data(), dx->unit.size());
  if (unit == "#Rlt")
    return json{{"dx", dx->value}, {"dy", dy->value}, {"units", "pt"}};
  if (unit == "#Pxl")
    return json{{"dx", std::round(dx->value)}, {"dy", std::round(dy->value)}};
  return std::nullopt;
}

// Move: a layer by an offset, or up and down the stack.
AtnImport import_move(const psd::Descriptor &descriptor) {
  const auto layer = atn_first_reference_item(atn_find_item(descriptor.items, "null"));
  auto params = layer && layer->class_id == "Lyr" ? atn_layer_target_params(*layer) : std::nullopt;
  const psd::DescriptorValue *to = atn_find_item(descriptor.items, "T   ");
  if (!params || !to)
    return std::unexpected(AtnRefusal{});
  if (const auto *box = std::get_if<psd::NestedDescriptor>(to); box && box->value) {
    const auto offset = move_offset(*box->value);
    if (!offset)
      return std::unexpected(AtnRefusal{});
    params->update(*offset);
    return one_step("layer.translate", std::move(*params));
  }
  const auto place = atn_first_reference_item(to);
  if (!place)
    return std::unexpected(AtnRefusal{});
  const bool enumerated = place->form == "Enmr";
  const bool offset = place->form == "rele";
  if ((enumerated && place->value == "Nxt") || (offset && place->offset == 1))
    return one_step("layer.arrange.bringForward", std::move(*params));
  if ((enumerated && place->value == "Prvs") || (offset && place->offset == -1))
    return one_step("layer.arrange.sendBackward", std::move(*params));
  if (enumerated && place->value == "Frnt")
    return one_step("layer.arrange.bringToFront", std::move(*params));
  if (enumerated && place->value == "Back")
    return one_step("layer.arrange.sendToBack", std::move(*params));
  return std::unexpected(AtnRefusal{});
}

bool is_reference(const psd::DescriptorValue *value) {
  const auto *raw = value ? std::get_if<psd::RawValue>(value) : nullptr;
  return raw && std::string_view(raw->type.data(), raw->type.size()) == "obj ";
}

void copy_text(const psd::Descriptor &descriptor, std::string_view key, const char *param,
               json &params) {
  const psd::DescriptorValue *item = atn_find_item(descriptor.items, key);
  if (const auto *text = item ? std::get_if<std::string>(item) : nullptr)
    params[param] = *text;
}

// Duplicate: a layer within its document, or the document.
AtnImport import_duplicate(const psd::Descriptor &descriptor) {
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
    return one_step("layer.duplicate", std::move(*params));
  }
  if (target->class_id != "Dcmn")
    return std::unexpected(AtnRefusal{});
  json params = json::object();
  copy_text(descriptor, "Nm  ", "name", params);
  const psd::DescriptorValue *merged = atn_find_item(descriptor.items, "Mrgd");
  if (const bool *flag = merged ? std::get_if<bool>(merged) : nullptr)
    params["mergedOnly"] = *flag;
  return one_step("image.duplicate", std::move(params));
}

AtnImport import_paste(const psd::Descriptor &descriptor) {
  const psd::DescriptorValue *in_place = atn_find_item(descriptor.items, "inPlace");
  const bool *flag = in_place ? std::get_if<bool>(in_place) : nullptr;
  return one_step(flag && *flag ? "edit.pasteSpecial.pasteInPlace" : "edit.paste", json::object());
}

constexpr AtnCode kPurgeTargets[] = {
    {"Al", "all"}, {"Clpb", "clipboard"}, {"Hsty", "histories"}, {"Undo", "undo"}};

// Purge and Reset of anything the engine does not hold load switched off: they change no
// document.
AtnImport import_purge(const psd::Descriptor &descriptor) {
  const psd::DescriptorValue *item = atn_find_item(descriptor.items, "null");
  const auto *target = item ? std::get_if<psd::Enumerated>(item) : nullptr;
  const std::string wanted = target ? atn_key_text(target->value) : std::string();
  for (const AtnCode &code : kPurgeTargets)
    if (target && code.photoshop == wanted)
      return one_step(std::string("edit.purge.") + std::string(code.engine), json::object());
  return std::unexpected(AtnRefusal{true});
}

AtnImport import_reset(const psd::Descriptor &descriptor) {
  const auto target = atn_first_reference_item(atn_find_item(descriptor.items, "null"));
  if (!target || target->form != "prop" || target->value != "Clrs")
    return std::unexpected(AtnRefusal{true});
  return one_step("tools.defaultColors", json::object());
}

// Close, saving first when the step says so.
AtnImport import_close(const psd::Descriptor &descriptor) {
  const psd::DescriptorValue *saving = atn_find_item(descriptor.items, "Svng");
  const auto *answer = saving ? std::get_if<psd::Enumerated>(saving) : nullptr;
  std::vector<ActionStep> steps;
  if (answer && atn_key_text(answer->value) == "Ys")
    steps.push_back({"file.save", doc::JsonValue(json::object())});
  steps.push_back({"file.close", doc::JsonValue(json::object())});
  return steps;
}

// The colour a fill takes from "Clr "; none when it is missing or does not convert.
std::optional<std::string> fill_color(const psd::Descriptor &descriptor) {
  const auto color = atn_color_item(descriptor.items, "Clr ");
  return color ? *color : std::nullopt;
}

// Paint Bucket: a fill from a point of the image.
AtnImport import_bucket(const psd::Descriptor &descriptor, const psd::Descriptor &point) {
  const psd::DescriptorValue *across = atn_find_item(point.items, "Hrzn");
  const psd::DescriptorValue *down = atn_find_item(point.items, "Vrtc");
  const auto *x = across ? std::get_if<psd::UnitFloat>(across) : nullptr;
  const auto *y = down ? std::get_if<psd::UnitFloat>(down) : nullptr;
  const auto pixels = [](const psd::UnitFloat *at) {
    return at && std::isfinite(at->value) && std::string_view(at->unit.data(), 4) == "#Pxl";
  };
  if (!pixels(x) || !pixels(y))
    return std::unexpected(AtnRefusal{});
  json params{{"x", std::round(x->value)}, {"y", std::round(y->value)}};
  const psd::DescriptorValue *source = atn_find_item(descriptor.items, "Usng");
  if (const auto *from = source ? std::get_if<psd::Enumerated>(source) : nullptr) {
    const std::string contents = atn_key_text(from->value);
    if (contents == "Clr") {
      const auto color = fill_color(descriptor);
      if (!color)
        return std::unexpected(AtnRefusal{});
      params["color"] = *color;
    } else if (contents == "Pttn") {
      params["contents"] = "pattern";
    } else if (contents != "FrgC") {
      return std::unexpected(AtnRefusal{});
    }
  }
  params.update(*atn_read_fields(descriptor.items, kBucket));
  return one_step("paint.bucket", std::move(params));
}

// Fill: the selection (or layer) with a colour, or a Paint Bucket when it starts from a point.
AtnImport import_fill(const psd::Descriptor &descriptor) {
  const psd::DescriptorValue *from = atn_find_item(descriptor.items, "From");
  if (const auto *point = from ? std::get_if<psd::NestedDescriptor>(from) : nullptr;
      point && point->value)
    return import_bucket(descriptor, *point->value);
  auto params = atn_read_fields(descriptor.items, kFill);
  if (!params || !params->contains("contents"))
    return std::unexpected(AtnRefusal{});
  if ((*params)["contents"] == "color") {
    const auto color = fill_color(descriptor);
    if (!color)
      return std::unexpected(AtnRefusal{});
    (*params)["color"] = *color;
  }
  return one_step("edit.fill", std::move(*params));
}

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

// If: a condition and the actions its two branches play.
AtnImport import_conditional(const psd::Descriptor &descriptor) {
  const psd::DescriptorValue *test = atn_find_item(descriptor.items, "null");
  const auto *condition = test ? std::get_if<psd::Enumerated>(test) : nullptr;
  if (!condition)
    return std::unexpected(AtnRefusal{});
  std::string name = atn_key_text(condition->value);
  if (name == "Lyrs")
    name = "hasLayers";
  if (std::find(std::begin(kConditions), std::end(kConditions), name) == std::end(kConditions))
    return std::unexpected(AtnRefusal{});
  return one_step("actions.conditional", {{"if", name},
                                          {"then", branch_action(descriptor, "then")},
                                          {"else", branch_action(descriptor, "else")}});
}

constexpr AtnEventSpec kEvents[] = {
    {"GsnB", "gaussianBlur", "Gaussian Blur", "filter.blur.gaussianBlur", kRadius},
    {"UnsM", "unsharpMask", "Unsharp Mask", "filter.sharpen.unsharpMask", kUnsharpMask},
    {"AdNs", "addNoise", "Add Noise", "filter.noise.addNoise", kAddNoise},
    {"Mdn ", "median", "Median", "filter.noise.median", kRadius},
    {"DstS", "dustAndScratches", "Dust & Scratches", "filter.noise.dustAndScratches",
     kRadiusThreshold},
    {"Dspc", "despeckle", "Despeckle", "filter.noise.despeckle"},
    {"MtnB", "motionBlur", "Motion Blur", "filter.blur.motionBlur", kMotionBlur},
    {"", "boxblur", "Box Blur", "filter.blur.boxBlur", kRadius},
    {"", "surfaceBlur", "Surface Blur", "filter.blur.surfaceBlur", kRadiusThreshold},
    {"SmrB", "smartBlur", "Smart Blur", "filter.blur.smartBlur", kSmartBlur},
    {"RdlB", "radialBlur", "Radial Blur", "filter.blur.radialBlur", kRadialBlur},
    {"Blr ", "blur", "Blur", "filter.blur.blur"},
    {"BlrM", "blurMore", "Blur More", "filter.blur.blurMore"},
    {"Shrp", "sharpen", "Sharpen", "filter.sharpen.sharpen"},
    {"ShrM", "sharpenMore", "Sharpen More", "filter.sharpen.sharpenMore"},
    {"ShrE", "sharpenEdges", "Sharpen Edges", "filter.sharpen.sharpenEdges"},
    {"HghP", "highPass", "High Pass", "filter.other.highPass", kRadius},
    {"Mnm ", "minimum", "Minimum", "filter.other.minimum", kRadius},
    {"Mxm ", "maximum", "Maximum", "filter.other.maximum", kRadius},
    {"Ofst", "offset", "Offset", "filter.other.offset", kOffset},
    {"Rple", "ripple", "Ripple", "filter.distort.ripple", kRipple},
    {"Crst", "crystallize", "Crystallize", "filter.pixelate.crystallize", kCrystallize},
    {"BrgC", "brightnessEvent", "Brightness/Contrast", "image.adjustments.brightnessContrast",
     kBrightnessContrast, nullptr, true},
    {"Thrs", "threshold", "Threshold", "image.adjustments.threshold", kThreshold, nullptr, true},
    {"Pstr", "posterize", "Posterize", "image.adjustments.posterize", kPosterize, nullptr, true},
    {"Invr", "invert", "Invert", "image.adjustments.invert", {}, nullptr, true},
    {"Vbrn", "vibrance", "Vibrance", "image.adjustments.vibrance", kVibrance, nullptr, true},
    {"Exps", "exposure", "Exposure", "image.adjustments.exposure", kExposure, nullptr, true},
    {"Dstt", "desaturate", "Desaturate", "image.adjustments.desaturate"},
    {"Eqlz", "equalize", "Equalize", "image.adjustments.equalize"},
    {"", "autoColor", "Auto Color", "image.autoColor"},
    {"Rtte", "rotateEventEnum", "Rotate", "", {}, import_rotate},
    {"Flip", "flip", "Flip", "", {}, import_flip},
    {"Crop", "crop", "Crop", "image.crop", {}, import_crop},
    {"", "trim", "Trim", "image.trim", kTrim},
    {"RvlA", "revealAll", "Reveal All", "image.revealAll"},
    {"Dplc", "duplicate", "Duplicate", "", {}, import_duplicate},
    {"slct", "select", "Select", "", {}, import_select},
    {"Dlt ", "delete", "Delete", "", {}, import_delete},
    {"", "clearEvent", "Clear", "", {}, import_clear},
    {"", "newPlacedLayer", "Convert to Smart Object", "layer.smartObjects.convertToSmartObject"},
    {"", "placedLayerEditContents", "Edit Contents", "layer.smartObjects.editContents"},
    {"", "updatePlacedLayer", "Update Smart Objects", "layer.smartObjects.updateModifiedContent"},
    {"Hd  ", "hide", "Hide", "layer.hideLayers", {}, import_hide},
    {"Shw ", "show", "Show", "layer.showLayers", {}, import_show},
    {"move", "move", "Move", "", {}, import_move},
    {"FltI", "flattenImage", "Flatten Image", "layer.flattenImage"},
    {"MrgV", "mergeVisible", "Merge Visible", "", {}, import_merge_visible},
    {"Mrg2", "mergeLayersNew", "Merge Layers", "layer.mergeLayers"},
    {"CpTL", "copyToLayer", "Layer Via Copy", "layer.new.layerViaCopy"},
    {"CtTL", "cutToLayer", "Layer Via Cut", "layer.new.layerViaCut"},
    {"", "rasterizeLayer", "Rasterize", "layer.rasterize.layer"},
    {"", "selectAllLayers", "Select All Layers", "select.allLayers"},
    {"", "selectNoLayers", "Deselect Layers", "select.deselectLayers"},
    {"Dfrg", "defringe", "Defringe", "layer.matting.defringe", kDefringe},
    {"Algn", "align", "Align", "", {}, import_align},
    {"Invs", "inverse", "Inverse", "select.inverse"},
    {"Fthr", "feather", "Feather", "select.modify.feather", kRadius},
    {"Expn", "expand", "Expand", "select.modify.expand", kSelectionBy},
    {"Cntc", "contract", "Contract", "select.modify.contract", kSelectionBy},
    {"Smth", "smoothness", "Smooth", "select.modify.smooth", kRadius},
    {"Brdr", "border", "Border", "select.modify.border", kBorder},
    {"Grow", "grow", "Grow", "select.grow", kTolerance},
    {"Smlr", "similar", "Similar", "select.similar", kTolerance},
    {"Fl  ", "fill", "Fill", "", {}, import_fill},
    {"Strk", "stroke", "Stroke", "edit.stroke", kStroke},
    {"copy", "copyEvent", "Copy", "edit.copy"},
    {"CpyM", "copyMerged", "Copy Merged", "edit.copyMerged"},
    {"cut ", "cut", "Cut", "edit.cut"},
    {"past", "paste", "Paste", "", {}, import_paste},
    {"Prge", "purge", "Purge", "", {}, import_purge},
    {"Rset", "reset", "Reset", "", {}, import_reset},
    {"Exch", "exchange", "Exchange", "tools.swapColors"},
    {"Cls ", "close", "Close", "", {}, import_close},
    {"", "conditional", "If", "actions.conditional", {}, import_conditional},
    {"save", "save", "Save", "file.save"},
    {"Rvrt", "revert", "Revert", "file.revert"},
    {"Ply ", "play", "Play", "actions.play", {}, import_play},
    {"Stop", "stop", "Stop", "actions.stopMessage", {}, import_stop},
};

// Codes of events that reach their row only under its string id.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kAliases{{
    {"BoxB", "boxblur"},
    {"SrfB", "surfaceBlur"},
    {"Fltn", "flattenImage"},
    {"BlnW", "blackAndWhite"},
}};

const AtnEventSpec *row_for(std::string_view event) {
  const std::string event_code = atn_key_text(event);
  for (const AtnEventSpec &row : kEvents) {
    const std::string code = atn_key_text(row.code);
    if ((!code.empty() && code == event_code) || row.string_id == event)
      return &row;
  }
  return nullptr;
}

// An adjustment saved with Photoshop's default preset carries no settings of its own.
bool default_preset(const psd::Descriptor &descriptor) {
  for (const auto &[key, value] : descriptor.items) {
    if (key.four_char || key.text != "presetKind")
      continue;
    const auto *kind = std::get_if<psd::Enumerated>(&value);
    return kind && atn_key_text(kind->value) == "presetKindDefault";
  }
  return false;
}

} // namespace

const AtnEventSpec *find_atn_event(std::string_view event, bool code) {
  if (const AtnEventSpec *row = row_for(event))
    return row;
  if (!code)
    return nullptr;
  for (const auto &[alias, id] : kAliases)
    if (alias == event)
      return row_for(id);
  return nullptr;
}

AtnImport atn_import_event(const AtnEventSpec &row, const psd::Descriptor &descriptor) {
  if (row.import_steps)
    return row.import_steps(descriptor);
  if (row.adjustment && default_preset(descriptor))
    return one_step(row.command, json::object());
  auto params = atn_read_fields(descriptor.items, row.fields);
  if (!params)
    return std::unexpected(AtnRefusal{});
  return one_step(row.command, std::move(*params));
}

} // namespace engine
