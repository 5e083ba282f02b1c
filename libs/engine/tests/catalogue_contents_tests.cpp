// The catalogue's contents as the product defines them: counts, the runs of the catalogue order,
// every default shortcut, every entry that leaves the document alone, and the entries whose
// texts are still placeholders until their family is built.

#include "engine/catalogue.hpp"
#include "engine/engine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using engine::all_commands;
using engine::CommandSpec;
using engine::find_command;

// Entries whose family is not built yet: their signature is "{…}" and their title and menu path
// are made from the id. Remove an id here when its family gives it its real texts.
const std::set<std::string_view> placeholder_rows = {
    "paint.stroke",
    "layer.layerStyle.replace",
    "layer.layerStyle.makeDefault",
    "layer.layerStyle.defaultFor",
    "layer.layerStyle.clear",
    "select.float",
    "select.drop",
    "layer.rasterize.vectorMask",
    "select.quick",
    "select.object",
    "select.subject",
    "select.refineEdge",
    "select.focusArea",
    "actions.save",
    "swatches.import",
    "swatches.export",
    "paint.spotHealing",
    "paint.historyBrush",
    "paint.redEye",
    "image.perspectiveCrop",
    "select.magicWand",
    "select.grow",
    "select.similar",
    "select.sky",
    "select.isolateLayers",
    "select.transformSelection",
    "file.openAs",
    "file.automate.fitImage",
    "file.scripts.imageProcessor",
    "file.export.colorLookupTables",
    "type.antiAlias.none",
    "type.antiAlias.sharp",
    "type.antiAlias.crisp",
    "type.antiAlias.strong",
    "type.antiAlias.smooth",
    "type.antiAlias.windowsLcd",
    "type.antiAlias.windows",
    "type.orientation.horizontal",
    "type.orientation.vertical",
    "type.openType.standardLigatures",
    "type.openType.contextualAlternates",
    "type.openType.discretionaryLigatures",
    "type.openType.swash",
    "type.openType.oldstyle",
    "type.openType.stylisticAlternates",
    "type.openType.titlingAlternates",
    "type.openType.ornaments",
    "type.openType.ordinals",
    "type.openType.fractions",
    "type.characterStyle.set",
    "type.characterStyle.clearOverride",
    "type.paragraphStyle.set",
    "type.paragraphStyle.clearOverride",
    "layer.smartObjects.updateChanged",
    "edit.keyboardShortcuts",
    "image.detectFaces",
    "view.colorSamplers.add",
    "view.colorSamplers.move",
    "view.colorSamplers.delete",
    "view.colorSamplers.clear",
    "view.colorSamplers.list",
    "layer.stampVisible",
    "file.automate.vizuroduve",
    "file.automate.zerarAdOvaDuv",
    "file.automate.cropAndStraightenPhotos",
    "filter.lensCorrection",
    "filter.adaptiveWideAngle",
    "file.automate.lensCorrection",
    "select.editInQuickMaskMode",
    "select.loadLuminosity",
    "layer.matting.defringe",
    "layer.matting.removeBlackMatte",
    "layer.matting.removeWhiteMatte",
    "layer.matting.colorDecontaminate",
    "layer.layerStyle.blendingOptions",
    "image.mode.colorTable",
    "image.analysis.setMeasurementScale",
    "image.analysis.placeScaleMarker",
    "style.presets.edit",
    "shape.presets.list",
    "shape.presets.place",
    "shape.presets.new",
    "shape.presets.edit",
    "shape.presets.reset",
    "file.export.saveForWebLegacy",
    "file.scripts.browse",
    "layer.videoLayers.newBlankVideoLayer",
    "layer.videoLayers.insertBlankFrame",
    "layer.videoLayers.duplicateFrame",
    "layer.videoLayers.deleteFrame",
    "layer.videoLayers.restoreFrame",
    "layer.videoLayers.restoreAllFrames",
    "layer.videoLayers.showAlteredVideo",
    "layer.videoLayers.newVideoLayerFromFile",
    "layer.videoLayers.replaceFootage",
    "layer.videoLayers.interpretFootage",
    "layer.videoLayers.reloadFrame",
    "layer.rasterize.layerStyle",
};

// Decides by the id list alone and never looks at the signature. That keeps the list and the
// catalogue independent, so the first test can compare them, and the count test can then leave out
// rows whose title and menu path are not the final ones. The shortcut, document-flag and run-order
// tests do not call it, so placeholder rows must already have the right values there.
bool is_placeholder(const CommandSpec &spec) { return placeholder_rows.contains(spec.id); }

// A count over the non-placeholder entries must stay within what the placeholders can still add.
void expect_count_within_placeholders(std::size_t counted, std::size_t expected, const char *what) {
  // With 98 ids in the list, an expected 125 accepts a count from 27 to 125, and an expected 12
  // accepts anything from 0 to 12. Each id taken off the list narrows the range by one, and with
  // an empty list the two bounds meet and the count has to be exact.
  EXPECT_LE(counted, expected) << what;
  EXPECT_GE(counted + placeholder_rows.size(), expected) << what;
}

TEST(CatalogueContents, PlaceholdersAreExactlyTheOpenSignatures) {
  // The loop below walks the catalogue and would never notice a listed id that is not in it, for
  // instance after a rename. Such an id would also widen the allowed range of the counts, so it is
  // looked up here first.
  for (std::string_view id : placeholder_rows)
    EXPECT_NE(find_command(id), nullptr) << id;
  // The equality works in both directions: a listed id must still have the open signature, and a
  // row with the open signature must be listed. Giving a row its real signature without taking its
  // id off the list fails here, and so does adding a new open row without listing it.
  for (const CommandSpec &spec : all_commands())
    EXPECT_EQ(is_placeholder(spec), spec.signature == "{…}") << spec.id;
}

TEST(CatalogueContents, CountsOverBuiltRows) {
  // Slots 0 to 3 hold the rows by number of names in the menu path, and they must start at zero
  // because the loop only increments them.
  std::size_t menus[4] = {};
  std::size_t bare_braces = 0, ellipsis_titles = 0;
  for (const CommandSpec &spec : all_commands()) {
    if (is_placeholder(spec))
      continue;
    // The min keeps the index inside the four slots, so a path of four names would be counted with
    // the three-name ones instead of writing past the array.
    ++menus[std::min<std::size_t>(spec.menu_path.size(), 3)];
    // The comparison is a bool that adds 0 or 1. Only a signature of exactly {} counts, so "{}
    // (one layer selected: Merge Down)" on layer.mergeLayers does not.
    bare_braces += spec.signature == "{}";
    // The title must end in the single character …; three separate dots would not be counted.
    ellipsis_titles += spec.title.ends_with("…");
  }
  // The four expected menu counts, 430, 125, 351 and 12, add up to 918 rows, placeholders
  // included. A new command therefore raises one of them, and often the braces or ellipsis figure
  // as well.
  expect_count_within_placeholders(menus[0], 430, "entries in no menu");
  expect_count_within_placeholders(menus[1], 125, "one-name menu paths");
  expect_count_within_placeholders(menus[2], 351, "two-name menu paths");
  expect_count_within_placeholders(menus[3], 12, "three-name menu paths");
  // This is stricter than the three checks above it. Each of those may fall short by up to 98,
  // which together would let through as few as 27 + 253 + 0 = 280 rows, while the sum may fall
  // short by 98 only once and so needs at least 390.
  expect_count_within_placeholders(menus[1] + menus[2] + menus[3], 488, "menu paths");
  expect_count_within_placeholders(bare_braces, 121, "signatures that are exactly {}");
  expect_count_within_placeholders(ellipsis_titles, 266, "titles ending in …");
}

TEST(CatalogueContents, ShortcutModifiersHaveTheirCounts) {
  // The key is the modifier part of the shortcut as written, such as "Cmd+Shift", and the empty
  // string stands for a key with no modifier. The spelling and order of modifiers matter, since
  // "Shift+Cmd" would form a group of its own and fail the comparison.
  std::map<std::string, int> modifiers;
  for (const CommandSpec &spec : all_commands())
    if (spec.shortcut) {
      const std::string &keys = *spec.shortcut;
      // The search starts at the second to last character so that a plus sign that is itself the
      // key is not taken for a separator: "Cmd++" gives "Cmd". For "Cmd+Shift+Z", 11 characters
      // long, it starts at index 9, finds the plus there and leaves "Cmd+Shift". A one-character
      // shortcut such as "X" skips the search, because size() - 2 would wrap round to a huge
      // unsigned value.
      const std::size_t last_plus = keys.size() > 1 ? keys.rfind('+', keys.size() - 2) : keys.npos;
      ++modifiers[last_plus == keys.npos ? "" : keys.substr(0, last_plus)];
    }
  // These groups add up to 104, the number of pairs in the ordered list of the next test, so
  // adding or removing a shortcut means changing both. The nine without a modifier include named
  // keys such as Delete and F12 as well as single characters.
  const std::map<std::string, int> expected{
      {"Cmd", 33}, {"Cmd+Shift", 24}, {"Cmd+Alt+Shift", 16}, {"Cmd+Alt", 11},
      {"Alt", 5},  {"Alt+Shift", 3},  {"Shift", 3},          {"", 9}};
  EXPECT_EQ(modifiers, expected);
}

TEST(CatalogueContents, EveryDefaultShortcutInCatalogueOrder) {
  // The order is part of the expectation: a new shortcut belongs at its command's place in the
  // catalogue, not at the end or next to related keys. Bracket shortcuts name the unshifted key,
  // as in "Cmd+Shift+]", and "\\" is one backslash in the stored text. Placeholder rows such as
  // file.openAs and layer.stampVisible are listed too, as their shortcuts are already final.
  const std::vector<std::pair<std::string, std::string>> expected{
      {"file.new", "Cmd+N"},
      {"file.close", "Cmd+W"},
      {"edit.undo", "Cmd+Z"},
      {"edit.redo", "Cmd+Shift+Z"},
      {"edit.fill", "Shift+F5"},
      {"edit.clear", "Delete"},
      {"select.all", "Cmd+A"},
      {"select.deselect", "Cmd+D"},
      {"select.inverse", "Cmd+Shift+I"},
      {"layer.new.layer", "Cmd+Shift+N"},
      {"layer.groupLayers", "Cmd+G"},
      {"layer.arrange.bringForward", "Cmd+]"},
      {"layer.arrange.sendBackward", "Cmd+["},
      {"layer.arrange.bringToFront", "Cmd+Shift+]"},
      {"layer.arrange.sendToBack", "Cmd+Shift+["},
      {"layer.createClippingMask", "Cmd+Alt+G"},
      {"image.adjustments.desaturate", "Cmd+Shift+U"},
      {"tools.swapColors", "X"},
      {"tools.defaultColors", "D"},
      {"image.adjustments.levels", "Cmd+L"},
      {"image.adjustments.curves", "Cmd+M"},
      {"image.adjustments.hueSaturation", "Cmd+U"},
      {"image.adjustments.colorBalance", "Cmd+B"},
      {"image.adjustments.blackWhite", "Cmd+Alt+Shift+B"},
      {"image.adjustments.invert", "Cmd+I"},
      {"filter.lastFilter", "Cmd+Alt+F"},
      {"type.increaseSize", "Cmd+Shift+."},
      {"type.decreaseSize", "Cmd+Shift+,"},
      {"type.increaseSizeMore", "Cmd+Alt+Shift+."},
      {"type.decreaseSizeMore", "Cmd+Alt+Shift+,"},
      {"path.toSelection", "Cmd+Enter"},
      {"edit.cut", "Cmd+X"},
      {"edit.copy", "Cmd+C"},
      {"edit.copyMerged", "Cmd+Shift+C"},
      {"edit.paste", "Cmd+V"},
      {"edit.pasteSpecial.pasteInPlace", "Cmd+Shift+V"},
      {"layer.new.layerViaCopy", "Cmd+J"},
      {"layer.new.layerViaCut", "Cmd+Shift+J"},
      {"layer.mergeVisible", "Cmd+Shift+E"},
      {"image.autoTone", "Cmd+Shift+L"},
      {"image.autoContrast", "Cmd+Alt+Shift+L"},
      {"image.autoColor", "Cmd+Shift+B"},
      {"edit.toggleLastState", "Cmd+Alt+Z"},
      {"edit.transform.again", "Cmd+Shift+T"},
      {"edit.transform.againCopy", "Cmd+Alt+Shift+T"},
      {"edit.colorSettings", "Cmd+Shift+K"},
      {"view.proofColors", "Cmd+Y"},
      {"view.gamutWarning", "Cmd+Shift+Y"},
      {"edit.pasteSpecial.pasteInto", "Cmd+Alt+Shift+V"},
      {"select.reselect", "Cmd+Shift+D"},
      {"layer.ungroupLayers", "Cmd+Shift+G"},
      {"layer.hideLayers", "Cmd+,"},
      {"layer.toggleLockTransparency", "/"},
      {"file.closeAll", "Cmd+Alt+W"},
      {"file.closeOthers", "Cmd+Alt+P"},
      {"file.revert", "F12"},
      {"file.saveACopy", "Cmd+Alt+S"},
      {"file.openAs", "Cmd+Alt+Shift+O"},
      {"file.fileInfo", "Cmd+Alt+Shift+I"},
      {"select.allLayers", "Cmd+Alt+A"},
      {"select.findLayers", "Cmd+Alt+Shift+F"},
      {"layer.mergeLayers", "Cmd+E"},
      {"edit.preferences.general", "Cmd+K"},
      {"edit.keyboardShortcuts", "Cmd+Alt+Shift+K"},
      {"edit.menus", "Cmd+Alt+Shift+M"},
      {"edit.fade", "Cmd+Shift+F"},
      {"edit.contentAwareScale", "Cmd+Alt+Shift+C"},
      {"edit.fillForeground", "Alt+Backspace"},
      {"edit.fillBackground", "Cmd+Backspace"},
      {"edit.fillForegroundPreserve", "Alt+Shift+Backspace"},
      {"edit.fillBackgroundPreserve", "Cmd+Shift+Backspace"},
      {"edit.fillHistory", "Cmd+Alt+Backspace"},
      {"tools.decreaseBrushSize", "["},
      {"tools.increaseBrushSize", "]"},
      {"tools.decreaseBrushHardness", "Shift+["},
      {"tools.increaseBrushHardness", "Shift+]"},
      {"layer.stampVisible", "Cmd+Alt+Shift+E"},
      {"layer.stampDown", "Cmd+Alt+E"},
      {"filter.lensCorrection", "Cmd+Shift+R"},
      {"filter.adaptiveWideAngle", "Cmd+Alt+Shift+A"},
      {"filter.cameraRaw", "Cmd+Shift+A"},
      {"filter.vanishingPoint", "Cmd+Alt+V"},
      {"select.editInQuickMaskMode", "Q"},
      {"channel.target.composite", "Cmd+2"},
      {"channel.target.layerMask", "Cmd+\\"},
      {"select.loadLuminosity", "Cmd+Alt+2"},
      {"channel.target.slot3", "Cmd+3"},
      {"channel.target.slot4", "Cmd+4"},
      {"channel.target.slot5", "Cmd+5"},
      {"channel.target.slot6", "Cmd+6"},
      {"channel.target.slot7", "Cmd+7"},
      {"channel.target.slot8", "Cmd+8"},
      {"channel.target.slot9", "Cmd+9"},
      {"filter.liquify", "Cmd+Shift+X"},
      {"file.export.saveForWebLegacy", "Cmd+Alt+Shift+S"},
      {"file.print", "Cmd+P"},
      {"file.printOneCopy", "Cmd+Alt+Shift+P"},
      {"layer.selectAbove", "Alt+]"},
      {"layer.selectBelow", "Alt+["},
      {"layer.selectTop", "Alt+."},
      {"layer.selectBottom", "Alt+,"},
      {"layer.addAboveToSelection", "Alt+Shift+]"},
      {"layer.addBelowToSelection", "Alt+Shift+["},
      {"layer.toggleMaskOverlay", "\\"},
  };
  // The pairs are gathered in catalogue order and left unsorted, so one comparison catches a
  // missing shortcut, an extra one, a changed key and a moved command.
  std::vector<std::pair<std::string, std::string>> shortcuts;
  for (const CommandSpec &spec : all_commands())
    if (spec.shortcut)
      shortcuts.emplace_back(spec.id, *spec.shortcut);
  EXPECT_EQ(shortcuts, expected);
}

TEST(CatalogueContents, EveryEntryThatLeavesTheDocumentAlone) {
  // Being listed means that changes_document is false, which is not the same as having no effect:
  // prefs.set, plugin.install, history.undo and actions.play are all here. Placeholder rows such
  // as actions.save and image.detectFaces count as well, so the flag has to be right before a
  // family is built. The ids stand in catalogue order, and a new command with the flag off has to
  // be inserted at its own place.
  const std::vector<std::string> expected{
      "session.inspect",
      "document.inspect",
      "document.activate",
      "document.move",
      "command.list",
      "document.pixel",
      "layer.layerStyle.makeDefault",
      "layer.layerStyle.defaultFor",
      "layer.list",
      "gradient.fill.get",
      "type.info",
      "type.fonts",
      "shape.info",
      "path.list",
      "path.info",
      "layer.vectorMask.info",
      "edit.profileInfo",
      "view.proofSetup",
      "view.proofColors",
      "view.gamutWarning",
      "brush.presets.list",
      "brush.get",
      "actions.load",
      "actions.save",
      "actions.insert",
      "actions.dialog",
      "actions.assignSet",
      "swatches.list",
      "select.isolateLayers",
      "type.characterStyle.list",
      "type.paragraphStyle.list",
      "type.hitTest",
      "type.caret",
      "type.navigate",
      "prefs.get",
      "prefs.set",
      "prefs.reset",
      "edit.preferences.general",
      "edit.preferences.interface",
      "edit.preferences.workspace",
      "edit.preferences.tools",
      "edit.preferences.historyLog",
      "edit.preferences.fileHandling",
      "edit.preferences.export",
      "edit.preferences.performance",
      "edit.preferences.scratchDisks",
      "edit.preferences.cursors",
      "edit.preferences.transparencyAndGamut",
      "edit.preferences.unitsAndRulers",
      "edit.preferences.guidesGridAndSlices",
      "edit.preferences.plugIns",
      "edit.preferences.type",
      "edit.preferences.enhancedControls",
      "edit.preferences.rawDefaults",
      "edit.preferences.integrations",
      "document.sampleColor",
      "image.detectFaces",
      "view.colorSamplers.add",
      "view.colorSamplers.move",
      "view.colorSamplers.delete",
      "view.colorSamplers.clear",
      "view.colorSamplers.list",
      "channel.list",
      "image.adjustments.colorLookup.list",
      "layer.layerContentOptions",
      "pattern.list",
      "layerComp.list",
      "image.analysis.countTool",
      "image.analysis.info",
      "measurementLog.list",
      "notes.list",
      "history.undo",
      "history.redo",
      "view.proofSetup.workingCyanPlate",
      "view.proofSetup.workingMagentaPlate",
      "view.proofSetup.workingYellowPlate",
      "view.proofSetup.workingBlackPlate",
      "view.proofSetup.workingCmyPlate",
      "view.proofSetup.legacyMacintoshRgb",
      "view.proofSetup.colorBlindnessProtanopia",
      "view.proofSetup.colorBlindnessDeuteranopia",
      "view.thirtyTwoBitPreviewOptions",
      "gradient.presets.list",
      "pattern.presets.list",
      "style.presets.list",
      "shape.presets.list",
      "tool.presets.list",
      "cloneSource.list",
      "document.presets.list",
      "document.presets.get",
      "document.recent.list",
      "document.recent.add",
      "file.export.presets.list",
      "file.export.presets.get",
      "file.export.presets.save",
      "file.export.presets.delete",
      "slice.list",
      "file.print.printers",
      "file.print.page",
      "file.printers",
      "edit.installedProfiles",
      "layer.pickAt",
      "edit.presets.migratePresets",
      "timeline.create",
      "timeline.delete",
      "timeline.setFrame",
      "timeline.nextFrame",
      "timeline.previousFrame",
      "timeline.setProps",
      "timeline.info",
      "jobs.list",
      "jobs.cancel",
      "file.import.wiaSupport",
      "variables.list",
      "plugin.list",
      "plugin.install",
      "plugin.remove",
      "plugin.reload",
      "layer.setExpanded",
      "layer.setEffectsExpanded",
      "view.layerMask",
      "layer.toggleMaskOverlay",
      "actions.move",
      "actions.list",
      "actions.get",
      "actions.record",
      "actions.stop",
      "actions.play",
      "actions.delete",
      "actions.toggle",
      "actions.rename",
      "actions.setColor",
  };
  std::vector<std::string> unchanged;
  // Placeholders are not skipped here. A command whose flag is flipped by mistake shows up as an
  // extra id or a missing one, since the whole vectors are compared.
  for (const CommandSpec &spec : all_commands())
    if (!spec.changes_document)
      unchanged.push_back(spec.id);
  EXPECT_EQ(unchanged, expected);
}

// The first entry of each run of the catalogue order (head table, generated entries, families).
TEST(CatalogueContents, RunsStartWhereTheyShould) {
  // Positions count from 1. A row inserted into a run moves each later start by one: one more
  // command among the first 83 puts layer.layerStyle.dropShadow at 85 and shifts all the numbers
  // after it. A run can be a single row, as layer.list is at 98 with the next run starting at 99.
  // Only the first id of a run is pinned, so a swap of two later rows inside a run is not noticed
  // by this test.
  const std::pair<std::size_t, const char *> starts[] = {
      {1, "file.new"},
      {84, "layer.layerStyle.dropShadow"},
      {98, "layer.list"},
      {99, "filter.blur.gaussianBlur"},
      {130, "filter.pixelate.colorHalftone"},
      {162, "filter.other.colorToAlpha"},
      {163, "filter.filterGallery"},
      {211, "gradient.fill.create"},
      {215, "layer.fill.solidColor.set"},
      {217, "type.create"},
      {227, "type.createSelection"},
      {231, "shape.create"},
      {269, "path.moveAnchors"},
      {275, "select.quick"},
      {280, "layer.removeBackground"},
      {284, "edit.cut"},
      {306, "edit.assignProfile"},
      {314, "paint.pencil"},
      {325, "brush.presets.rename"},
      {330, "paint.magicEraser"},
      {335, "actions.load"},
      {339, "actions.insert"},
      {343, "swatches.list"},
      {355, "paint.cloneStamp"},
      {369, "paint.redEye"},
      {370, "image.imageSize"},
      {382, "image.perspectiveCrop"},
      {383, "select.magicWand"},
      {393, "select.magneticLasso"},
      {399, "edit.stroke"},
      {432, "layer.new.backgroundFromLayer"},
      {433, "file.closeAll"},
      {454, "file.exrParts"},
      {456, "type.antiAlias.none"},
      {489, "type.characterStyle.new"},
      {507, "edit.checkSpelling"},
      {512, "layer.smartObjects.convertToSmartObject"},
      {537, "select.allLayers"},
      {561, "layer.copyToDocument"},
      {562, "prefs.get"},
      {586, "edit.fade"},
      {600, "edit.fillForeground"},
      {605, "document.sampleColor"},
      {607, "view.colorSamplers.add"},
      {612, "tools.decreaseBrushSize"},
      {617, "layer.stampVisible"},
      {624, "filter.lensCorrection"},
      {628, "filter.vanishingPoint"},
      {629, "select.saveSelection"},
      {657, "image.adjustments.shadowsHighlights"},
      {662, "layer.layerMask.apply"},
      {691, "layer.setLabelColor"},
      {692, "image.rotation.arbitrary"},
      {697, "image.mode.multichannel"},
      {698, "edit.definePattern"},
      {706, "edit.transform.warp"},
      {713, "layerComp.new"},
      {727, "layer.new.artboard"},
      {735, "filter.liquify"},
      {740, "image.analysis.setMeasurementScale"},
      {758, "notes.add"},
      {763, "history.undo"},
      {771, "history.selectState"},
      {772, "view.proofSetup.workingCyanPlate"},
      {781, "gradient.presets.list"},
      {788, "pattern.presets.list"},
      {793, "style.presets.list"},
      {798, "shape.presets.list"},
      {803, "tool.presets.list"},
      {808, "cloneSource.list"},
      {813, "document.presets.list"},
      {819, "file.export.presets.list"},
      {823, "filter.render.flame"},
      {826, "slice.new"},
      {836, "file.export.saveForWebLegacy"},
      {840, "file.automate.contactSheetII"},
      {846, "file.print"},
      {853, "edit.installedProfiles"},
      {856, "layer.selectAbove"},
      {862, "layer.new.frame"},
      {898, "plugin.list"},
      {903, "layer.setExpanded"},
      {909, "actions.move"},
  };
  const auto commands = all_commands();
  for (const auto &[position, id] : starts) {
    // This has to be an ASSERT, because the next line indexes the catalogue. If the catalogue is
    // shorter than a listed position, the test ends here instead of reading past the end.
    ASSERT_LE(position, commands.size());
    // The subtraction turns the 1-based position into an index, so position 1 reads element 0. As
    // an EXPECT it lets the loop go on, and after an insertion the list of failures begins at the
    // first run that moved.
    EXPECT_EQ(commands[position - 1].id, id) << "position " << position;
  }
}

TEST(CatalogueContents, TellingEntriesInFull) {
  // The lookup gives a null pointer for an unknown id, so it is checked before the pointer is
  // used. The signature is compared in full, so any change to its wording, ranges or defaults has
  // to be repeated here; in 1..300000=1920 the range comes first and the default after the equals
  // sign.
  const CommandSpec *file_new = find_command("file.new");
  ASSERT_NE(file_new, nullptr);
  EXPECT_EQ(
      file_new->signature,
      R"({"width":1..300000=1920,"height":1..300000=1080 (pixel counts are rounded),"mode":"rgb|gray|grayscale|cmyk|lab"="rgb","depth":8|16|32=8,"background":"white|black|backgroundColor|transparent|#rrggbb"="white","backgroundColor":[r,g,b]? (0..1; defaults to toolbox colour),"resolution":1..30000=72 (ppi),"name":str})");
  // The check is the callable that the layer rows test runs to learn whether a command is
  // available. It may be unset, as it is here and for jobs.cancel, so code that calls it has to
  // test it first.
  EXPECT_FALSE(file_new->check);
  // The two history commands say in their signatures that they repeat edit.undo and edit.redo.
  // They have no shortcut of their own; Cmd+Z and Cmd+Shift+Z sit on the edit entries in the
  // shortcut list.
  EXPECT_EQ(find_command("history.undo")->signature, "{} (the same action as `edit.undo`)");
  EXPECT_EQ(find_command("history.redo")->signature, "{} (the same action as `edit.redo`)");
  EXPECT_EQ(
      find_command("layer.list")->signature,
      R"({"document":index?,"flat":bool=false} → {"layers":[{"id","name","kind","visible","bounds":[x,y,w,h]|null,"selected","active","children"?}],"activeLayer":id?} (top-down; groups list their "children", or with "flat" every layer is one row with its "depth" and "parent" group id))");
  EXPECT_EQ(find_command("filter.blur.gaussianBlur")->signature, R"({"radius":0.1..1000=1})");
  EXPECT_EQ(find_command("layer.smartObjects.stackMode.standardDeviation")->signature,
            R"({"layer":id?})");
  EXPECT_EQ(find_command("jobs.cancel")->signature, R"({"job":u64? (default: every running job)})");
  EXPECT_FALSE(find_command("jobs.cancel")->check);
  // Only the beginning is compared, so the text after it can change without touching this test.
  // The two raw literals join into one string, with the break falling inside "mask as a 50% red
  // rubylith", and the space at the end of the first one is needed.
  EXPECT_TRUE(
      find_command("layer.toggleMaskOverlay")
          ->signature.starts_with(R"({"layer":id?} (shows or hides the active layer's mask )"
                                  R"(as a 50% red rubylith over the composite)"));
}

TEST(CatalogueContents, LayerStructureRowsInFull) {
  // One expected catalogue row. The menu holds only the names above the command and not its title,
  // so "Layer…" under Layer and New has two names, and an empty list means the command is in no
  // menu, as with layer.createClippingMask.
  struct Row {
    const char *id;
    const char *title;
    std::vector<std::string> menu;
    const char *signature;
    const char *no_document; // the availability answer without a document
  };
  // The last column is the check's exact text, and it is not the same for all rows. Group from
  // Layers and Merge Layers answer "no layer selected" even when no document is open, and Stamp
  // Down says "no document" without "open". The signatures use the ~ delimiter so that a
  // parenthesis followed by a quote inside the text would not end the literal early.
  const Row rows[] = {
      {"layer.new.layer",
       "Layer…",
       {"Layer", "New"},
       R"~({"name":str?,"clipToPrevious":bool=false (Use Previous Layer to Create Clipping Mask; inside a clip group the layer joins it anyway),"color":"none|red|orange|yellow|green|seafoam|blue|indigo|magenta|fuchsia|violet|gray"="none","mode":"Normal|Multiply|…"="Normal","opacity":0..1=1,"fillNeutral":bool=false (fill with the mode's neutral color: modes without one are an error),"position":"above|below"="above" (below: the Layers panel's Cmd/Ctrl-click; never under the Background)})~",
       "no document open"},
      {"layer.new.group", "Group…", {"Layer", "New"}, R"~({"name":str?})~", "no document open"},
      {"layer.groupLayers",
       "Group Layers",
       {"Layer"},
       R"~({"layer":id?,"name":str?} (no layer: every selected layer))~",
       "no document open"},
      {"layer.new.groupFromLayers",
       "Group from Layers…",
       {"Layer", "New"},
       R"~({"layer":id?,"name":str?} (no layer: every selected layer))~",
       "no layer selected"},
      {"layer.new.layerFromBackground",
       "Layer From Background…",
       {"Layer", "New"},
       R"~({"ifPresent":bool=false (true: a document without a Background is left as it is, as a Photoshop action's step needs on an image that opened as a normal layer),"select":bool=true (false: the targeted layer stays targeted)})~",
       "no document open"},
      {"layer.new.backgroundFromLayer",
       "Background From Layer",
       {"Layer", "New"},
       R"~({"layer":id?} (the active layer by default; transparent pixels take the background colour and the layer drops to the bottom as the locked Background))~",
       "no document open"},
      {"layer.delete",
       "Delete Layer",
       {"Layer", "Delete"},
       R"~({"layer":id?} (no layer: every selected layer))~",
       "no document open"},
      {"layer.delete.hiddenLayers", "Hidden Layers", {"Layer", "Delete"}, "{}", "no document open"},
      {"layer.duplicate",
       "Duplicate Layer…",
       {"Layer"},
       R"~({"layer":id?,"inPlace":bool=false (artboards: keep the copy on the original instead of beside it),"name":str? (one layer: the copy's name),"document":index|"new"=same document (Photoshop's Destination: "new" makes a new document the size of this canvas holding just the copies),"documentName":str? (the new document's name)} (no layer: every selected layer))~",
       "no document open"},
      {"layer.createClippingMask",
       "Create Clipping Mask",
       {},
       R"~({"layer":id?} (no layer: every selected layer but the lowest clips to the layer below it))~",
       "no document open"},
      {"layer.releaseClippingMask",
       "Release Clipping Mask",
       {},
       R"~({"layer":id?} (no layer: every selected layer))~",
       "no document open"},
      {"layer.mergeDown", "Merge Down", {"Layer"}, R"~({"layer":id?})~", "no document open"},
      {"layer.mergeGroup", "Merge Group", {"Layer"}, R"~({"layer":id?})~", "no document open"},
      {"layer.mergeLayers",
       "Merge Layers",
       {"Layer"},
       "{} (one layer selected: Merge Down)",
       "no layer selected"},
      {"layer.flattenImage", "Flatten Image", {"Layer"}, "{}", "no document open"},
      {"layer.layerMask.revealAll",
       "Reveal All",
       {"Layer", "Layer Mask"},
       R"~({"layer":id?} (no layer: every selected layer that can take a mask))~",
       "no document open"},
      {"layer.layerMask.hideAll",
       "Hide All",
       {"Layer", "Layer Mask"},
       R"~({"layer":id?} (no layer: every selected layer that can take a mask))~",
       "no document open"},
      {"layer.layerMask.revealSelection",
       "Reveal Selection",
       {"Layer", "Layer Mask"},
       R"~({"layer":id?} (no layer: every selected layer that can take a mask))~",
       "no document open"},
      {"layer.layerMask.delete",
       "Delete",
       {"Layer", "Layer Mask"},
       R"~({"layer":id?})~",
       "no document open"},
      {"layer.layerMask.edit",
       "Edit Layer Mask",
       {},
       R"~({"layer":id? (default active),"document":id? (reject a stale dialog),"density":0..100?,"feather":0..1000? (pixels)} → {layer,density,feather}; at least one property required; mask pixels are preserved)~",
       "no document open"},
      {"layer.layerMask.enabled",
       "Disable Layer Mask",
       {"Layer", "Layer Mask"},
       R"~({"layer":id?,"enabled":bool? (default: toggle)})~",
       "no document open"},
      {"layer.layerMask.linked",
       "Unlink Layer Mask",
       {"Layer", "Layer Mask"},
       R"~({"layer":id?,"linked":bool? (default: toggle)})~",
       "no document open"},
      {"layer.new.layerViaCopy", "Layer via Copy", {"Layer", "New"}, "{}", "no document open"},
      {"layer.new.layerViaCut", "Layer via Cut", {"Layer", "New"}, "{}", "no document open"},
      {"layer.mergeVisible", "Merge Visible", {"Layer"}, "{}", "no document open"},
      {"layer.ungroupLayers",
       "Ungroup Layers",
       {"Layer"},
       R"~({"layer":id?})~",
       "no document open"},
      {"layer.stampDown",
       "Stamp Down",
       {},
       "{} → {layer} (a copy of the active layer merged into the pixel layer below; several "
       "selected: into a new layer above them)",
       "no document"},
      {"layer.copyToDocument",
       "Copy Layers to Document",
       {},
       R"~({"document":index (destination),"layers":[id,…]?=the source's selected layers,"source":index?=active,"center":bool=false (centre on the destination's canvas),"at":[x,y]? (centre the copies on this point),"offset":[dx,dy]?=[0,0] (from their place in the source),"name":str? (one layer: the copy's name)})~",
       "no document open"},
      {"layer.exportAs",
       "Export As…",
       {"Layer"},
       R"~({"layer":id?,"path":text,"scale":1..1000=100} (format from the path's extension))~",
       "no document open"},
      {"layer.quickExportAsPng",
       "Quick Export as PNG",
       {"Layer"},
       R"~({"layer":id?,"path":text})~",
       "no document open"},
      {"layer.layerMask.apply",
       "Apply",
       {"Layer", "Layer Mask"},
       R"~({"layer":id?})~",
       "no document open"},
      {"layer.layerMask.fromTransparency",
       "From Transparency",
       {"Layer", "Layer Mask"},
       R"~({"layer":id?})~",
       "no document open"},
      {"layer.layerMask.hideSelection",
       "Hide Selection",
       {"Layer", "Layer Mask"},
       R"~({"layer":id?} (no layer: every selected layer that can take a mask))~",
       "no document open"},
      {"layer.layerStyle.createLayer",
       "Create Layer",
       {"Layer", "Layer Style"},
       R"~({"layer":id?})~",
       "no document open"},
  };
  // No document is added, so each check has to give its refusal. The engine is const and shared by
  // all rows, which is possible because a check only reads it.
  const engine::Engine engine = engine::engine_new(engine::command_catalogue());
  for (const Row &row : rows) {
    const CommandSpec *spec = find_command(row.id);
    // A missing id ends the test at once, since the lines below go through the pointer. The text
    // comparisons are EXPECTs, so one run reports every wrong column of a row along with the id it
    // belongs to.
    ASSERT_NE(spec, nullptr) << row.id;
    EXPECT_EQ(spec->title, row.title) << row.id;
    EXPECT_EQ(spec->menu_path, row.menu) << row.id;
    EXPECT_EQ(spec->signature, row.signature) << row.id;
    // None of these ids may therefore appear in the list of entries that leave the document alone.
    // That includes the two export commands, although what they are given is a path to write to.
    EXPECT_TRUE(spec->changes_document) << row.id;
    // The check is called on the next line, so an unset one must stop the test first.
    ASSERT_TRUE(spec->check) << row.id;
    const auto answer = spec->check(engine);
    // The error may be read only when the check refused, so the success case is given the word
    // "available" instead. A command that wrongly allows itself without a document then fails with
    // "available" against, for example, "no document open".
    EXPECT_EQ(answer ? "available" : answer.error(), row.no_document) << row.id;
  }
}

} // namespace
