// What a confirmed dialog runs: each dialog family's command and parameters built from its form,
// the forms that cannot become a command, and the commit through the dialog list (the layer it
// adds, the error it keeps the dialog open with, the Layer Style picker that blocks it).

#include "app/app_launch.hpp"
#include "app/dialog_commits.hpp"
#include "app/editor_app.hpp"

#include "engine/run_command.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Checks how a confirmed form turns into an engine command and what confirming does to the dialog
// list. Editors here come from this helper, which makes blank 16 by 16 documents through file.new,
// so the last one made is the active one. The first two tests stop at app::dialog_command: a JSON
// form goes in, and the command id with its parameters, or an error text, comes out without being
// run. The others open a dialog, keep the id that open_dialog returns, and settle or commit it by
// that id. They then read the result from the engine, the dialog stack and the status message.
std::unique_ptr<app::EditorApp> editor_with_documents(int count) {
  auto editor = app::create_app(app::AppLaunch{}, {});
  for (int i = 0; i < count; ++i) {
    auto made = engine::run_command(editor->engine, "file.new", {{"width", 16}, {"height", 16}});
    EXPECT_TRUE(made) << made.error().display();
  }
  return editor;
}

// One row of the table below. The text in what only labels a failure; form is the input, and
// command with params is the expected outcome.
struct CommitCase {
  const char *what;
  json form;
  const char *command; // nullptr: nothing runs
  json params;
};

TEST(DialogCommits, EachDialogRunsItsCommandWithTheFormsOwnKeys) {
  // Two documents make the Duplicate rows tell apart: destination 1 is the active document and
  // gives layer.duplicate, while 0 is another open one and gives layer.copyToDocument with the
  // layer wrapped in a list.
  auto editor = editor_with_documents(2); // the second is active
  // Keys that start with two underscores choose the dialog family and must not reach the
  // parameters. A family marker wins over __command, as the first row's "x" shows. Opacity is
  // converted for New Layer only: 50 becomes 0.5 there, while Fill passes 40 on as 40.
  const CommitCase cases[] = {
      {"New Layer's opacity percent becomes a fraction",
       {{"__newLayer", true}, {"__command", "x"}, {"name", "Layer 1"}, {"opacity", 50}},
       "layer.new.layer",
       {{"name", "Layer 1"}, {"opacity", 0.5}}},
      {"Fill", {{"__fill", true}, {"contents", "black"}}, "edit.fill", {{"contents", "black"}}},
      {"a Fill and Stroke form is the Fill it shows",
       {{"__fill", true}, {"__stroke", true}, {"opacity", 40}},
       "edit.fill",
       {{"opacity", 40}}},
      {"Stroke", {{"__stroke", true}, {"width", 3}}, "edit.stroke", {{"width", 3}}},
      {"Guide Layout",
       {{"__guideLayout", true}, {"columns", 4}},
       "view.newGuideLayout",
       {{"columns", 4}}},
      {"Duplicate into a new document",
       {{"__duplicateLayer", true}, {"destination", "new"}, {"name", "c"}, {"documentName", "D"}},
       "layer.duplicate",
       {{"name", "c"}, {"document", "new"}, {"documentName", "D"}}},
      {"Duplicate within the active document",
       {{"__duplicateLayer", true}, {"destination", 1}, {"name", "c"}, {"documentName", "D"}},
       "layer.duplicate",
       {{"name", "c"}}},
      {"Duplicate into another open document copies there",
       {{"__duplicateLayer", true}, {"destination", 0u}, {"name", "c"}, {"layer", 7}},
       "layer.copyToDocument",
       {{"name", "c"}, {"layers", {7}}, {"document", 0}}},
      {"Insert Stop with the defaults it sends",
       {{"__insertStop", true}, {"action", 2}},
       "actions.insert",
       {{"action", 2},
        {"at", nullptr},
        {"id", "actions.stopMessage"},
        {"params", {{"message", ""}, {"allowContinue", false}}}}},
      {"Insert Stop at a step",
       {{"__insertStop", true},
        {"action", 2},
        {"at", 5},
        {"message", "m"},
        {"allowContinue", true}},
       "actions.insert",
       {{"action", 2},
        {"at", 5},
        {"id", "actions.stopMessage"},
        {"params", {{"message", "m"}, {"allowContinue", true}}}}},
      {"New Brush Preset sends only the preset's keys",
       {{"__newBrushPreset", true}, {"name", "Soft"}, {"captureSize", false}, {"spacing", 3}},
       "brush.presets.save",
       {{"name", "Soft"}, {"captureSize", false}}},
      {"New Guide with a custom colour",
       {{"__newGuide", true},
        {"orientation", "vertical"},
        {"position", "2cm"},
        {"color", "custom"},
        {"customColor", "#112233"}},
       "view.newGuide",
       {{"orientation", "vertical"}, {"position", "2cm"}, {"color", "#112233"}}},
      {"New Guide with its defaults and a position",
       {{"__newGuide", true}, {"position", " +.5 PX "}},
       "view.newGuide",
       {{"orientation", "horizontal"}, {"position", " +.5 PX "}, {"color", "cyan"}}},
      {"Editing a guide names it as it stands",
       {{"__newGuide", true},
        {"__edit", {{"orientation", "horizontal"}, {"index", 1}}},
        {"orientation", "vertical"},
        {"position", "10"},
        {"color", "green"}},
       "view.editGuide",
       {{"orientation", "horizontal"},
        {"index", 1},
        {"newOrientation", "vertical"},
        {"position", "10"},
        {"color", "green"}}},
      {"any other form runs its __command",
       {{"__patternFill", true}, {"__command", "layer.patternFillOptions"}, {"scale", 200}},
       "layer.patternFillOptions",
       {{"scale", 200}}},
      {"Reset All Tools puts the current brush back to its defaults",
       {{"__resetAllTools", true}, {"message", "Reset all tools to their default settings?"}},
       "tools.setBrush",
       {{"reset", true}}},
      {"a form without a command runs nothing", {{"__maskTrash", true}}, nullptr, {}},
  };
  for (const CommitCase &c : cases) {
    // The result has two layers: the outer one holds an error text when the form is refused, the
    // inner one is empty when the form is fine but has nothing to run.
    const auto got = app::dialog_command(editor->engine, c.form);
    ASSERT_TRUE(got) << c.what << ": " << (got ? "" : got.error());
    // A row without a command ends here, because the checks further down dereference the inner
    // optional, which is empty for such a row.
    if (!c.command) {
      EXPECT_FALSE(got->has_value()) << c.what;
      continue;
    }
    ASSERT_TRUE(got->has_value()) << c.what;
    EXPECT_EQ((*got)->id, c.command) << c.what;
    // The whole object is compared, so a surplus key fails as surely as a missing one; the brush
    // preset row relies on this to show that spacing is dropped.
    EXPECT_EQ((*got)->params.json(), c.params) << c.what;
  }
}

TEST(DialogCommits, FormsThatNameNothingUsableAreRefusedBeforeAnythingRuns) {
  // With a single document open, 0 is the one valid destination, which makes destination 1 below
  // the first index past the end.
  auto editor = editor_with_documents(1);
  // The rows cover a key that is absent, of the wrong type or out of range: an action given as the
  // string "2" or as -1 is refused just like a missing one, and __edit has to be an object naming
  // the guide, not a bare true.
  const std::pair<json, const char *> cases[] = {
      {{{"__insertStop", true}}, "the dialog names no action"},
      {{{"__insertStop", true}, {"action", "2"}}, "the dialog names no action"},
      {{{"__insertStop", true}, {"action", -1}}, "the dialog names no action"},
      {{{"__duplicateLayer", true}, {"destination", 2.0}},
       "the destination is not an open document"},
      {{{"__duplicateLayer", true}, {"destination", 1}}, "the destination is not an open document"},
      {{{"__duplicateLayer", true}, {"destination", -1}},
       "the destination is not an open document"},
      {{{"__newGuide", true}, {"position", "1"}, {"__edit", true}}, "the dialog names no guide"},
  };
  for (const auto &[form, error] : cases) {
    const auto got = app::dialog_command(editor->engine, form);
    ASSERT_FALSE(got) << form;
    EXPECT_EQ(got.error(), error) << form;
  }
  // Each text breaks the number-then-unit form in its own way: nothing at all, a unit without a
  // number, an unknown unit, a second decimal point, a second sign, and a space inside the unit.
  for (const char *position : {"", "px", "12 furlongs", "1.2.3cm", "--4", "5 c m"}) {
    const auto got =
        app::dialog_command(editor->engine, {{"__newGuide", true}, {"position", position}});
    ASSERT_FALSE(got) << position;
    EXPECT_NE(got.error().find("The position must be a number"), std::string::npos);
  }
  // The accepted forms mark the limits of the same rule: the unit may be left out, a sign may
  // lead, a space may separate number and unit, and "1.pc" reads as the number "1." followed by
  // pc.
  for (const char *position : {"120", "-3.5cm", "50%", "2 in", "1.pc"})
    EXPECT_TRUE(app::dialog_command(editor->engine, {{"__newGuide", true}, {"position", position}}))
        << position;
}

TEST(DialogCommits, AConfirmedNewLayerAddsTheLayerAtTheChosenOpacityAndCloses) {
  auto editor = editor_with_documents(1);
  // The dialog only holds its form at this point; no layer exists until it is settled as
  // confirmed.
  const auto id = app::open_dialog(editor->pending_dialogs, ui::DialogKind::Form, "New Layer",
                                   {{"__newLayer", true},
                                    {"name", "Glaze"},
                                    {"mode", "Multiply"},
                                    {"opacity", 40},
                                    {"fillNeutral", false}});
  app::settle_dialog(*editor, id, ui::DialogResult::Confirmed);
  // The status message is printed on failure because a refused commit leaves its reason there.
  EXPECT_TRUE(editor->pending_dialogs.stack.empty()) << editor->status_message;
  const auto &layers = editor->engine.documents.back().state->layers;
  // The new document starts with one layer, so two means that exactly one was added, and the new
  // one is last in the list.
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(layers.back().name, "Glaze");
  // The form's 40 percent arrives as 0.4, which shows that the conversion survives the whole path
  // from the form to the layer.
  EXPECT_FLOAT_EQ(layers.back().opacity, 0.4f);
}

TEST(DialogCommits, AConfirmedResetAllToolsPutsTheCurrentBrushBackToItsDefaults) {
  auto editor = editor_with_documents(1);
  // Reads the size back through the brush.get command; a failed command is reported and gives a
  // JSON null, which equals no number.
  const auto brush_size = [&] {
    auto brush = engine::run_command(editor->engine, "brush.get", json::object());
    EXPECT_TRUE(brush) << brush.error().display();
    return brush ? brush->value.json().value("size", json()) : json();
  };
  // Taken before the brush is touched, so the test compares against the real default and need not
  // know its value.
  const json default_size = brush_size();
  auto sized = engine::run_command(editor->engine, "tools.setBrush", {{"size", 77}});
  ASSERT_TRUE(sized) << sized.error().display();
  // Proves that the size really changed; without this the last check would also pass if setBrush
  // had done nothing.
  ASSERT_EQ(brush_size(), 77);
  const auto id = app::open_dialog(
      editor->pending_dialogs, ui::DialogKind::Form, "Reset All Tools",
      {{"__resetAllTools", true}, {"message", "Reset all tools to their default settings?"}});
  app::settle_dialog(*editor, id, ui::DialogResult::Confirmed);
  EXPECT_TRUE(editor->pending_dialogs.stack.empty()) << editor->status_message;
  EXPECT_EQ(brush_size(), default_size);
}

TEST(DialogCommits, AFailedNewGuideStaysOpenWithTheErrorAboveItsFields) {
  auto editor = editor_with_documents(1);
  // "ten" is not a number, so the form is refused while its command is being built and no guide
  // command runs.
  const auto id = app::open_dialog(editor->pending_dialogs, ui::DialogKind::Form, "New Guide",
                                   {{"__newGuide", true}, {"position", "ten"}});
  app::settle_dialog(*editor, id, ui::DialogResult::Confirmed);
  // The lookup gives null once a dialog has left the list, so a non-null result is the proof that
  // it stayed open.
  const app::PendingDialog *dialog = app::find_dialog(editor->pending_dialogs, id);
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(editor->status_is_error);
  // The key is asserted before it is read, so a missing error text stops the test here. The dialog
  // and the status line must then show the same text.
  ASSERT_TRUE(dialog->form.json().contains("__error"));
  EXPECT_EQ(dialog->form.json()["__error"], editor->status_message);
}

TEST(DialogCommits, APendingLayerStylePickerBlocksOtherCommitsButNotItself) {
  auto editor = editor_with_documents(1);
  app::PendingDialogs &dialogs = editor->pending_dialogs;
  // This ordinary dialog lies under the other two and is committed twice: once while the picker is
  // open and once after it has gone.
  const auto layer = app::open_dialog(dialogs, ui::DialogKind::Form, "New Layer",
                                      {{"__newLayer", true}, {"name", "Under the picker"}});
  const auto style =
      app::open_dialog(dialogs, ui::DialogKind::LayerStyle, "Layer Style",
                       {{"color", "#000000"}, {"__pickColor", {{"field", "color"}}}});
  // The __pickColor entry in the Layer Style form names the field to edit. The picker opened for
  // it is a dialog of its own with its own id.
  const auto picker = app::open_requested_color_picker(dialogs, style);
  ASSERT_TRUE(picker);
  const auto refused = app::commit_pending_dialog(*editor, layer);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "confirm or cancel the Layer Style color picker first");
  // The new colour is put into the picker's form, not the style's; committing the picker has to
  // carry it over to the field that was named.
  app::find_dialog(dialogs, *picker)->form.json()["color"] = "#ff8800";
  EXPECT_TRUE(app::commit_pending_dialog(*editor, *picker));
  EXPECT_EQ(app::find_dialog(dialogs, style)->form.json()["color"], "#ff8800");
  // Commit and closing are separate calls here: the picker is settled after its commit, and only
  // then is the New Layer form tried again.
  app::settle_dialog(*editor, *picker, ui::DialogResult::Dismissed);
  const auto after = app::commit_pending_dialog(*editor, layer);
  EXPECT_TRUE(after) << "the picker is gone: " << (after ? "" : after.error());
}

} // namespace
