/*
 * Turns a Photoshop action event into engine steps by way of static tables. find_atn_event picks
 * the row for an event's text, and atn_import_event then takes that row and the step's descriptor
 * down one of three paths: the row's own converter, a step without parameters for an adjustment on
 * its default preset, or a table-driven read of the row's fields. The tables build on each other,
 * value codes inside fields and fields inside rows, so each must be defined before its user. They
 * are constant with static storage, so a returned row pointer stays valid for the whole run.
 */
#include "actions_cmds/atn_events.hpp"

#include "actions_cmds/atn_event_steps.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace engine {
namespace {

using nlohmann::json;
using Kind = AtnFieldKind;

// Value codes are compared with trailing white space removed on both sides, so "Gsn " here also
// matches a stored "Gsn". A stored value that is not listed makes atn_read_fields refuse the whole
// event, so removing an entry turns steps that convert into refused ones.
constexpr AtnCode kNoiseDistributions[] = {{"Unfr", "uniform"}, {"Gsn ", "gaussian"}};
// Each quality is listed under two codes, so either spelling converts: "SBQH" and "Hgh " both give
// "high".
constexpr AtnCode kSmartBlurQualities[] = {{"SBQL", "low"},  {"SBQM", "medium"}, {"SBQH", "high"},
                                           {"Hgh ", "high"}, {"Mdm ", "medium"}, {"Low ", "low"}};
constexpr AtnCode kSmartBlurModes[] = {
    {"SBMN", "normal"}, {"SBME", "edgeOnly"}, {"SBMO", "overlayEdge"}};
constexpr AtnCode kRadialBlurMethods[] = {{"Spn ", "spin"}, {"Zm  ", "zoom"}};
constexpr AtnCode kRadialBlurQualities[] = {{"Drft", "draft"}, {"Gd  ", "good"}, {"Bst ", "best"}};
constexpr AtnCode kOffsetAreas[] = {{"Wrp ", "wrap"}, {"Rpt ", "repeat"}, {"Bckg", "transparent"}};
// The missing fourth character makes no difference to the match: a stored "Sml " is trimmed to
// "Sml" and gives "small".
constexpr AtnCode kRippleSizes[] = {{"Sml", "small"}, {"Mdm", "medium"}, {"Lrg", "large"}};
// Four-character codes and string ids can share a table because the lookup compares only their
// text.
constexpr AtnCode kTrimBases[] = {{"Trns", "transparent"},
                                  {"topLeftPixelColor", "topLeft"},
                                  {"bottomRightPixelColor", "bottomRight"}};

// Unlike value codes, field keys are matched byte for byte, so the blank in "Rds " is needed:
// "Rds" would not find an item stored as "Rds ". A field with no kind is read as a number. Several
// filters and the feather and smooth commands share this table, so a change here reaches all of
// them.
constexpr AtnField kRadius[] = {{"Rds ", "radius"}};
constexpr AtnField kRadiusThreshold[] = {{"Rds ", "radius"}, {"Thsh", "threshold"}};
constexpr AtnField kUnsharpMask[] = {{"Amnt", "amount"}, {"Rds ", "radius"}, {"Thsh", "threshold"}};
// For example, "Dstr" holding "Gsn ", "Nose" holding 12.5 and "Mnch" holding true, with no "FlRs",
// give distribution "gaussian", amount 12.5 and monochromatic true. The seed is then left out
// rather than set to zero.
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
// A side that the descriptor does not mention is left out of the parameters, not written as false.
constexpr AtnField kTrim[] = {{"trimBasedOn", "basedOn", Kind::Enumerated, kTrimBases},
                              {"Top ", "top", Kind::Boolean},
                              {"Btom", "bottom", Kind::Boolean},
                              {"Left", "left", Kind::Boolean},
                              {"Rght", "right", Kind::Boolean}};
constexpr AtnField kDefringe[] = {{"Wdth", "width"}};
constexpr AtnField kSelectionBy[] = {{"By  ", "radius"}};
// The parameter name follows the command and not the key: "Wdth" becomes radius here but width in
// kDefringe and kStroke.
constexpr AtnField kBorder[] = {{"Wdth", "radius"}};
constexpr AtnField kTolerance[] = {{"Tlrn", "tolerance"}};
constexpr AtnCode kStrokeLocations[] = {
    {"Insd", "inside"}, {"Cntr", "center"}, {"OtsF", "outside"}};
// An unknown location or blend mode, or a colour that cannot be read, refuses the whole stroke,
// while a missing item only drops its parameter. The opacity number is passed on as stored,
// without scaling.
constexpr AtnField kStroke[] = {{"Wdth", "width"},
                                {"Lctn", "location", Kind::Enumerated, kStrokeLocations},
                                {"Opct", "opacity"},
                                {"Md  ", "mode", Kind::BlendMode},
                                {"Clr ", "color", Kind::Color},
                                {"PrsT", "preserveTransparency", Kind::Boolean}};
// "useLegacy" is not four bytes long, so it matches only an item stored under a string id, never
// one stored under a four-character code.
constexpr AtnField kBrightnessContrast[] = {
    {"Brgh", "brightness"}, {"Cntr", "contrast"}, {"useLegacy", "legacy", Kind::Boolean}};
constexpr AtnField kThreshold[] = {{"Lvl ", "level"}};
constexpr AtnField kPosterize[] = {{"Lvls", "levels"}};
constexpr AtnField kVibrance[] = {{"vibrance", "vibrance"}, {"Strt", "saturation"}};
constexpr AtnField kExposure[] = {
    {"Exps", "exposure"}, {"Ofst", "offset"}, {"gammaCorrection", "gamma"}};

// Rows are positional: after the command come the fields, the converter and the adjustment flag,
// so an adjustment row must spell out nullptr to reach its flag. A row with neither fields nor
// converter, such as "copy", reads nothing from the descriptor and gives its command with empty
// parameters. A row with an empty command must have a converter, or its step would name no
// command. A new row placed below one with the same code or id is never reached by that text.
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
    {"ImgS", "imageSize", "Image Size", "", {}, atn_import_image_size},
    {"CnvS", "canvasSize", "Canvas Size", "", {}, atn_import_canvas_size},
    {"Rtte", "rotateEventEnum", "Rotate", "", {}, atn_import_rotate},
    {"Flip", "flip", "Flip", "", {}, atn_import_flip},
    {"Crop", "crop", "Crop", "image.crop", {}, atn_import_crop},
    {"", "trim", "Trim", "image.trim", kTrim},
    {"RvlA", "revealAll", "Reveal All", "image.revealAll"},
    {"CnvM", "convertMode", "Convert Mode", "", {}, atn_import_convert_mode},
    {"Dplc", "duplicate", "Duplicate", "", {}, atn_import_duplicate},
    {"slct", "select", "Select", "", {}, atn_import_select},
    {"Dlt ", "delete", "Delete", "", {}, atn_import_delete},
    {"", "clearEvent", "Clear", "", {}, atn_import_clear},
    {"", "newPlacedLayer", "Convert to Smart Object", "layer.smartObjects.convertToSmartObject"},
    {"", "placedLayerEditContents", "Edit Contents", "layer.smartObjects.editContents"},
    {"", "updatePlacedLayer", "Update Smart Objects", "layer.smartObjects.updateModifiedContent"},
    {"Hd  ", "hide", "Hide", "layer.hideLayers", {}, atn_import_hide},
    {"Shw ", "show", "Show", "layer.showLayers", {}, atn_import_show},
    {"move", "move", "Move", "", {}, atn_import_move},
    {"FltI", "flattenImage", "Flatten Image", "layer.flattenImage"},
    {"MrgV", "mergeVisible", "Merge Visible", "", {}, atn_import_merge_visible},
    {"Mrg2", "mergeLayersNew", "Merge Layers", "layer.mergeLayers"},
    {"CpTL", "copyToLayer", "Layer Via Copy", "layer.new.layerViaCopy"},
    {"CtTL", "cutToLayer", "Layer Via Cut", "layer.new.layerViaCut"},
    {"", "rasterizeLayer", "Rasterize", "layer.rasterize.layer"},
    {"", "selectAllLayers", "Select All Layers", "select.allLayers"},
    {"", "selectNoLayers", "Deselect Layers", "select.deselectLayers"},
    {"Dfrg", "defringe", "Defringe", "layer.matting.defringe", kDefringe},
    {"Algn", "align", "Align", "", {}, atn_import_align},
    {"Invs", "inverse", "Inverse", "select.inverse"},
    {"Fthr", "feather", "Feather", "select.modify.feather", kRadius},
    {"Expn", "expand", "Expand", "select.modify.expand", kSelectionBy},
    {"Cntc", "contract", "Contract", "select.modify.contract", kSelectionBy},
    {"Smth", "smoothness", "Smooth", "select.modify.smooth", kRadius},
    {"Brdr", "border", "Border", "select.modify.border", kBorder},
    {"Grow", "grow", "Grow", "select.grow", kTolerance},
    {"Smlr", "similar", "Similar", "select.similar", kTolerance},
    {"Fl  ", "fill", "Fill", "", {}, atn_import_fill},
    {"Strk", "stroke", "Stroke", "edit.stroke", kStroke},
    {"copy", "copyEvent", "Copy", "edit.copy"},
    {"CpyM", "copyMerged", "Copy Merged", "edit.copyMerged"},
    {"cut ", "cut", "Cut", "edit.cut"},
    {"past", "paste", "Paste", "", {}, atn_import_paste},
    {"Prge", "purge", "Purge", "", {}, atn_import_purge},
    {"Rset", "reset", "Reset", "", {}, atn_import_reset},
    {"Exch", "exchange", "Exchange", "tools.swapColors"},
    {"Cls ", "close", "Close", "", {}, atn_import_close},
    {"", "conditional", "If", "actions.conditional", {}, atn_import_conditional},
    {"save", "save", "Save", "file.save"},
    {"Rvrt", "revert", "Revert", "file.revert"},
    {"Ply ", "play", "Play", "actions.play", {}, atn_import_play},
    {"Stop", "stop", "Stop", "actions.stopMessage", {}, atn_import_stop},
};

// Codes of events that reach their row only under its string id.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kAliases{{
    {"BoxB", "boxblur"},
    {"SrfB", "surfaceBlur"},
    {"Fltn", "flattenImage"},
    {"BlnW", "blackAndWhite"},
}};

// Compares the event with both names of each row, without knowing which form it was given. So
// "copy" finds the Copy row through its code, although that row's string id is "copyEvent".
const AtnEventSpec *row_for(std::string_view event) {
  const std::string event_code = atn_key_text(event);
  for (const AtnEventSpec &row : kEvents) {
    const std::string code = atn_key_text(row.code);
    // Rows known only by their id have an empty code. Without the emptiness check, an event of
    // nothing but blanks would trim to empty text and match the first such row. The string id is
    // compared with the untrimmed event, so it has to match exactly.
    if ((!code.empty() && code == event_code) || row.string_id == event)
      return &row;
  }
  return nullptr;
}

// An adjustment saved with Photoshop's default preset carries no settings of its own.
bool default_preset(const psd::Descriptor &descriptor) {
  for (const auto &[key, value] : descriptor.items) {
    // The key counts only when stored as a string id; a four-character key is passed over before
    // its text is compared.
    if (key.four_char || key.text != "presetKind")
      continue;
    const auto *kind = std::get_if<psd::Enumerated>(&value);
    // The first "presetKind" item decides. If it is not an enumerated value the answer is false,
    // and the adjustment's fields are read as usual.
    return kind && atn_key_text(kind->value) == "presetKindDefault";
  }
  return false;
}

} // namespace

// The command text is copied into the step, so the view has to live only as long as the call. The
// result is always the success side of AtnImport, holding exactly one step; refusals are made by
// the callers.
AtnImport atn_one_step(std::string_view command, nlohmann::json params) {
  return std::vector<ActionStep>{{std::string(command), doc::JsonValue(std::move(params))}};
}

const AtnEventSpec *find_atn_event(std::string_view event, bool code) {
  if (const AtnEventSpec *row = row_for(event))
    return row;
  // The aliases stand for four-character codes, so a string id that happens to have the same text
  // must not reach them.
  if (!code)
    return nullptr;
  // An alias leads to a string id that is looked up in the table again. "SrfB" matches no row's
  // code, but its alias gives "surfaceBlur", which finds the Surface Blur row.
  for (const auto &[alias, id] : kAliases)
    if (alias == event)
      return row_for(id);
  return nullptr;
}

AtnImport atn_import_event(const AtnEventSpec &row, const psd::Descriptor &descriptor) {
  // A converter takes over completely: the row's command, fields and adjustment flag are not
  // consulted here, even where the row names a command, as the Crop row does.
  if (row.import_steps)
    return row.import_steps(descriptor);
  // This has to come before the field read, so that any values stored beside a default preset are
  // not passed on as if they were chosen settings.
  if (row.adjustment && default_preset(descriptor))
    return atn_one_step(row.command, json::object());
  // With an empty field list this gives an empty object, which is how rows without parameters
  // succeed whatever their descriptor holds.
  auto params = atn_read_fields(descriptor.items, row.fields);
  // No parameters at all means that some value was present but could not be translated. The
  // refusal leaves load_disabled false.
  if (!params)
    return std::unexpected(AtnRefusal{});
  return atn_one_step(row.command, std::move(*params));
}

} // namespace engine
