/*
 * Pins the contents of the finished command catalogue: how many entries it has, how they split
 * into families, where they sit and what chosen entries say. Rules for the whole table loop over
 * all_commands(), while expected values for single entries are looked up with find_command(),
 * either directly or from two parameter tables. Each test stands alone, and the engine one of them
 * builds has no document. The counts, family sizes and positions hang together, so adding a
 * command means changing several tests at once.
 */
#include "engine/catalogue.hpp"
#include "engine/engine.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using engine::all_commands;
using engine::CommandSpec;
using engine::find_command;

// The text lacks its outer braces, because the expected signatures below add them. As a raw string
// it holds plain quotes, and a closing parenthesis directly before a quote would end it early.
const std::string shared_path_text =
    R"("path":"work"|saved path name|{…path}? (the active path: becomes the vector mask; else the selection is the layer mask, or white with no selection))";

// The totals are exact: a new command raises 918, and also 786 if it changes the document and 104
// if it has a shortcut. FamiliesHaveTheirSizes needs the same step.
TEST(Catalogue, HoldsEveryCommandOnceWithTheFixedCounts) {
  const auto commands = all_commands();
  ASSERT_EQ(commands.size(), 918u);
  std::set<std::string> ids;
  std::set<std::string> shortcuts;
  std::size_t changing = 0, with_shortcut = 0;
  for (const CommandSpec &spec : commands) {
    EXPECT_TRUE(ids.insert(spec.id).second) << "repeated id " << spec.id;
    // The limit is met exactly by layer.smartObjects.stackMode.standardDeviation: with the dots,
    // its segments take 6 + 13 + 10 + 17 = 46 characters.
    EXPECT_LE(spec.id.size(), 46u) << spec.id;
    EXPECT_TRUE(spec.signature.starts_with("{")) << spec.id;
    EXPECT_LE(spec.menu_path.size(), 3u) << spec.id;
    changing += spec.changes_document;
    if (spec.shortcut) {
      ++with_shortcut;
      // Compares text, not keys: "Alt+Cmd+X" and "Cmd+Alt+X" would pass as two shortcuts.
      // ShortcutsFollowTheModifierOrder rules that out by fixing the order of the modifiers.
      EXPECT_TRUE(shortcuts.insert(*spec.shortcut).second) << "shared shortcut " << *spec.shortcut;
    }
  }
  EXPECT_EQ(changing, 786u);
  EXPECT_EQ(with_shortcut, 104u);
  // Menu paths, bare "{}" signatures and "…" titles are counted over the built rows, beside the
  // list of placeholder rows (catalogue_contents_tests.cpp).
}

TEST(Catalogue, FamiliesHaveTheirSizes) {
  std::map<std::string, int> families;
  // The family is the text before the first dot, taken whole, so layerComp ids do not count under
  // layer, and channel.target.slot3 counts under channel however many segments follow.
  for (const CommandSpec &spec : all_commands())
    ++families[spec.id.substr(0, spec.id.find('.'))];
  // Maps are equal only with the same names and the same sizes, so a new, missing or renamed
  // family fails as well as a changed size. The 36 sizes add up to 918, the total checked in the
  // test above.
  const std::map<std::string, int> expected{
      {"layer", 215},   {"filter", 124},   {"edit", 79},          {"image", 66},
      {"type", 66},     {"file", 58},      {"select", 35},        {"view", 31},
      {"paint", 26},    {"channel", 22},   {"path", 21},          {"actions", 18},
      {"brush", 15},    {"layerComp", 13}, {"gradient", 12},      {"swatches", 12},
      {"document", 11}, {"pattern", 10},   {"tools", 9},          {"shape", 9},
      {"history", 9},   {"count", 7},      {"slice", 7},          {"timeline", 7},
      {"style", 5},     {"tool", 5},       {"cloneSource", 5},    {"plugin", 5},
      {"notes", 4},     {"prefs", 3},      {"measurementLog", 3}, {"jobs", 2},
      {"session", 1},   {"command", 1},    {"color", 1},          {"variables", 1}};
  EXPECT_EQ(families, expected);
}

TEST(Catalogue, PositionsInCatalogueOrder) {
  const auto commands = all_commands();
  // Positions count from 1, and the list itself need not be sorted. The pairs mark edges: 52 and
  // 53 put an adjustment's layer entry right before its image entry, and 83 and 84 show where
  // layer styles take over. Inserting a command shifts those after it, so the later numbers here
  // shift too.
  const std::pair<std::size_t, const char *> positions[] = {
      {1, "file.new"},
      {51, "document.pixel"},
      {52, "layer.newAdjustmentLayer.brightnessContrast"},
      {53, "image.adjustments.brightnessContrast"},
      {83, "image.adjustments.colorLookup"},
      {84, "layer.layerStyle.dropShadow"},
      {98, "layer.list"},
      {269, "path.moveAnchors"},
      {274, "path.deleteAnchor"},
      {275, "select.quick"},
      {41, "image.adjustments.desaturate"},
      {918, "actions.setColor"},
  };
  // Position 1 reads index 0 and position 918 reads index 917, so the table must hold at least 918
  // entries for the last lookup to be in range.
  for (const auto &[position, id] : positions)
    EXPECT_EQ(commands[position - 1].id, id) << "position " << position;
}

struct SpotCheck {
  const char *id;
  const char *title;
  std::vector<std::string> menu;
  const char *shortcut; // null: none
  bool changes_document;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SpotCheck. Failures then name the command id instead of dumping the struct as raw bytes.
void PrintTo(const SpotCheck &c, std::ostream *os) { *os << c.id; }

class CatalogueSpotCheck : public testing::TestWithParam<SpotCheck> {};

TEST_P(CatalogueSpotCheck, EntryHasItsFields) {
  const SpotCheck &c = GetParam();
  const CommandSpec *spec = find_command(c.id);
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(spec->title, c.title);
  EXPECT_EQ(spec->menu_path, c.menu);
  // Null is handled apart, since a std::string cannot be made from a null pointer. An entry
  // without a shortcut must hold nullopt; an empty string would fail.
  if (c.shortcut)
    EXPECT_EQ(spec->shortcut, std::optional<std::string>(c.shortcut));
  else
    EXPECT_EQ(spec->shortcut, std::nullopt);
  EXPECT_EQ(spec->changes_document, c.changes_document);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, CatalogueSpotCheck,
    testing::Values(
        SpotCheck{"file.new", "New…", {"File"}, "Cmd+N", true},
        SpotCheck{"edit.undo", "Undo", {"Edit"}, "Cmd+Z", true},
        SpotCheck{"history.undo", "Undo", {}, nullptr, false},
        SpotCheck{"edit.redo", "Redo", {"Edit"}, "Cmd+Shift+Z", true},
        SpotCheck{"history.redo", "Redo", {}, nullptr, false},
        SpotCheck{"layer.list", "List Layers", {}, nullptr, false},
        SpotCheck{"filter.blur.gaussianBlur", "Gaussian Blur…", {"Filter", "Blur"}, nullptr, true},
        SpotCheck{"layer.smartObjects.stackMode.standardDeviation",
                  "Standard Deviation",
                  {"Layer", "Smart Objects", "Stack Mode"},
                  nullptr,
                  true},
        SpotCheck{"jobs.cancel", "Cancel Background Job", {}, nullptr, false},
        SpotCheck{"layer.toggleMaskOverlay", "Toggle Layer Mask Overlay", {}, "\\", false},
        SpotCheck{"channel.target.layerMask", "Target Layer Mask", {}, "Cmd+\\", true},
        SpotCheck{"image.adjustments.levels", "Levels…", {"Image", "Adjustments"}, "Cmd+L", true},
        SpotCheck{"layer.newAdjustmentLayer.levels",
                  "Levels…",
                  {"Layer", "New Adjustment Layer"},
                  nullptr,
                  true},
        SpotCheck{"image.adjustments.blackWhite",
                  "Black & White…",
                  {"Image", "Adjustments"},
                  "Cmd+Alt+Shift+B",
                  true},
        SpotCheck{"image.adjustments.invert", "Invert", {"Image", "Adjustments"}, "Cmd+I", true},
        SpotCheck{"image.adjustments.desaturate",
                  "Desaturate",
                  {"Image", "Adjustments"},
                  "Cmd+Shift+U",
                  true},
        SpotCheck{
            "image.adjustments.colorLookup.list", "List Color Lookup Looks", {}, nullptr, false},
        SpotCheck{"edit.colorSettings", "Color Settings…", {"Edit"}, "Cmd+Shift+K", true},
        SpotCheck{"view.proofColors", "Proof Colors", {"View"}, "Cmd+Y", false},
        SpotCheck{"edit.pasteSpecial.pasteInto",
                  "Paste Into",
                  {"Edit", "Paste Special"},
                  "Cmd+Alt+Shift+V",
                  true},
        SpotCheck{"layer.toggleLockTransparency", "Lock Transparent Pixels", {}, "/", true},
        SpotCheck{"file.export.layerCompsToFiles",
                  "Layer Comps to Files…",
                  {"File", "Export"},
                  nullptr,
                  true},
        SpotCheck{"image.mode.bits32", "32 Bits/Channel", {"Image", "Mode"}, nullptr, true},
        SpotCheck{"file.printOneCopy", "Print One Copy", {"File"}, "Cmd+Alt+Shift+P", true},
        SpotCheck{"edit.transform.rotate90Ccw",
                  "Rotate 90° Counter Clockwise",
                  {"Edit", "Transform"},
                  nullptr,
                  true},
        SpotCheck{"tools.decreaseBrushSize", "Decrease Brush Size", {}, "[", true},
        SpotCheck{"path.moveHandle", "Drag Direction Point", {}, nullptr, true},
        SpotCheck{"actions.setColor", "Set Action Color", {}, nullptr, false}));

// Entries whose texts and checks come from their families: the title, the menu path, the start
// of the signature and what the check answers without a document.
struct FamilyEntry {
  const char *id;
  const char *title;
  std::vector<std::string> menu;
  // Only a prefix is compared, so the rest of a signature can change without touching the row. The
  // row for layer.smartObjects.warp gives just "{" and leaves the rest open.
  const char *signature_start;
  // Matched word for word, and the wording differs by entry: "no document open" for select.all,
  // "no document" for layer.stampDown, and "select two or more layers" for layer.arrange.reverse,
  // whose check names the selection even with nothing open.
  const char *without_document; // "available" when the check passes
};

void PrintTo(const FamilyEntry &c, std::ostream *os) { *os << c.id; }

class CatalogueFamilyEntry : public testing::TestWithParam<FamilyEntry> {};

TEST_P(CatalogueFamilyEntry, HasItsFamilysTextsAndCheck) {
  const FamilyEntry &c = GetParam();
  const CommandSpec *spec = find_command(c.id);
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(spec->title, c.title);
  EXPECT_EQ(spec->menu_path, c.menu);
  EXPECT_TRUE(spec->signature.starts_with(c.signature_start)) << spec->signature;
  const engine::Engine engine = engine::engine_new(engine::command_catalogue());
  const engine::CheckResult answer = spec->check ? spec->check(engine) : engine::CheckResult{};
  // A pass becomes the word "available" so that one string comparison covers both results; error()
  // is read only when the check failed. The row for plugin.install is the one that expects a pass.
  EXPECT_EQ(answer ? std::string("available") : answer.error(), c.without_document);
}

INSTANTIATE_TEST_SUITE_P(
    Families, CatalogueFamilyEntry,
    testing::Values(
        FamilyEntry{"select.all", "All", {"Select"}, "{}", "no document open"},
        FamilyEntry{"select.deselect", "Deselect", {"Select"}, "{}", "no document open"},
        FamilyEntry{"layer.arrange.reverse",
                    "Reverse",
                    {"Layer", "Arrange"},
                    "{}",
                    "select two or more layers"},
        FamilyEntry{
            "layer.mergeDown", "Merge Down", {"Layer"}, R"({"layer":id?})", "no document open"},
        FamilyEntry{"layer.stampDown", "Stamp Down", {}, "{} → {layer}", "no document"},
        FamilyEntry{"filter.distort.wave",
                    "Wave…",
                    {"Filter", "Distort"},
                    R"({"generators":1..999=5,)",
                    "no document open"},
        FamilyEntry{
            "filter.gallery.coloredPencil",
            "Colored Pencil",
            {},
            R"({"pencilWidth":1..24=4,"strokePressure":0..15=8,"paperBrightness":0..50=25})",
            "no document open"},
        FamilyEntry{"type.create",
                    "New Type Layer",
                    {"Layer", "New"},
                    R"({"x":px,"y":px)",
                    "no document open"},
        FamilyEntry{"type.convertToPointText",
                    "Convert to Point Text",
                    {"Type"},
                    R"({"layer":id?})",
                    "no document open"},
        FamilyEntry{"type.rasterize",
                    "Rasterize Type",
                    {"Layer", "Rasterize"},
                    R"({"layer":id?})",
                    "no document open"},
        FamilyEntry{"layer.smartObjects.convertToLayers",
                    "Convert to Layers",
                    {"Layer", "Smart Objects"},
                    R"({"layer":id?} (contents unpacked)",
                    "no document open"},
        FamilyEntry{
            "layer.smartObjects.warp", "Warp", {"Layer", "Smart Objects"}, "{", "no document"},
        FamilyEntry{"layer.layerStyle.dropShadow",
                    "Drop Shadow…",
                    {"Layer", "Layer Style"},
                    R"({"color":"#rrggbb","opacity":0..100=75,)",
                    "no document open"},
        FamilyEntry{"path.stroke",
                    "Stroke Path",
                    {},
                    R"({"name":str|"work"|"layer"="work",)",
                    "no document open"},
        FamilyEntry{
            "timeline.delete", "Delete Timeline", {}, "{} → {timeline:null}", "no document"},
        FamilyEntry{"count.setGroup",
                    "Count Group Options",
                    {},
                    R"({"group":index=active,)",
                    "no document open"},
        FamilyEntry{"plugin.install",
                    "Install Plug-in…",
                    {"Filter", "Plug-ins"},
                    R"({"path":text,"data":json,"replace":bool=true})",
                    "available"},
        FamilyEntry{"view.thirtyTwoBitPreviewOptions",
                    "32-bit Preview Options…",
                    {"View"},
                    R"({"method":"exposureGamma|highlightCompression")",
                    "no document open"},
        FamilyEntry{"channel.mergeSpot",
                    "Merge Spot Channel",
                    {},
                    R"({"channel":index|name?)",
                    "no document open"},
        FamilyEntry{"layer.new.artboardFromGroup",
                    "Artboard from Group…",
                    {"Layer", "New"},
                    R"({"layer":id? (a top-level group; default active))",
                    "no document open"}));

// Signature texts are read by the parameter check, so they hold plain quotes, never escaped ones.
TEST(Catalogue, SignaturesHoldPlainQuotes) {
  // The literal is two characters, a backslash and a quote. It catches an escape written inside a
  // raw string, where the backslash would stay in the text.
  for (const CommandSpec &spec : all_commands())
    EXPECT_EQ(spec.signature.find("\\\""), std::string::npos) << spec.id;
}

TEST(Catalogue, GeneratedSignatures) {
  const CommandSpec *levels = find_command("image.adjustments.levels");
  const CommandSpec *levels_layer = find_command("layer.newAdjustmentLayer.levels");
  ASSERT_TRUE(levels && levels_layer);
  EXPECT_TRUE(levels->signature.starts_with(R"({"inBlack":0..253=0,)"));
  // The layer form is the image form's text with the mask path group added. Invert has no keys of
  // its own, so its result starts "{} + {". Building on levels->signature means a change to the
  // later keys of Levels needs no change here.
  EXPECT_EQ(levels_layer->signature, levels->signature + " + {" + shared_path_text + "}");
  EXPECT_EQ(find_command("layer.newAdjustmentLayer.invert")->signature,
            "{} + {" + shared_path_text + "}");
  EXPECT_EQ(find_command("image.adjustments.invert")->signature, "{}");

  const CommandSpec *handle = find_command("path.moveHandle");
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(handle->menu_path.empty());
  EXPECT_TRUE(handle->signature.starts_with(
      R"({"name":str|"work"|"layer"="work","layer":id? (with "layer": a shape layer's path or a vector mask),"subpath":i,"knot":j,"handle":"in|out","to":[x,y],"independent":bool=false)"));
  EXPECT_TRUE(handle->signature.ends_with("} → {name,path}"));
}

TEST(Catalogue, ComposedSignaturesShareTheirPieces) {
  // This piece must read the same in four swatch commands. The delete signature goes on with a
  // semicolon and a note, the other three with a comma, which is why the separator is not part of
  // it.
  const std::string swatch =
      R"("swatch":name (or "index":n across all groups),"group":name? (narrows the name lookup))";
  EXPECT_EQ(find_command("swatches.delete")->signature,
            "{" + swatch + R"(; "swatch" may be a list of names} → {deleted:[names]})");
  for (const char *id : {"swatches.rename", "swatches.move", "swatches.use"})
    EXPECT_TRUE(find_command(id)->signature.starts_with("{" + swatch + ",")) << id;

  const std::string stops =
      R"("stops":[[t 0..1,"#rrggbb"|"foreground"|"background"],…],"transparency":[[t,opacity 0..100],…]?)";
  EXPECT_EQ(find_command("gradient.presets.new")->signature,
            R"({"name":str="Custom","group":name?=first,)" + stops +
                " (default: the current gradient)}");
  for (const char *id : {"gradient.presets.select", "gradient.presets.apply"})
    EXPECT_NE(find_command(id)->signature.find(stops), std::string::npos) << id;

  // A reference to the text in the catalogue's own entry, not a copy. The check covers its end,
  // where the shape of a path is spelled out after the closing brace of the parameters.
  const std::string &path_set = find_command("path.set")->signature;
  EXPECT_TRUE(path_set.ends_with(
      R"(instead of replacing)}. path: {"subpaths":[{"closed":bool=true,"op":"combine|subtract|intersect|exclude","knots":[[x,y] | {"anchor":[x,y],"in":[x,y],"out":[x,y],"smooth":bool}]}],"fillRule":"nonzero|evenodd","inverted":bool})"));
  EXPECT_NE(find_command("type.setStyle")->signature.find(R"("size":0.1..=1296 pt)"),
            std::string::npos);
}

TEST(Catalogue, LookupIsExact) {
  // Near misses that a looser lookup would accept: the empty id, a family name alone, other letter
  // case, a trailing space and a trailing dot.
  for (const char *absent : {"", "file", "File.new", "file.new ", "file.new.", "FILE.NEW"})
    EXPECT_EQ(find_command(absent), nullptr) << '"' << absent << '"';
  // Compares addresses, so find_command must return the stored entry itself. Two entries with the
  // same id would fail too, as one lookup cannot give both addresses.
  for (const CommandSpec &spec : all_commands())
    EXPECT_EQ(find_command(spec.id), &spec) << spec.id;
}

TEST(Catalogue, SameEntriesFromEveryThread) {
  const CommandSpec *here = find_command("layer.list");
  const CommandSpec *there = nullptr;
  // Joining before the comparison makes the thread's write to there visible here and keeps the
  // captured reference valid for as long as the thread runs.
  std::thread([&] { there = find_command("layer.list"); }).join();
  EXPECT_EQ(here, there);
  EXPECT_EQ(engine::command_catalogue().get(), engine::command_catalogue().get());
}

TEST(Catalogue, ShortcutsFollowTheModifierOrder) {
  for (const CommandSpec &spec : all_commands()) {
    if (!spec.shortcut)
      continue;
    const std::string &keys = *spec.shortcut;
    const auto cmd = keys.find("Cmd+"), alt = keys.find("Alt+"), shift = keys.find("Shift+");
    const auto in_order = [](std::size_t a, std::size_t b) {
      return a == std::string::npos || b == std::string::npos || a < b;
    };
    // All three pairs are needed. In "Shift+Cmd+Z" Alt is absent, so both pairs with Alt pass, and
    // only Cmd at 6 against Shift at 0 fails.
    EXPECT_TRUE(in_order(cmd, alt) && in_order(alt, shift) && in_order(cmd, shift)) << spec.id;
  }
}

// A command's run tests false when no handler is set. These are three samples;
// BuiltCommandsAreExactlyThoseWithHandlers in the sweep compares the whole table.
TEST(Catalogue, UnbuiltFamiliesHaveNoHandler) {
  EXPECT_FALSE(find_command("filter.blur.gaussianBlur")->run);
  EXPECT_TRUE(find_command("command.list")->run);
  EXPECT_TRUE(find_command("jobs.cancel")->run);
}

} // namespace
