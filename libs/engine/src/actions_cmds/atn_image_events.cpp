// The image and edit events of an action file: Image Size, Canvas Size, Convert Mode, Flip, Crop,
// Rotate, Fill (and Paint Bucket), Paste, Purge, Reset and Close.

#include "actions_cmds/atn_event_steps.hpp"

#include "actions_cmds/atn_fields.hpp"
#include "actions_cmds/atn_reference.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <span>
#include <utility>

namespace engine {
namespace {

using nlohmann::json;
using Kind = AtnFieldKind;

// Whether the step works on the target layer rather than on the canvas.
bool targets_layer(const psd::Descriptor &descriptor) {
  // Only the first item of the reference counts, and its class must be exactly "Lyr". A step with
  // no readable "null" item is therefore taken as one for the whole canvas. Flip and Rotate use
  // this to choose between the edit.transform and the image.imageRotation commands.
  const auto target = atn_first_reference_item(atn_find_item(descriptor.items, "null"));
  return target && target->class_id == "Lyr";
}

double rounded(double value) { return std::round(value); } // halves away from zero

constexpr AtnCode kRotationInterpolations[] = {
    {"Bcbc", "bicubic"}, {"Blnr", "bilinear"}, {"Nrst", "nearest"}};
constexpr AtnField kRotationInterpolation[] = {
    {"Intr", "interpolation", Kind::Enumerated, kRotationInterpolations}};

// The tolerance is for angles stored as floating point: 89.9999995 counts as 90, while 90.001 does
// not and goes on as a free rotation.
bool near(double value, double wanted) { return std::abs(value - wanted) <= 1e-6; }

constexpr AtnCode kFillContents[] = {{"FrgC", "foreground"}, {"BckC", "background"},
                                     {"Wht ", "white"},      {"Blck", "black"},
                                     {"Gry ", "gray"},       {"Clr ", "color"},
                                     {"HstS", "history"},    {"contentAware", "contentAware"}};
// Each row pairs an item key with the parameter it fills. The "color" contents only names the kind
// of fill, so atn_import_fill has to add the colour value itself after these fields are read.
constexpr AtnField kFill[] = {{"Usng", "contents", Kind::Enumerated, kFillContents},
                              {"Opct", "opacity"},
                              {"Md  ", "mode", Kind::BlendMode},
                              {"PrsT", "preserveTransparency", Kind::Boolean}};
constexpr AtnField kBucket[] = {{"Tlrn", "tolerance"},
                                {"Cntg", "contiguous", Kind::Boolean},
                                {"AntA", "antiAlias", Kind::Boolean},
                                {"Mrgd", "sampleAllLayers", Kind::Boolean},
                                {"Opct", "opacity"}};

constexpr AtnCode kPurgeTargets[] = {
    {"Al", "all"}, {"Clpb", "clipboard"}, {"Hsty", "histories"}, {"Undo", "undo"}};

// The colour a fill takes from "Clr "; none when it is missing or does not convert.
std::optional<std::string> fill_color(const psd::Descriptor &descriptor) {
  // Two layers of optional collapse into one here, so a caller cannot tell an absent colour from
  // one that did not convert, and refuses the step for both.
  const auto color = atn_color_item(descriptor.items, "Clr ");
  return color ? *color : std::nullopt;
}

// Paint Bucket: a fill from a point of the image.
AtnImport import_bucket(const psd::Descriptor &descriptor, const psd::Descriptor &point) {
  const psd::DescriptorValue *across = atn_find_item(point.items, "Hrzn");
  const psd::DescriptorValue *down = atn_find_item(point.items, "Vrtc");
  const auto *x = across ? std::get_if<psd::UnitFloat>(across) : nullptr;
  const auto *y = down ? std::get_if<psd::UnitFloat>(down) : nullptr;
  // A coordinate counts only if it is present, finite and in pixels. The null check comes first
  // because x and y are null when the item is missing or of another type. A point given in percent
  // fails, since there is no image size at hand to convert it with.
  const auto pixels = [](const psd::UnitFloat *at) {
    return at && std::isfinite(at->value) && std::string_view(at->unit.data(), 4) == "#Pxl";
  };
  if (!pixels(x) || !pixels(y))
    return std::unexpected(AtnRefusal{});
  json params{{"x", std::round(x->value)}, {"y", std::round(y->value)}};
  const psd::DescriptorValue *source = atn_find_item(descriptor.items, "Usng");
  if (const auto *from = source ? std::get_if<psd::Enumerated>(source) : nullptr) {
    // The text is compared as "Clr", without the padding space, while the colour item itself is
    // looked up under the four-character key "Clr ".
    const std::string contents = atn_key_text(from->value);
    if (contents == "Clr") {
      const auto color = fill_color(descriptor);
      if (!color)
        return std::unexpected(AtnRefusal{});
      params["color"] = *color;
    } else if (contents == "Pttn") {
      params["contents"] = "pattern";
    } else if (contents != "FrgC") {
      // Foreground, like a missing or non-enumerated "Usng", passes with no "contents" parameter
      // and leaves the choice to the command. Other sources, such as white or history, are refused
      // here although the plain fill table lists them.
      return std::unexpected(AtnRefusal{});
    }
  }
  params.update(*atn_read_fields(descriptor.items, kBucket));
  return atn_one_step("paint.bucket", std::move(params));
}

constexpr AtnCode kInterpolations[] = {{"Bcbc", "bicubic"},
                                       {"Blnr", "bilinear"},
                                       {"Nrst", "nearest"},
                                       {"bicubicSharper", "bicubicSharper"},
                                       {"bicubicSmoother", "bicubicSmoother"},
                                       {"bicubicAutomatic", "bicubicAutomatic"},
                                       {"automaticInterpolation", "automatic"},
                                       {"preserveDetailsUpscale", "preserveDetails"},
                                       {"deepUpscale", "preserveDetails"}};

// Null covers both an absent item and one of another type. Callers that accept absence must test
// for the item first, as the Image Size and Canvas Size loops do.
const psd::UnitFloat *unit_float(const psd::Descriptor &descriptor, std::string_view key) {
  const psd::DescriptorValue *value = atn_find_item(descriptor.items, key);
  return value ? std::get_if<psd::UnitFloat>(value) : nullptr;
}

std::string_view unit_of(const psd::UnitFloat &value) {
  return {value.unit.data(), value.unit.size()};
}

// The sides of an Image Size step: pixels, or one percentage for both; false when they do not
// convert.
bool read_image_sides(const psd::Descriptor &descriptor, json &params) {
  // Remembers the percentage seen first so that the second side can be checked against it. The
  // command gets a single "percent": 50 and 50 gives 50, while 50 and 75 cannot be expressed and
  // returns false.
  std::optional<double> percent;
  for (const auto &[key, param] : {std::pair{"Wdth", "width"}, std::pair{"Hght", "height"}}) {
    if (!atn_find_item(descriptor.items, key))
      continue;
    const psd::UnitFloat *side = unit_float(descriptor, key);
    if (side && unit_of(*side) == "#Pxl") {
      params[param] = std::round(side->value);
    } else if (side && unit_of(*side) == "#Prc") {
      if (percent && std::abs(*percent - side->value) > 1e-9)
        return false;
      percent = side->value;
    } else {
      return false;
    }
  }
  if (percent)
    params["percent"] = *percent;
  return true;
}

// The anchor of a Canvas Size step from its row and column; none for a value off the grid.
std::optional<std::string> canvas_anchor(const psd::Descriptor &descriptor) {
  // A missing or non-enumerated position falls back to "Cntr", so a step that names neither gets
  // the "center" anchor. A value that is enumerated but unknown is kept as it is and fails the
  // lookup below.
  const auto position = [&](std::string_view key) {
    const psd::DescriptorValue *value = atn_find_item(descriptor.items, key);
    const auto *enumerated = value ? std::get_if<psd::Enumerated>(value) : nullptr;
    return enumerated ? atn_key_text(enumerated->value) : std::string("Cntr");
  };
  const std::string row = position("Vrtc");
  const std::string column = position("Hrzn");
  constexpr std::string_view rows[] = {"Top", "Cntr", "Bttm"};
  constexpr std::string_view columns[] = {"Left", "Cntr", "Rght"};
  constexpr std::string_view anchors[3][3] = {{"topLeft", "top", "topRight"},
                                              {"left", "center", "right"},
                                              {"bottomLeft", "bottom", "bottomRight"}};
  // A search with no match ends at index 3, one past the three entries, so the check for 3 must
  // come before anchors is indexed. For example, "Bttm" and "Left" give r = 2 and c = 0, which is
  // "bottomLeft".
  const auto r = std::find(std::begin(rows), std::end(rows), row) - std::begin(rows);
  const auto c = std::find(std::begin(columns), std::end(columns), column) - std::begin(columns);
  if (r == 3 || c == 3)
    return std::nullopt;
  return std::string(anchors[r][c]);
}

constexpr AtnCode kCanvasColors[] = {{"Bckg", "background"},
                                     {"Frgd", "foreground"},
                                     {"Wht ", "white"},
                                     {"Blck", "black"},
                                     {"Trns", "transparent"}};

constexpr AtnCode kColorModes[] = {{"RGBM", "rgb"},
                                   {"Grys", "grayscale"},
                                   {"CMYM", "cmyk"},
                                   {"LbCM", "lab"},
                                   {"Mltc", "multichannel"}};
constexpr AtnCode kBitmapMethods[] = {
    {"Thrh", "threshold"}, {"PtnD", "pattern"}, {"DfnD", "diffusion"}};

// Bitmap mode: its method, and first an Image Size when the conversion sets a resolution.
AtnImport bitmap_mode(const psd::Descriptor *options) {
  // No options means the step gave only the mode, for example as an enumerated value, and the
  // command then gets no parameters. With options a method is always sent, "diffusion" when "Mthd"
  // is missing.
  if (!options)
    return atn_one_step("image.mode.bitmap", json::object());
  std::string_view method = "diffusion";
  const psd::DescriptorValue *item = atn_find_item(options->items, "Mthd");
  if (const auto *enumerated = item ? std::get_if<psd::Enumerated>(item) : nullptr) {
    const auto name = atn_code_name(kBitmapMethods, enumerated->value);
    if (!name)
      return std::unexpected(AtnRefusal{});
    method = *name;
  }
  std::vector<ActionStep> steps;
  // The resize goes first because bicubic resampling blends pixel values, and a bitmap has only
  // black and white to blend.
  if (const auto resolution = atn_number(options->items, "Rslt"))
    steps.push_back({"image.imageSize", doc::JsonValue(json{{"resolution", *resolution},
                                                            {"resample", "bicubic"},
                                                            {"keepPrintSize", true}})});
  steps.push_back({"image.mode.bitmap", doc::JsonValue(json{{"method", std::string(method)}})});
  return steps;
}

} // namespace

// Convert Mode: a bit depth, or a colour mode (Bitmap with its method).
AtnImport atn_import_convert_mode(const psd::Descriptor &descriptor) {
  if (descriptor.items.empty())
    return std::unexpected(AtnRefusal{});
  // A depth decides the step alone: when "Dpth" is present as a number, the mode in "T   " is not
  // looked at, even if the depth is refused.
  if (const auto depth = atn_number(descriptor.items, "Dpth")) {
    // The fraction is dropped before comparing, so 16.9 selects image.mode.bits16, while 12
    // matches none of the three depths and is refused.
    const double bits = std::trunc(*depth);
    for (const double wanted : {8.0, 16.0, 32.0})
      if (bits == wanted)
        return atn_one_step(fmt::format("image.mode.bits{}", static_cast<int>(wanted)),
                            json::object());
    return std::unexpected(AtnRefusal{});
  }
  const psd::DescriptorValue *target = atn_find_item(descriptor.items, "T   ");
  const auto *nested = target ? std::get_if<psd::NestedDescriptor>(target) : nullptr;
  const psd::Descriptor *options = nested && nested->value ? nested->value.get() : nullptr;
  // The mode may be stored in three ways: a class value, an enumerated value, or the class id of a
  // nested descriptor that also holds options. The class reading yields nothing for the other two
  // forms, which then replace it.
  std::optional<std::string> mode = atn_class_value(target);
  if (const auto *enumerated = target ? std::get_if<psd::Enumerated>(target) : nullptr)
    mode = atn_key_text(enumerated->value);
  else if (options)
    mode = atn_key_text(std::string_view(options->class_id.data(), options->class_id.size()));
  if (!mode)
    return std::unexpected(AtnRefusal{});
  // Tested before the table lookup, since "BtmM" is not in kColorModes and would be refused there.
  if (*mode == "BtmM")
    return bitmap_mode(options);
  // The ratio is accepted only at 1, within 1e-9, because the resulting step has no parameter to
  // carry another one. A missing ratio is accepted too.
  const auto ratio = options ? atn_number(options->items, "Rt  ") : std::nullopt;
  const auto word = atn_code_name(kColorModes, *mode);
  if ((ratio && std::abs(*ratio - 1.0) > 1e-9) || !word)
    return std::unexpected(AtnRefusal{});
  return atn_one_step(std::string("image.mode.") + std::string(*word), json::object());
}

// Image Size: pixels or a percentage, the resolution and the resampling.
AtnImport atn_import_image_size(const psd::Descriptor &descriptor) {
  json params = json::object();
  if (!read_image_sides(descriptor, params))
    return std::unexpected(AtnRefusal{});
  if (const auto resolution = atn_number(descriptor.items, "Rslt"))
    params["resolution"] = *resolution;
  // True when the step sets the resolution and no side, which decides what the method means. A
  // resolution of 300 alone gives "resample" as "none"; the same step with a bicubic "Intr" gives
  // "resample" as "bicubic" and also "keepPrintSize".
  const bool resolution_only = params.contains("resolution") && !params.contains("width") &&
                               !params.contains("height") && !params.contains("percent");
  const psd::DescriptorValue *method = atn_find_item(descriptor.items, "Intr");
  if (const auto *enumerated = method ? std::get_if<psd::Enumerated>(method) : nullptr) {
    const auto name = atn_code_name(kInterpolations, enumerated->value);
    if (!name)
      return std::unexpected(AtnRefusal{});
    params["resample"] = std::string(*name);
    if (resolution_only)
      params["keepPrintSize"] = true;
  } else if (resolution_only) {
    params["resample"] = "none"; // the resolution changes, the pixels do not
  }
  if (params.empty())
    return std::unexpected(AtnRefusal{});
  return atn_one_step("image.imageSize", std::move(params));
}

// Canvas Size: the sides in pixels, the anchor and the colour of the new canvas.
AtnImport atn_import_canvas_size(const psd::Descriptor &descriptor) {
  json params = json::object();
  for (const auto &[key, param] : {std::pair{"Wdth", "width"}, std::pair{"Hght", "height"}}) {
    if (!atn_find_item(descriptor.items, key))
      continue;
    const psd::UnitFloat *side = unit_float(descriptor, key);
    if (!side || unit_of(*side) != "#Pxl")
      return std::unexpected(AtnRefusal{});
    params[param] = std::round(side->value);
  }
  const psd::DescriptorValue *relative = atn_find_item(descriptor.items, "Rltv");
  if (const bool *flag = relative ? std::get_if<bool>(relative) : nullptr)
    params["relative"] = *flag;
  const auto anchor = canvas_anchor(descriptor);
  if (!anchor)
    return std::unexpected(AtnRefusal{});
  params["anchor"] = *anchor;
  const psd::DescriptorValue *type = atn_find_item(descriptor.items, "canvasExtensionColorType");
  if (const auto *kind = type ? std::get_if<psd::Enumerated>(type) : nullptr) {
    // A named colour wins, and a "canvasExtensionColor" beside it is ignored. Only an unknown kind
    // falls back to that item, and the step is refused when it holds no convertible colour.
    if (const auto name = atn_code_name(kCanvasColors, kind->value)) {
      params["extensionColor"] = std::string(*name);
    } else {
      const auto color = atn_color_item(descriptor.items, "canvasExtensionColor");
      if (!color || !*color)
        return std::unexpected(AtnRefusal{});
      params["extensionColor"] = **color;
    }
  }
  return atn_one_step("image.canvasSize", std::move(params));
}

AtnImport atn_import_flip(const psd::Descriptor &descriptor) {
  const psd::DescriptorValue *axis = atn_find_item(descriptor.items, "Axis");
  const auto *enumerated = axis ? std::get_if<psd::Enumerated>(axis) : nullptr;
  if (!enumerated)
    return std::unexpected(AtnRefusal{});
  const bool horizontal = atn_key_text(enumerated->value) == "Hrzn";
  if (targets_layer(descriptor))
    return atn_one_step(horizontal ? "edit.transform.flipHorizontal"
                                   : "edit.transform.flipVertical",
                        json::object());
  return atn_one_step(horizontal ? "image.imageRotation.flipCanvasHorizontal"
                                 : "image.imageRotation.flipCanvasVertical",
                      json::object());
}

AtnImport atn_import_crop(const psd::Descriptor &descriptor) {
  json params = json::object();
  const psd::DescriptorValue *to = atn_find_item(descriptor.items, "To  ");
  // The box is optional: without it the crop gets no rectangle parameters. Once it is present all
  // four edges are needed, as a width or height cannot be computed from a partial box.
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
    // The size is rounded from the unrounded edges. Left 10.4 and right 20.6 give x 10 and width
    // 10, where rounding each edge first would have given a width of 11.
    params["width"] = rounded(*right - *left);
    params["height"] = rounded(*bottom - *top);
  }
  if (const auto angle = atn_number(descriptor.items, "Angl"))
    params["angle"] = *angle;
  const psd::DescriptorValue *remove = atn_find_item(descriptor.items, "Dlt ");
  if (const bool *flag = remove ? std::get_if<bool>(remove) : nullptr)
    params["deleteCroppedPixels"] = *flag;
  return atn_one_step("image.crop", std::move(params));
}

AtnImport atn_import_rotate(const psd::Descriptor &descriptor) {
  const auto angle = atn_number(descriptor.items, "Angl");
  if (!angle)
    return std::unexpected(AtnRefusal{});
  // Brings the angle into the range 0 to 360 so that equal turns compare equal. std::fmod keeps
  // the sign, hence the added full turn: -90 becomes 270 and takes the counterclockwise command,
  // and 450 becomes 90.
  double e = std::fmod(*angle, 360.0);
  if (e < 0)
    e += 360.0;
  const bool layer = targets_layer(descriptor);
  if (near(e, 90))
    return atn_one_step(layer ? "edit.transform.rotate90Cw" : "image.imageRotation.90cw",
                        json::object());
  if (near(e, 270))
    return atn_one_step(layer ? "edit.transform.rotate90Ccw" : "image.imageRotation.90ccw",
                        json::object());
  if (near(e, 180))
    return atn_one_step(layer ? "edit.transform.rotate180" : "image.imageRotation.180",
                        json::object());
  // Only quarter and half turns have a layer command here; another angle for a layer is refused
  // rather than rotating the whole canvas.
  if (layer)
    return std::unexpected(AtnRefusal{});
  // An interpolation that does not read is dropped, not refused, and the rotation goes on without
  // it.
  json params = atn_read_fields(descriptor.items, kRotationInterpolation).value_or(json::object());
  // The parameters come from the stored angle, not the normalised one, so -30 is sent as 30 with
  // "ccw" instead of 330 with "cw".
  params["angle"] = std::abs(*angle);
  params["direction"] = *angle < 0 ? "ccw" : "cw";
  return atn_one_step("image.rotation.arbitrary", std::move(params));
}

AtnImport atn_import_paste(const psd::Descriptor &descriptor) {
  const psd::DescriptorValue *in_place = atn_find_item(descriptor.items, "inPlace");
  const bool *flag = in_place ? std::get_if<bool>(in_place) : nullptr;
  return atn_one_step(flag && *flag ? "edit.pasteSpecial.pasteInPlace" : "edit.paste",
                      json::object());
}

// Purge and Reset of anything the engine does not hold load switched off: they change no
// document.
AtnImport atn_import_purge(const psd::Descriptor &descriptor) {
  // An absent item, an item of another type and an unknown code all end in the same refusal, whose
  // true flag marks a step that loads switched off.
  const psd::DescriptorValue *item = atn_find_item(descriptor.items, "null");
  const auto *target = item ? std::get_if<psd::Enumerated>(item) : nullptr;
  const auto name = target ? atn_code_name(kPurgeTargets, target->value) : std::nullopt;
  if (!name)
    return std::unexpected(AtnRefusal{true});
  return atn_one_step(std::string("edit.purge.") + std::string(*name), json::object());
}

AtnImport atn_import_reset(const psd::Descriptor &descriptor) {
  const auto target = atn_first_reference_item(atn_find_item(descriptor.items, "null"));
  // The form is tested along with the value because value may hold a property key, an enumerated
  // code or a name, depending on the form.
  if (!target || target->form != "prop" || target->value != "Clrs")
    return std::unexpected(AtnRefusal{true});
  return atn_one_step("tools.defaultColors", json::object());
}

// Close, saving first when the step says so.
AtnImport atn_import_close(const psd::Descriptor &descriptor) {
  const psd::DescriptorValue *saving = atn_find_item(descriptor.items, "Svng");
  const auto *answer = saving ? std::get_if<psd::Enumerated>(saving) : nullptr;
  std::vector<ActionStep> steps;
  // The order of the steps matters: saving has to come before the document is closed. Another
  // answer, or none, closes without a save step.
  if (answer && atn_key_text(answer->value) == "Ys")
    steps.push_back({"file.save", doc::JsonValue(json::object())});
  steps.push_back({"file.close", doc::JsonValue(json::object())});
  return steps;
}

// Fill: the selection (or layer) with a colour, or a Paint Bucket when it starts from a point.
AtnImport atn_import_fill(const psd::Descriptor &descriptor) {
  const psd::DescriptorValue *from = atn_find_item(descriptor.items, "From");
  // The start point decides the route: with one, the whole step goes to import_bucket and kFill is
  // not read. Without one, or with an empty nested value, this is an ordinary fill.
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
  return atn_one_step("edit.fill", std::move(*params));
}

} // namespace engine
