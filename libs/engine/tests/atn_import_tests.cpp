// Photoshop action steps becoming engine steps: events found by code, by string id and through
// the aliases, their settings read from the descriptor, and the steps that stay Photoshop steps.

#include "engine/atn_actions.hpp"

#include "actions_cmds/atn_events.hpp"
#include "actions_cmds/atn_fields.hpp"

#include "support/atn_bytes.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <bit>
#include <string>
#include <tuple>
#include <vector>

namespace {

using nlohmann::json;
using testing_support::AtnBytes;

// Descriptor items in the file's byte format, appended one after another.
struct AtnItemBytes {
  // Holds the items alone, without a count in front; whoever embeds them writes `count` first.
  AtnBytes out;
  // A descriptor states its number of items before the first one, so the number is kept while
  // items are appended. It counts the items of this level, not those nested inside an object.
  std::uint32_t count = 0;

  // Starts an item and is the one place that raises `count`, so an item method calls it exactly
  // once. Further ids within an item go through `id`, which leaves the count alone.
  AtnItemBytes &key(std::string_view key) {
    ++count;
    return id(key);
  }
  // A four-character code (a zero length first) or a longer id with its length.
  AtnItemBytes &id(std::string_view id) {
    // "Rds " becomes a zero length and its four letters, "vibrance" its length 8 and eight
    // letters. The blank in a code matters: "Rds" has three letters and would be written in the
    // longer form.
    if (id.size() == 4)
      out.u32(0).raw(id);
    else
      out.byte_string(id);
    return *this;
  }
  // The unit is written raw with no length before it, so it must have exactly four characters,
  // like "#Pxl".
  AtnItemBytes &unit(std::string_view k, std::string_view unit, double value) {
    // `raw` returns the byte writer and not this builder, so the chain ends here and the number is
    // added by a call of its own.
    key(k).out.raw("UntF").raw(unit);
    return real(value);
  }
  // A number without a unit; conversions that ask for pixels or percent can tell it from a `unit`
  // item.
  AtnItemBytes &doub(std::string_view k, double value) {
    key(k).out.raw("doub");
    return real(value);
  }
  AtnItemBytes &integer(std::string_view k, std::int32_t value) {
    // The cast keeps the bits of a negative number, so -7 is written as 0xFFFFFFF9 and must be
    // read back as signed.
    key(k).out.raw("long").u32(static_cast<std::uint32_t>(value));
    return *this;
  }
  AtnItemBytes &boolean(std::string_view k, bool value) {
    key(k).out.raw("bool").u8(value);
    return *this;
  }
  AtnItemBytes &enumerated(std::string_view k, std::string_view type, std::string_view value) {
    key(k).out.raw("enum");
    // Type and value both go through `id`, so either may be a four-letter code or a longer string
    // id such as "bicubicSharper".
    return id(type).id(value);
  }
  AtnItemBytes &text(std::string_view k, std::string_view value) {
    key(k).out.raw("TEXT").unicode(value);
    return *this;
  }
  // A reference of one name item of class "Actn".
  AtnItemBytes &named(std::string_view k, std::string_view name) {
    // After the "obj " tag come the number of reference items, the form of the item, an empty
    // class name, the class id and last the name itself. The reference methods below share this
    // layout and differ in the form and in what follows the class.
    key(k).out.raw("obj ").u32(1).raw("name").unicode("").u32(0).raw("Actn").unicode(name);
    return *this;
  }

  // A reference of one enumerated item: the target of class `class_id`, or another value.
  AtnItemBytes &target(std::string_view k, std::string_view class_id,
                       std::string_view value = "Trgt") {
    // Class and value are written as codes behind a zero length, so both need exactly four
    // characters.
    key(k).out.raw("obj ").u32(1).raw("Enmr").unicode("").u32(0).raw(class_id);
    // The default value "Trgt" means whatever is targeted at the time; "Prvs" or "Frwr" name a
    // neighbour instead.
    out.u32(0).raw("Ordn").u32(0).raw(value);
    return *this;
  }
  // A reference of one name item of class "Lyr ".
  AtnItemBytes &layer(std::string_view k, std::string_view name) {
    key(k).out.raw("obj ").u32(1).raw("name").unicode("").u32(0).raw("Lyr ").unicode(name);
    return *this;
  }
  // A list of name references of class "Lyr ", one per name.
  AtnItemBytes &layers(std::string_view k, std::initializer_list<std::string_view> names) {
    // The number of references is written ahead of them and may be zero, which gives a valid but
    // empty list.
    key(k).out.raw("VlLs").u32(static_cast<std::uint32_t>(names.size()));
    for (const std::string_view name : names)
      out.raw("obj ").u32(1).raw("name").unicode("").u32(0).raw("Lyr ").unicode(name);
    return *this;
  }
  // A reference of one offset item of class "Lyr ".
  AtnItemBytes &offset(std::string_view k, std::int32_t by) {
    // A signed distance in the stack: -1, written as 0xFFFFFFFF, is one layer down.
    key(k).out.raw("obj ").u32(1).raw("rele").unicode("").u32(0).raw("Lyr ");
    out.u32(static_cast<std::uint32_t>(by));
    return *this;
  }
  // A reference of one property item.
  AtnItemBytes &property(std::string_view k, std::string_view class_id, std::string_view key_id) {
    // Names a property of a class and not an object, as in "Bckg" of "Lyr " for the background
    // layer.
    key(k).out.raw("obj ").u32(1).raw("prop").unicode("").u32(0).raw(class_id);
    out.u32(0).raw(key_id);
    return *this;
  }
  // A class value.
  AtnItemBytes &class_value(std::string_view k, std::string_view class_id) {
    key(k).out.raw("type").unicode("").u32(0).raw(class_id);
    return *this;
  }
  // A reference of one class item (a tool, say).
  AtnItemBytes &class_item(std::string_view k, std::string_view class_id) {
    // Names a class alone, with no value after it, which is how a step selects a tool.
    key(k).out.raw("obj ").u32(1).raw("Clss").unicode("").u32(0).raw(class_id);
    return *this;
  }
  AtnItemBytes &object(std::string_view k, std::string_view class_id, const AtnItemBytes &inner) {
    // The inner count goes in front of the inner items, while `key` raised the outer count by one
    // for the object as a whole.
    key(k).out.raw("Objc").unicode("").u32(0).raw(class_id).u32(inner.count);
    // The inner bytes are complete items already and are copied as they are, so `inner` can be a
    // temporary.
    out.bytes.insert(out.bytes.end(), inner.out.bytes.begin(), inner.out.bytes.end());
    return *this;
  }

private:
  AtnItemBytes &real(double value) {
    // The double is written as its bit pattern, upper half first: 2.5 is 0x4004000000000000 and
    // goes out as 0x40040000 and then 0.
    const auto bits = std::bit_cast<std::uint64_t>(value);
    out.u32(static_cast<std::uint32_t>(bits >> 32)).u32(static_cast<std::uint32_t>(bits));
    return *this;
  }
};

// One action "A" of one step: the event as a code (four characters) or a string id, and the
// descriptor's items when given.
std::vector<std::uint8_t> one_step_file(std::string_view event, const AtnItemBytes *items,
                                        bool enabled = true, bool dialog = false) {
  // The enabled and dialog flags are single bytes that come before the event.
  AtnBytes file;
  file.set("Set", 1).action("A", 1).u8(0).u8(enabled).u8(dialog).u8(0);
  // The length alone decides the form: four letters are written as a code, anything else as a
  // string id. That is how "Mdn" reaches the converter as a string id although it resembles a
  // code.
  if (event.size() == 4)
    file.raw("long").raw(event);
  else
    file.raw("TEXT").byte_string(event);
  file.byte_string("Step");
  // A zero here says that the step has no descriptor, and the step ends with it. This differs from
  // a descriptor with no items, which is what an empty builder would give.
  if (!items)
    return file.u32(0).bytes;
  // All bits set announces a descriptor: an empty name, the class "null", the number of items and
  // then the items.
  file.u32(0xFFFFFFFF).unicode("").u32(0).raw("null").u32(items->count);
  file.bytes.insert(file.bytes.end(), items->out.bytes.begin(), items->out.bytes.end());
  return file.bytes;
}

// The function returns a value, so it can only use EXPECT; after a failed conversion it hands back
// an empty result. Callers therefore check the size or use `at` before they touch the first
// action. The error is read only when the check fails, since gtest evaluates the streamed part
// just then.
engine::AtnConversion converted_file(const std::vector<std::uint8_t> &bytes) {
  auto converted = engine::atn_to_actions(bytes);
  EXPECT_TRUE(converted) << converted.error();
  return converted ? std::move(*converted) : engine::AtnConversion{};
}

struct AtnImportCase {
  const char *what;
  std::string event;
  // No value means that the step has no descriptor at all, which must convert like an empty one.
  std::optional<AtnItemBytes> items;
  std::string command; // "actions.photoshopStep" when the step stays as it was
  json params;         // checked for converted steps only
};

// A row gives one file step and the engine step it must become. An event is converted when the
// engine can do what its settings ask for; if a setting that matters cannot be expressed, the
// whole step stays a Photoshop step, so that no playback does something else than was recorded.
TEST(AtnImport, EventsBecomeTheirEngineStepsWithTheirSettings) {
  // Pixels round to whole numbers, halves away from zero. The crop takes y from 10.5 as 11, but
  // its height from the unrounded edges: 30 - 10.5 = 19.5 gives 20. Points are kept as 2.5 with
  // their unit. Colour channels are rounded and clamped, so 255, -4 and 127.6 give #ff0080. A hue
  // of 480 degrees wraps to 120, and at half brightness its green is 127.5, hence #008000.
  const AtnImportCase cases[] = {
      {"a code",
       "GsnB",
       AtnItemBytes().unit("Rds ", "#Pxl", 2.5),
       "filter.blur.gaussianBlur",
       {{"radius", 2.5}}},
      {"no descriptor reads as an empty one", "GsnB", std::nullopt, "filter.blur.gaussianBlur",
       json::object()},
      {"an item of another kind leaves its parameter out", "median",
       AtnItemBytes().boolean("Rds ", true).doub("Rds ", 4), "filter.noise.median", json::object()},
      {"a string id matches a code without its blanks",
       "Mdn",
       AtnItemBytes().integer("Rds ", 3),
       "filter.noise.median",
       {{"radius", 3.0}}},
      {"a code alias",
       "BoxB",
       AtnItemBytes().doub("Rds ", 1),
       "filter.blur.boxBlur",
       {{"radius", 1.0}}},
      {"a string id", "boxblur", std::nullopt, "filter.blur.boxBlur", json::object()},
      {"ids compare with case", "boxBlur", std::nullopt, "actions.photoshopStep", {}},
      {"an event without a row", "Embs", std::nullopt, "actions.photoshopStep", {}},
      {"enumerated, boolean and integer values",
       "AdNs",
       AtnItemBytes()
           .enumerated("Dstr", "Dstr", "Gsn ")
           .unit("Nose", "#Prc", 12)
           .boolean("Mnch", true)
           .integer("FlRs", -7),
       "filter.noise.addNoise",
       {{"distribution", "gaussian"}, {"amount", 12.0}, {"monochromatic", true}, {"seed", -7.0}}},
      {"an enumerated value without a code",
       "AdNs",
       AtnItemBytes().enumerated("Dstr", "Dstr", "Xxxx"),
       "actions.photoshopStep",
       {}},
      {"a string-id key",
       "trim",
       AtnItemBytes()
           .enumerated("trimBasedOn", "trimBasedOn", "topLeftPixelColor")
           .boolean("Top ", false),
       "image.trim",
       {{"basedOn", "topLeft"}, {"top", false}}},
      {"an event without settings ignores its descriptor", "Dspc", AtnItemBytes().doub("Rds ", 9),
       "filter.noise.despeckle", json::object()},
      {"Stop",
       "Stop",
       AtnItemBytes().text("Msge", "Check the crop").boolean("Cntn", true),
       "actions.stopMessage",
       {{"message", "Check the crop"}, {"allowContinue", true}}},
      {"Stop without settings",
       "Stop",
       std::nullopt,
       "actions.stopMessage",
       {{"message", ""}, {"allowContinue", false}}},
      {"Play names its action",
       "Ply ",
       AtnItemBytes().named("null", "Frame"),
       "actions.play",
       {{"action", "Frame"}}},
      {"Play naming nothing",
       "Ply ",
       AtnItemBytes().text("null", "Frame"),
       "actions.photoshopStep",
       {}},
      {"an adjustment",
       "Thrs",
       AtnItemBytes().integer("Lvl ", 128),
       "image.adjustments.threshold",
       {{"level", 128.0}}},
      {"an adjustment of a string-id key",
       "Vbrn",
       AtnItemBytes().integer("vibrance", 20).integer("Strt", -5),
       "image.adjustments.vibrance",
       {{"vibrance", 20.0}, {"saturation", -5.0}}},
      {"an adjustment's default preset", "BrgC",
       AtnItemBytes().integer("Brgh", 9).enumerated("presetKind", "presetKindType",
                                                    "presetKindDefault"),
       "image.adjustments.brightnessContrast", json::object()},
      {"a custom preset reads the settings",
       "BrgC",
       AtnItemBytes()
           .enumerated("presetKind", "presetKindType", "presetKindCustom")
           .integer("Brgh", 9)
           .boolean("useLegacy", true),
       "image.adjustments.brightnessContrast",
       {{"brightness", 9.0}, {"legacy", true}}},
      {"Flip the canvas", "Flip", AtnItemBytes().enumerated("Axis", "Ornt", "Hrzn"),
       "image.imageRotation.flipCanvasHorizontal", json::object()},
      {"Flip the layer", "Flip",
       AtnItemBytes().target("null", "Lyr ").enumerated("Axis", "Ornt", "Vrtc"),
       "edit.transform.flipVertical", json::object()},
      {"Flip without an axis", "Flip", std::nullopt, "actions.photoshopStep", {}},
      {"Crop to a box",
       "Crop",
       AtnItemBytes()
           .object("To  ", "Rctn",
                   AtnItemBytes()
                       .unit("Top ", "#Pxl", 10.5)
                       .unit("Left", "#Pxl", 4)
                       .unit("Btom", "#Pxl", 30)
                       .unit("Rght", "#Pxl", 20.25))
           .unit("Angl", "#Ang", 1.5)
           .boolean("Dlt ", true),
       "image.crop",
       {{"x", 4.0},
        {"y", 11.0},
        {"width", 16.0},
        {"height", 20.0},
        {"angle", 1.5},
        {"deleteCroppedPixels", true}}},
      {"Crop to a box without its bottom",
       "Crop",
       AtnItemBytes().object("To  ", "Rctn",
                             AtnItemBytes().doub("Top ", 1).doub("Left", 1).doub("Rght", 2)),
       "actions.photoshopStep",
       {}},
      {"Rotate the canvas a quarter", "Rtte", AtnItemBytes().unit("Angl", "#Ang", 450),
       "image.imageRotation.90cw", json::object()},
      {"Rotate the layer back a quarter", "Rtte",
       AtnItemBytes().target("null", "Lyr ").unit("Angl", "#Ang", -90),
       "edit.transform.rotate90Ccw", json::object()},
      {"Rotate the canvas by any angle",
       "Rtte",
       AtnItemBytes().unit("Angl", "#Ang", -45.5).enumerated("Intr", "Intp", "Bcbc"),
       "image.rotation.arbitrary",
       {{"angle", 45.5}, {"direction", "ccw"}, {"interpolation", "bicubic"}}},
      {"Select a layer by name",
       "slct",
       AtnItemBytes()
           .layer("null", "Sky")
           .enumerated("selectionModifier", "selectionModifierType", "removeFromSelection")
           .boolean("MkVs", false),
       "layer.select",
       {{"layer", "Sky"}, {"mode", "remove"}}},
      {"Select the layer above, adding", "slct",
       AtnItemBytes()
           .target("null", "Lyr ", "Frwr")
           .enumerated("selectionModifier", "selectionModifierType", "addToSelection"),
       "layer.addAboveToSelection", json::object()},
      {"Select the mask channel",
       "slct",
       AtnItemBytes().target("null", "Chnl", "Msk "),
       "channel.target",
       {{"channel", "mask"}}},
      {"Select the previous history state", "slct", AtnItemBytes().target("null", "HstS", "Prvs"),
       "edit.undo", json::object()},
      {"Select the target layer",
       "slct",
       AtnItemBytes().target("null", "Lyr "),
       "actions.photoshopStep",
       {}},
      {"Hide a layer by name",
       "Hd  ",
       AtnItemBytes().layer("null", "Sky"),
       "layer.hideLayers",
       {{"layer", "Sky"}}},
      {"Show the target layer", "Shw ", AtnItemBytes().target("null", "Lyr "), "layer.showLayers",
       json::object()},
      {"Delete a layer",
       "Dlt ",
       AtnItemBytes().layer("null", "Sky"),
       "layer.delete",
       {{"layer", "Sky"}}},
      {"Delete the background",
       "Dlt ",
       AtnItemBytes().property("null", "Lyr ", "Bckg"),
       "layer.delete",
       {{"layer", "Background"}}},
      {"Delete the layer mask", "Dlt ", AtnItemBytes().target("null", "Chnl"),
       "layer.layerMask.delete", json::object()},
      {"Delete with nothing named", "Dlt ", std::nullopt, "edit.clear", json::object()},
      {"Clear Quick Mask",
       "clearEvent",
       AtnItemBytes().property("null", "Prpr", "QucM"),
       "select.editInQuickMaskMode",
       {{"on", false}}},
      {"Stamp Visible", "MrgV", AtnItemBytes().boolean("Dplc", true), "layer.stampVisible",
       json::object()},
      {"Align to the canvas",
       "Algn",
       AtnItemBytes().enumerated("Usng", "ADSt", "AdCV").boolean("alignToCanvas", true),
       "layer.align.verticalCenters",
       {{"to", "canvas"}}},
      {"Move a layer in pixels",
       "move",
       AtnItemBytes()
           .target("null", "Lyr ")
           .object("T   ", "Ofst",
                   AtnItemBytes().unit("Hrzn", "#Pxl", 2.5).unit("Vrtc", "#Pxl", -3)),
       "layer.translate",
       {{"dx", 3.0}, {"dy", -3.0}}},
      {"Move a layer in points",
       "move",
       AtnItemBytes()
           .layer("null", "Sky")
           .object("T   ", "Ofst",
                   AtnItemBytes().unit("Hrzn", "#Rlt", 2.5).unit("Vrtc", "#Rlt", 1)),
       "layer.translate",
       {{"layer", "Sky"}, {"dx", 2.5}, {"dy", 1.0}, {"units", "pt"}}},
      {"Move by mixed units",
       "move",
       AtnItemBytes()
           .target("null", "Lyr ")
           .object("T   ", "Ofst",
                   AtnItemBytes().unit("Hrzn", "#Rlt", 2.5).unit("Vrtc", "#Pxl", 1)),
       "actions.photoshopStep",
       {}},
      {"Move a layer down the stack", "move",
       AtnItemBytes().target("null", "Lyr ").offset("T   ", -1), "layer.arrange.sendBackward",
       json::object()},
      {"Duplicate a layer",
       "Dplc",
       AtnItemBytes().layer("null", "Sky").text("Nm  ", "Sky copy"),
       "layer.duplicate",
       {{"layer", "Sky"}, {"name", "Sky copy"}}},
      {"Duplicate a layer into another document",
       "Dplc",
       AtnItemBytes().target("null", "Lyr ").target("T   ", "Dcmn"),
       "actions.photoshopStep",
       {}},
      {"Duplicate the document",
       "Dplc",
       AtnItemBytes().target("null", "Dcmn", "Frst").boolean("Mrgd", true),
       "image.duplicate",
       {{"mergedOnly", true}}},
      {"Paste in place", "past", AtnItemBytes().boolean("inPlace", true),
       "edit.pasteSpecial.pasteInPlace", json::object()},
      {"Purge the clipboard", "Prge", AtnItemBytes().enumerated("null", "PrgI", "Clpb"),
       "edit.purge.clipboard", json::object()},
      {"Reset the colours", "Rset", AtnItemBytes().property("null", "Clr ", "Clrs"),
       "tools.defaultColors", json::object()},
      {"Close without saving", "Cls ", AtnItemBytes().enumerated("Svng", "YsN ", "N   "),
       "file.close", json::object()},
      {"Stroke with a colour and a blend mode",
       "Strk",
       AtnItemBytes()
           .integer("Wdth", 3)
           .enumerated("Lctn", "StrL", "Cntr")
           .enumerated("Md  ", "BlnM", "Mltp")
           .object("Clr ", "RGBC",
                   AtnItemBytes().doub("Rd  ", 255).doub("Grn ", -4).doub("Bl  ", 127.6))
           .boolean("PrsT", true),
       "edit.stroke",
       {{"width", 3.0},
        {"location", "center"},
        {"mode", "Multiply"},
        {"color", "#ff0080"},
        {"preserveTransparency", true}}},
      {"Stroke in an unknown blend mode",
       "Strk",
       AtnItemBytes().enumerated("Md  ", "BlnM", "Xxxx"),
       "actions.photoshopStep",
       {}},
      {"Stroke in a colour that does not convert",
       "Strk",
       AtnItemBytes().object("Clr ", "RGBC", AtnItemBytes().doub("Rd  ", 1)),
       "actions.photoshopStep",
       {}},
      {"Fill with a colour given by hue",
       "Fl  ",
       AtnItemBytes()
           .enumerated("Usng", "FlCn", "Clr ")
           .object("Clr ", "HSBC",
                   AtnItemBytes().unit("H   ", "#Ang", 480).doub("Strt", 100).doub("Brgh", 50))
           .unit("Opct", "#Prc", 50),
       "edit.fill",
       {{"contents", "color"}, {"color", "#008000"}, {"opacity", 50.0}}},
      {"Fill with grey in a blend mode",
       "Fl  ",
       AtnItemBytes().enumerated("Usng", "FlCn", "Gry ").enumerated("Md  ", "BlnM", "linearDodge"),
       "edit.fill",
       {{"contents", "gray"}, {"mode", "Linear Dodge (Add)"}}},
      {"Fill with a colour of a grey percentage",
       "Fl  ",
       AtnItemBytes()
           .enumerated("Usng", "FlCn", "Clr ")
           .object("Clr ", "Grsc", AtnItemBytes().doub("Gry ", 50)),
       "edit.fill",
       {{"contents", "color"}, {"color", "#808080"}}},
      {"Fill with a colour it does not give",
       "Fl  ",
       AtnItemBytes().enumerated("Usng", "FlCn", "Clr "),
       "actions.photoshopStep",
       {}},
      {"Fill without contents",
       "Fl  ",
       AtnItemBytes().unit("Opct", "#Prc", 50),
       "actions.photoshopStep",
       {}},
      {"Paint Bucket",
       "Fl  ",
       AtnItemBytes()
           .object("From", "Pnt ",
                   AtnItemBytes().unit("Hrzn", "#Pxl", 10.4).unit("Vrtc", "#Pxl", 3.5))
           .enumerated("Usng", "FlCn", "Pttn")
           .integer("Tlrn", 32)
           .boolean("Cntg", true),
       "paint.bucket",
       {{"x", 10.0},
        {"y", 4.0},
        {"contents", "pattern"},
        {"tolerance", 32.0},
        {"contiguous", true}}},
      {"Paint Bucket from a point in percent",
       "Fl  ",
       AtnItemBytes().object("From", "Pnt ",
                             AtnItemBytes().unit("Hrzn", "#Prc", 10).unit("Vrtc", "#Pxl", 3)),
       "actions.photoshopStep",
       {}},
      {"If with both branches",
       "conditional",
       AtnItemBytes()
           .enumerated("null", "Cndt", "Lyrs")
           .named("then", "Frame")
           .text("else", "not a reference"),
       "actions.conditional",
       {{"if", "hasLayers"}, {"then", "Frame"}, {"else", nullptr}}},
      {"If of an unknown condition",
       "conditional",
       AtnItemBytes().enumerated("null", "Cndt", "isRound"),
       "actions.photoshopStep",
       {}},
      {"Image Size in pixels",
       "ImgS",
       AtnItemBytes()
           .unit("Wdth", "#Pxl", 800.5)
           .unit("Rslt", "#Rsl", 300)
           .enumerated("Intr", "Intp", "bicubicSharper"),
       "image.imageSize",
       {{"width", 801.0}, {"resolution", 300.0}, {"resample", "bicubicSharper"}}},
      {"Image Size by a percentage",
       "ImgS",
       AtnItemBytes().unit("Wdth", "#Prc", 50).unit("Hght", "#Prc", 50),
       "image.imageSize",
       {{"percent", 50.0}}},
      {"Image Size by two percentages",
       "ImgS",
       AtnItemBytes().unit("Wdth", "#Prc", 50).unit("Hght", "#Prc", 60),
       "actions.photoshopStep",
       {}},
      {"Image Size of the resolution alone",
       "ImgS",
       AtnItemBytes().doub("Rslt", 72),
       "image.imageSize",
       {{"resolution", 72.0}, {"resample", "none"}}},
      {"Image Size with nothing to do",
       "ImgS",
       AtnItemBytes().boolean("CnsP", true),
       "actions.photoshopStep",
       {}},
      {"Canvas Size",
       "CnvS",
       AtnItemBytes()
           .unit("Wdth", "#Pxl", 100)
           .boolean("Rltv", true)
           .enumerated("Vrtc", "VrtL", "Bttm")
           .enumerated("canvasExtensionColorType", "canvasExtensionColorType", "Wht "),
       "image.canvasSize",
       {{"width", 100.0}, {"relative", true}, {"anchor", "bottom"}, {"extensionColor", "white"}}},
      {"Canvas Size in a colour of its own",
       "CnvS",
       AtnItemBytes()
           .enumerated("Hrzn", "HrzL", "Left")
           .enumerated("canvasExtensionColorType", "canvasExtensionColorType", "Othr")
           .object("canvasExtensionColor", "RGBC",
                   AtnItemBytes().doub("Rd  ", 0).doub("Grn ", 0).doub("Bl  ", 255)),
       "image.canvasSize",
       {{"anchor", "left"}, {"extensionColor", "#0000ff"}}},
      {"Canvas Size in percent",
       "CnvS",
       AtnItemBytes().unit("Wdth", "#Prc", 10),
       "actions.photoshopStep",
       {}},
      {"Convert to a bit depth", "CnvM", AtnItemBytes().integer("Dpth", 16), "image.mode.bits16",
       json::object()},
      {"Convert to a bit depth there is none of",
       "CnvM",
       AtnItemBytes().doub("Dpth", 12),
       "actions.photoshopStep",
       {}},
      {"Convert to a mode named by value", "CnvM",
       AtnItemBytes().enumerated("T   ", "ClrS", "Grys"), "image.mode.grayscale", json::object()},
      {"Convert to a mode named by class", "CnvM", AtnItemBytes().class_value("T   ", "LbCM"),
       "image.mode.lab", json::object()},
      {"Convert to a mode with a ratio",
       "CnvM",
       AtnItemBytes().object("T   ", "Grys", AtnItemBytes().doub("Rt  ", 0.5)),
       "actions.photoshopStep",
       {}},
      {"a layer turns by quarters only",
       "Rtte",
       AtnItemBytes().target("null", "Lyr ").doub("Angl", 30),
       "actions.photoshopStep",
       {}},
  };
  // Rows do not depend on one another, as each builds its own file; the trace names the row when a
  // check fails.
  for (const AtnImportCase &c : cases) {
    SCOPED_TRACE(c.what);
    // The pointer refers to the items in the table row, and null asks for a step without a
    // descriptor.
    const auto converted = converted_file(one_step_file(c.event, c.items ? &*c.items : nullptr));
    // The sizes are asserted because the lines below index the first action and its first step.
    ASSERT_EQ(converted.actions.size(), 1u);
    ASSERT_EQ(converted.actions[0].steps.size(), 1u);
    const engine::ActionStep &step = converted.actions[0].steps[0];
    // One event can lead to different commands. "Flip" turns the canvas unless its reference names
    // a layer, and "Rtte" picks a command by angle: 450 degrees is one full turn and 90, so it
    // becomes the clockwise quarter, while -45.5 becomes the arbitrary rotation of 45.5
    // counterclockwise.
    EXPECT_EQ(step.id, c.command);
    const bool kept = c.command == "actions.photoshopStep";
    // A kept step is also listed in `unsupported`, so the importer can report it; a converted one
    // must not appear there.
    EXPECT_EQ(converted.unsupported.size(), kept ? 1u : 0u);
    if (kept) {
      // The event is stored the way the file gave it, code blanks and letter case included, so the
      // step can still name it when it is played.
      EXPECT_EQ(step.params.json()["event"], c.event);
      EXPECT_EQ(converted.unsupported[0].event, c.event);
    } else {
      // The whole object is compared, so a setting too many fails as much as one missing. In the
      // median row the first "Rds " is a boolean; the radius is left out, and the second "Rds " of
      // the right kind is not used in its place.
      EXPECT_EQ(step.params.json(), c.params);
    }
    // The builder switches steps on by default, and no row here holds a step that the converter
    // switches off by itself.
    EXPECT_TRUE(converted.actions[0].disabled.empty());
  }
}

// Choosing a tool or the target channel changes nothing in the document. A kept Photoshop step
// fails when played and would end the action there, so such steps come in disabled and playback
// can pass them. Steps that would have changed something stay enabled, and the play stops at them
// visibly.
TEST(AtnImport, StepsWithoutADocumentEffectLoadSwitchedOff) {
  // The last value tells whether the step must arrive switched off.
  const std::tuple<const char *, AtnItemBytes, bool> cases[] = {
      {"slct", AtnItemBytes().class_item("null", "PbTl"), true},      // a tool
      {"slct", AtnItemBytes().class_item("null", "Lyr "), false},     // a class of another kind
      {"slct", AtnItemBytes().target("null", "Chnl"), true},          // the target channel
      {"slct", AtnItemBytes().target("null", "Chnl", "Blck"), false}, // a channel of its own
      {"Prge", AtnItemBytes().enumerated("null", "PrgI", "Ptrn"), true},
      {"Rset", AtnItemBytes().property("null", "Clr ", "FrgC"), true},
  };
  for (const auto &[event, items, off] : cases) {
    const auto converted = converted_file(one_step_file(event, &items));
    // `at` throws on an empty list of actions, so a failed conversion ends the test instead of
    // reading past the end.
    ASSERT_EQ(converted.actions.at(0).steps.size(), 1u);
    EXPECT_EQ(converted.actions[0].steps[0].id, "actions.photoshopStep");
    // Disabled steps are held as a set of indices; with one step in the action, its size says
    // whether that step is off.
    EXPECT_EQ(converted.actions[0].disabled.size(), off ? 1u : 0u);
  }
}

// Engine commands here hide one layer at a time, so a list of two names needs two steps. Flags are
// stored by step index, and the indices have to follow the engine's steps and not those of the
// file.
TEST(AtnImport, OneStepOfTheFileCanBecomeSeveral) {
  const AtnItemBytes items = AtnItemBytes().layers("null", {"Sky", "Sea"});
  // The last two arguments switch the file step off and its dialog on.
  const auto converted = converted_file(one_step_file("Hd  ", &items, false, true));
  const engine::Action &action = converted.actions.at(0);
  ASSERT_EQ(action.steps.size(), 2u);
  EXPECT_EQ(action.steps[1].id, "layer.hideLayers");
  EXPECT_EQ(action.steps[1].params.json(), (json{{"layer", "Sea"}}));
  // Each step made from it keeps the file step's flags.
  EXPECT_EQ(action.disabled, (std::set<std::uint64_t>{0, 1}));
  EXPECT_EQ(action.dialogs, (std::set<std::uint64_t>{0, 1}));
  // Closing with "Ys  " means saving first, so the save has to come before the close; the table
  // above has "N   ", which closes alone.
  const AtnItemBytes saving = AtnItemBytes().enumerated("Svng", "YsN ", "Ys  ");
  const auto closed = converted_file(one_step_file("Cls ", &saving));
  ASSERT_EQ(closed.actions.at(0).steps.size(), 2u);
  EXPECT_EQ(closed.actions[0].steps[0].id, "file.save");
  EXPECT_EQ(closed.actions[0].steps[1].id, "file.close");
  // The bitmap conversion carries a resolution, which takes a step of its own before the mode
  // change: 300 goes to the first step, and the method "PtnD" becomes "pattern" in the second.
  const AtnItemBytes bitmap = AtnItemBytes().object(
      "T   ", "BtmM", AtnItemBytes().enumerated("Mthd", "Mthd", "PtnD").unit("Rslt", "#Rsl", 300));
  const auto to_bitmap = converted_file(one_step_file("CnvM", &bitmap));
  ASSERT_EQ(to_bitmap.actions.at(0).steps.size(), 2u);
  // The print size is kept, so the new resolution changes the number of pixels and needs a
  // resampling method.
  EXPECT_EQ(to_bitmap.actions[0].steps[0].params.json(),
            (json{{"resolution", 300.0}, {"resample", "bicubic"}, {"keepPrintSize", true}}));
  EXPECT_EQ(to_bitmap.actions[0].steps[1].params.json(), (json{{"method", "pattern"}}));
  // A list without names would give no steps at all and the file step would vanish silently; it is
  // kept as a Photoshop step instead.
  const AtnItemBytes empty = AtnItemBytes().layers("null", {});
  EXPECT_EQ(converted_file(one_step_file("Hd  ", &empty)).actions.at(0).steps.at(0).id,
            "actions.photoshopStep");
}

// One event that converts and one that does not: the disabled and dialog flags must survive on
// both paths.
TEST(AtnImport, TheFileFlagsFollowConvertedAndKeptSteps) {
  for (const char *event : {"FltI", "Embs"}) {
    const auto converted = converted_file(one_step_file(event, nullptr, false, true));
    ASSERT_EQ(converted.actions.at(0).steps.size(), 1u);
    EXPECT_EQ(converted.actions[0].disabled, (std::set<std::uint64_t>{0})) << event;
    EXPECT_EQ(converted.actions[0].dialogs, (std::set<std::uint64_t>{0})) << event;
  }
}

// Tests the lookups directly, without a file around them, for values that the byte builder above
// has no method for.
TEST(AtnFields, KeyTextAndNumbers) {
  // Only blanks at the end are padding and get dropped. A leading blank belongs to the key, and a
  // key of nothing but blanks becomes empty.
  EXPECT_EQ(engine::atn_key_text("Rd  "), "Rd");
  EXPECT_EQ(engine::atn_key_text(" Rd"), " Rd");
  EXPECT_EQ(engine::atn_key_text("    "), "");
  // The second argument says that the event came as a code. "Fltn" is found through the aliases
  // and leads to the row whose string id is "flattenImage".
  EXPECT_EQ(engine::find_atn_event("Fltn", true)->string_id, "flattenImage");
  EXPECT_EQ(engine::find_atn_event("Fltn", false), nullptr); // aliases are codes only
  EXPECT_EQ(engine::find_atn_event("BlnW", true), nullptr);  // its row is not converted yet

  // Items are a plain list of keys and values, so they can be put together by hand.
  engine::AtnItems items;
  // A "comp" value arrives as eight raw bytes, highest first; these spell 3, and `atn_number` has
  // to read them as the number 3.0.
  items.emplace_back(psd::text_key("Rds "), psd::DescriptorValue(psd::RawValue{
                                                {'c', 'o', 'm', 'p'}, {0, 0, 0, 0, 0, 0, 0, 3}}));
  // JSON has no way to write an infinite number, so it must read as no value and not end up in a
  // step's parameters.
  items.emplace_back(psd::text_key("Amnt"),
                     psd::DescriptorValue(std::numeric_limits<double>::infinity()));
  EXPECT_EQ(engine::atn_number(items, "Rds "), 3.0); // a 4-byte text key matches too
  EXPECT_EQ(engine::atn_number(items, "Amnt"), std::nullopt);
  // Item keys are matched with their blanks, so "Rds" does not find "Rds "; event lookup is more
  // lenient and finds "Mdn" for a code that has one.
  EXPECT_EQ(engine::atn_number(items, "Rds"), std::nullopt);
}

} // namespace
