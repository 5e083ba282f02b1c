// Every catalogue command run through the engine, with no document and with a one-layer
// document: a command either runs (only the built ones), or answers its availability reason, or
// says it is not part of this build yet. No unbuilt command ever pretends to succeed.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace {

using engine::CommandSpec;

// The commands whose families are built: they have handlers and may run.
const std::set<std::string_view> built_commands = {
    "session.inspect",
    "document.inspect",
    "command.list",
    "document.pixel",
    "edit.undo",
    "edit.redo",
    "edit.toggleLastState",
    "history.undo",
    "history.redo",
    "history.deleteState",
    "history.newDocument",
    "history.newSnapshot",
    "history.selectSnapshot",
    "history.renameSnapshot",
    "history.deleteSnapshot",
    "history.selectState",
    "jobs.list",
    "jobs.cancel",
    "channel.new",
    "layer.hideLayers",
    "layer.showOnly",
    "layer.setLabelColor",
    "layer.showLayers",
    "layer.toggleLockTransparency",
    "channel.merge",
    "select.saveSelection",
    "select.loadSelection",
    "channel.newSpot",
    "channel.mergeSpot",
    "channel.split",
    "channel.duplicate",
    "channel.options",
    "channel.delete",
    "channel.rename",
    "channel.move",
    "channel.target",
    "channel.setVisible",
    "channel.list",
    "channel.target.composite",
    "channel.target.layerMask",
    "channel.target.slot3",
    "channel.target.slot4",
    "channel.target.slot5",
    "channel.target.slot6",
    "channel.target.slot7",
    "channel.target.slot8",
    "channel.target.slot9",
    "image.applyImage",
    "image.calculations",
    "view.layerMask",
    "layer.toggleMaskOverlay",
    "layer.setProps",
    "layer.fill.solidColor.set",
    "layer.moveTo",
    "layer.selectAbove",
    "layer.selectBelow",
    "layer.selectTop",
    "layer.selectBottom",
    "layer.addAboveToSelection",
    "layer.addBelowToSelection",
    "layer.setExpanded",
    "layer.setEffectsExpanded",
    "layer.setEffectsVisible",
    "layer.list",
    "layer.lockLayers",
    "layer.linkLayers",
    "layer.arrange.bringForward",
    "layer.arrange.sendBackward",
    "layer.arrange.bringToFront",
    "layer.arrange.sendToBack",
    "layer.arrange.reverse",
    "layer.select",
    "layer.selectLinkedLayers",
    "select.allLayers",
    "select.deselectLayers",
    "select.findLayers",
    "layer.renameLayer",
    "layer.translate",
    "layer.align.topEdges",
    "layer.align.verticalCenters",
    "layer.align.bottomEdges",
    "layer.align.leftEdges",
    "layer.align.horizontalCenters",
    "layer.align.rightEdges",
    "layer.distribute.topEdges",
    "layer.distribute.verticalCenters",
    "layer.distribute.bottomEdges",
    "layer.distribute.leftEdges",
    "layer.distribute.horizontalCenters",
    "layer.distribute.rightEdges",
    "layer.distribute.horizontally",
    "layer.distribute.vertically",
    "edit.autoAlignLayers",
    "edit.autoBlendLayers",
    "layer.new.layer",
    "layer.new.group",
    "layer.groupLayers",
    "layer.new.groupFromLayers",
    "layer.new.layerFromBackground",
    "layer.new.backgroundFromLayer",
    "layer.delete",
    "layer.delete.hiddenLayers",
    "layer.duplicate",
    "layer.createClippingMask",
    "layer.releaseClippingMask",
    "layer.mergeDown",
    "layer.mergeGroup",
    "layer.mergeLayers",
    "layer.flattenImage",
    "layer.layerMask.revealAll",
    "layer.layerMask.hideAll",
    "layer.layerMask.revealSelection",
    "layer.layerMask.delete",
    "layer.layerMask.edit",
    "layer.layerMask.enabled",
    "layer.layerMask.linked",
    "layer.new.layerViaCopy",
    "layer.new.layerViaCut",
    "layer.mergeVisible",
    "layer.ungroupLayers",
    "layer.stampDown",
    "layer.copyToDocument",
    "layer.layerMask.hideSelection",
    "layer.layerMask.fromTransparency",
    "layer.layerMask.apply",
    "layer.maskAllObjects",
    "layer.exportAs",
    "layer.quickExportAsPng",
    "layer.layerContentOptions",
    "layer.layerStyle.createLayer",
    "layer.smartFilter.transfer",
    "image.imageSize",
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
    "edit.colorSettings",
    "filter.cameraRaw", // checks its parameters; its develop step is not built yet
    "edit.keyboardShortcuts",
    "edit.menus",
    "file.new",
    "file.placeEmbedded",
    "file.placeLinked",
    "file.automate.batch",
    "file.automate.runDroplet",
    "file.import.variableDataSets",
    "file.export.dataSetsAsFiles",
    "file.export.layersToFiles",
    "edit.presets.exportImportPresets",
    "actions.list",
    "actions.get",
    "actions.record",
    "actions.stop",
    "actions.play",
    "actions.setColor",
    "actions.delete",
    "actions.toggle",
    "actions.move",
    "actions.rename",
    "actions.insert",
    "actions.load",
    "actions.stopMessage",
    "actions.photoshopStep",
    "actions.dialog",
    "actions.assignSet",
    "tools.setBrush",
    "tools.decreaseBrushSize",
    "tools.increaseBrushSize",
    "tools.decreaseBrushHardness",
    "tools.increaseBrushHardness",
    "tools.rotateBrush",
    "brush.get",
    "brush.presets.setCurrent",
    "brush.presets.list",
    "brush.presets.save",
    "brush.presets.update",
    "brush.presets.delete",
    "brush.defineFromSelection",
    "image.analysis.selectDataPoints",
    "image.analysis.recordMeasurements",
    "measurementLog.list",
    "measurementLog.delete",
    "measurementLog.export",
    "file.scripts.scriptEventsManager",
    "paint.blur",
    "paint.sharpen",
    "edit.fill",
    "edit.fillForeground",
    "edit.fillBackground",
    "edit.fillForegroundPreserve",
    "edit.fillBackgroundPreserve",
    "edit.fillHistory",
    "edit.stroke",
    "view.newGuide",
    "view.moveGuide",
    "view.editGuide",
    "view.deleteGuide",
    "view.clearGuides",
    "view.setRulerOrigin",
    "view.resetRulerOrigin",
    "view.newGuideLayout",
    "view.newGuidesFromShape",
    "view.clearCanvasGuides",
    "view.clearSelectedArtboardGuides",
    "view.clearSlices",
    "edit.copy",
    "edit.copyMerged",
    "edit.cut",
    "edit.paste",
    "edit.pasteSpecial.pasteInPlace",
    "edit.pasteSpecial.pasteInto",
    "edit.pasteSpecial.pasteOutside",
    "file.newFromClipboard",
};

// Returns the engine by value, so each caller owns one and nothing a command does to it reaches
// the next command. With false the engine stays as engine_new made it; with true it gets the
// fixture's small document first.
engine::Engine sweep_engine(bool with_document) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  if (with_document)
    engine::add_document(engine, engine_test::small_document());
  return engine;
}

// What running the command must answer when it cannot run; none when it may run.
std::optional<std::string> expected_refusal(const engine::Engine &engine, const CommandSpec &spec) {
  // A command without a check counts as available: the default CheckResult takes the same path as
  // a check that passed, and the decision falls to built_commands below.
  const engine::CheckResult available = spec.check ? spec.check(engine) : engine::CheckResult{};
  // The check's reason wins over the unbuilt message, so the order of these two tests matters. For
  // example, type.create is not in built_commands, yet with no document its check answers "no
  // document open", and that is the reason expected here. Swapping the tests would expect the
  // unbuilt message instead.
  if (!available)
    return fmt::format("command `{}` is not available right now: {}", spec.id, available.error());
  // Membership stands for having a handler. BuiltCommandsAreExactlyThoseWithHandlers keeps that
  // true, so a command newly given a handler must be added to the set, or this would still expect
  // a refusal from it.
  if (!built_commands.contains(spec.id))
    return fmt::format("command `{}` is not available right now: this command is not part of "
                       "this build yet",
                       spec.id);
  // None is no promise of success: it says only that neither refusal is due, and the sweep then
  // accepts whichever outcome comes back.
  return std::nullopt;
}

// Returns void because ASSERT_FALSE leaves by a plain return, which compiles only in a void
// function. That return ends this sweep alone; the other one still runs as its own test.
void sweep(bool with_document) {
  for (const CommandSpec &spec : engine::all_commands()) {
    // A new engine for each command, since built ones such as file.new or layer.delete may change
    // the documents, and the next command's check would then answer for a state the sweep did not
    // set up.
    engine::Engine engine = sweep_engine(with_document);
    // Asked before the run: the check reads the engine, and a command that went through could
    // leave it in a state with a different answer.
    const std::optional<std::string> refusal = expected_refusal(engine, spec);
    const auto outcome = engine::run_command(engine, spec.id, nullptr);
    if (refusal) {
      // Must hold before error() is read on the next line, since a successful outcome has no error
      // to show. A command that wrongly runs stops the sweep here, while a wrong message below is
      // recorded and the loop goes on.
      ASSERT_FALSE(outcome) << spec.id << " ran";
      EXPECT_EQ(outcome.error().display(), *refusal) << spec.id;
    }
    // A built command that can run may still refuse its missing parameters; it never crashes.
  }
}

// Set equality fails both ways: for a handler whose id is not listed, and for a listed id without
// a handler. The second also catches a misspelled or removed command, as its id never enters
// with_handler.
TEST(CatalogueSweep, BuiltCommandsAreExactlyThoseWithHandlers) {
  std::set<std::string_view> with_handler;
  // The loop must take each spec by reference. The set holds string_views into the ids, and a
  // copied spec would be gone at the end of its turn, leaving the views dangling.
  for (const CommandSpec &spec : engine::all_commands())
    if (spec.run)
      with_handler.insert(spec.id);
  EXPECT_EQ(with_handler, built_commands);
}

// With nothing open, checks that need a document fail first, so unbuilt commands behind such a
// check must answer its reason rather than the build message.
TEST(CatalogueSweep, WithoutADocument) { sweep(false); }

// Checks that ask only for an open document now pass, which lets their unbuilt commands reach the
// build message. Checks with further needs, such as two selected layers, still answer their own
// reason.
TEST(CatalogueSweep, WithAOneLayerDocument) { sweep(true); }

} // namespace
