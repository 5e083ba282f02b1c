// The dialog stack: the Color Picker a form asks for and the colour written back into its field,
// the command a confirmed form runs, and the topmost dialog drawn and settled by the frame.

#include "chrome_window.hpp"

#include "app/pending_dialogs.hpp"
#include "window/dialog_window.hpp"

#include "editor_ui/brush_preset_editor.hpp"
#include "editor_ui/dialog_bodies.hpp"
#include "engine/run_command.hpp"

#include <doc/document.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Follows dialogs through the stack in pending_dialogs, where the last entry is the topmost.
// open_dialog adds an entry and returns its id, and open_requested_color_picker takes a form's
// "__pickColor" request and puts a picker above it. settle_dialog then closes an entry according
// to its result: a confirmed picker writes its colour into the form that asked, and a confirmed
// form runs its "__command" and stays open if that fails. The first tests call these steps
// directly on an app without a window, while the later ones reach them through frames and the
// Enter key. Entries are found again by id, because settling changes the stack.
json fill_form_asking_for(json request, json color = "#336699") {
  return {{"__fill", true}, {"contents", "color"}, {"color", color}, {"__pickColor", request}};
}

TEST(PendingDialogs, AColourRequestOpensAPickerOnTheFieldsColourAndConfirmingWritesItBack) {
  auto editor = app::create_app(app::AppLaunch{}, {});
  app::PendingDialogs &dialogs = editor->pending_dialogs;
  const auto fill = app::open_dialog(
      dialogs, ui::DialogKind::Form, "Fill",
      fill_form_asking_for({{"title", "Color Picker (Fill Color)"}, {"field", "color"}}));
  const auto picker = app::open_requested_color_picker(dialogs, fill);
  ASSERT_TRUE(picker);
  EXPECT_FALSE(app::find_dialog(dialogs, fill)->form.json().contains("__pickColor"));
  ASSERT_EQ(dialogs.stack.size(), 2u);
  // This reference points into the stack, so it must not be used once the picker is settled below.
  const app::PendingDialog &top = dialogs.stack.back();
  EXPECT_EQ(top.id, *picker);
  EXPECT_EQ(top.title, "Color Picker (Fill Color)");
  EXPECT_TRUE(ui::is_color_picker_dialog(top.form.json()));
  EXPECT_EQ(top.form.json()["color"], "#336699");
  // "__orig" starts equal to "color"; only "color" is edited afterwards.
  EXPECT_EQ(top.form.json()["__orig"], "#336699");
  EXPECT_FALSE(app::open_requested_color_picker(dialogs, fill)) << "the request was taken";

  // Writes to the picker's own form. The Fill form keeps #336699 until the picker is confirmed.
  app::find_dialog(dialogs, *picker)->form.json()["color"] = "#ff0000";
  app::settle_dialog(*editor, *picker, ui::DialogResult::Confirmed);
  ASSERT_EQ(dialogs.stack.size(), 1u);
  // The request's "field" named "color", so that key of the Fill form receives the picked value.
  EXPECT_EQ(dialogs.stack.back().form.json()["color"], "#ff0000");

  // A cancelled picker leaves the field as it was.
  app::find_dialog(dialogs, fill)->form.json()["__pickColor"] = {{"field", "color"}};
  // This request has no "title", which is why the picker falls back to "Color Picker".
  const auto second = app::open_requested_color_picker(dialogs, fill);
  ASSERT_TRUE(second);
  EXPECT_EQ(dialogs.stack.back().title, "Color Picker");
  app::find_dialog(dialogs, *second)->form.json()["color"] = "#00ff00";
  app::settle_dialog(*editor, *second, ui::DialogResult::Dismissed);
  // Still #ff0000 from the first, confirmed picker; the #00ff00 typed into the second one is lost
  // with it.
  EXPECT_EQ(app::find_dialog(dialogs, fill)->form.json()["color"], "#ff0000");
}

TEST(PendingDialogs, MalformedColourRequestsAreDroppedAndAnUnreadableColourStartsBlack) {
  auto editor = app::create_app(app::AppLaunch{}, {});
  app::PendingDialogs &dialogs = editor->pending_dialogs;
  // The three ways to be malformed: not an object, an object without "field", and a "field" that
  // is not a string. Each form stays open, which the count at the end relies on.
  for (const json &request : {json("color"), json::object(), json({{"field", 3}})}) {
    const auto id =
        app::open_dialog(dialogs, ui::DialogKind::Form, "Fill", fill_form_asking_for(request));
    EXPECT_FALSE(app::open_requested_color_picker(dialogs, id)) << request;
    // The request is removed even though no picker opened, so it is not met again on a later call.
    EXPECT_FALSE(app::find_dialog(dialogs, id)->form.json().contains("__pickColor")) << request;
  }
  const auto id = app::open_dialog(dialogs, ui::DialogKind::Form, "Stroke",
                                   fill_form_asking_for({{"field", "color"}}, "red"));
  // A bad colour is no reason to refuse, unlike a bad request: "red" is not in #rrggbb form, so
  // the picker opens on black.
  ASSERT_TRUE(app::open_requested_color_picker(dialogs, id));
  EXPECT_EQ(dialogs.stack.back().form.json()["color"], "#000000");
  // The dialog it was opened for closes first: the picked colour has nowhere to go.
  app::settle_dialog(*editor, id, ui::DialogResult::Dismissed);
  app::settle_dialog(*editor, dialogs.stack.back().id, ui::DialogResult::Confirmed);
  // Five dialogs were opened, three Fill forms, the Stroke form and its picker, and the last two
  // are settled.
  EXPECT_EQ(dialogs.stack.size(), 3u) << "only the three malformed ones are left";
}

TEST(PendingDialogs, AConfirmedFormRunsItsCommandAndAFailureKeepsTheDialogOpen) {
  // Keys beginning with "__" are the dialog's own and are left out of the command's parameters, so
  // of the three only "opacity" remains.
  EXPECT_EQ(app::command_params({{"__command", "x"}, {"__fill", true}, {"opacity", 50}}),
            json({{"opacity", 50}}));
  // A form that is not an object yields empty parameters instead of passing the array on.
  EXPECT_EQ(app::command_params(json::array()), json::object());

  auto editor = app::create_app(app::AppLaunch{}, {});
  app::PendingDialogs &dialogs = editor->pending_dialogs;
  // A command name that does not exist makes the run fail for certain, and the name can then be
  // looked for in the status message.
  const auto failing =
      app::open_dialog(dialogs, ui::DialogKind::Form, "Fill", {{"__command", "no.suchCommand"}});
  app::settle_dialog(*editor, failing, ui::DialogResult::Confirmed);
  EXPECT_TRUE(app::find_dialog(dialogs, failing)) << "kept to be corrected or cancelled";
  EXPECT_TRUE(editor->status_is_error);
  EXPECT_NE(editor->status_message.find("no.suchCommand"), std::string::npos);
  app::settle_dialog(*editor, failing, ui::DialogResult::Dismissed);
  EXPECT_FALSE(app::find_dialog(dialogs, failing)) << "cancelling runs nothing";

  const auto message =
      app::open_dialog(dialogs, ui::DialogKind::Message, "Note", {{"message", "Done"}});
  // Undecided is the result of a dialog nobody has answered yet, and settling with it must change
  // nothing.
  app::settle_dialog(*editor, message, ui::DialogResult::Undecided);
  EXPECT_TRUE(app::find_dialog(dialogs, message)) << "still open";
  // This dialog has no "__command", so confirming it simply closes it.
  app::settle_dialog(*editor, message, ui::DialogResult::Confirmed);
  EXPECT_TRUE(dialogs.stack.empty());
}

TEST(PendingDialogs, TheFrameTurnsASwatchRequestIntoAPickerWhoseEnterWritesTheColourBack) {
  app_test::ChromeWindow window;
  app::PendingDialogs &dialogs = window.editor->pending_dialogs;
  const auto fill =
      app::open_dialog(dialogs, ui::DialogKind::Form, "Fill",
                       {{"__fill", true}, {"contents", "color"}, {"color", "#336699"}});
  window.frame();
  window.frame();
  ASSERT_EQ(dialogs.stack.size(), 1u) << "an undecided dialog stays";
  // Sets the request in the form directly, in place of a click on the swatch. The next frame has
  // to notice it and open the picker by itself.
  app::find_dialog(dialogs, fill)->form.json()["__pickColor"] = {{"title", "Pick"},
                                                                 {"field", "color"}};
  window.frame();
  ASSERT_EQ(dialogs.stack.size(), 2u);
  const auto picker = dialogs.stack.back().id;
  // The picker is drawn once before Enter is sent, the same order the message box needs in the
  // next test.
  window.frame();
  app::find_dialog(dialogs, picker)->form.json()["color"] = "#ff0000";
  window.press_key(ImGuiKey_Enter);
  window.frame();
  ASSERT_EQ(dialogs.stack.size(), 1u);
  EXPECT_EQ(dialogs.stack.back().form.json()["color"], "#ff0000");
  // The state lives in PendingDialogs and not in the picker's entry, so it outlasts the closed
  // picker.
  EXPECT_TRUE(window.editor->pending_dialogs.color_picker_state.json().is_object())
      << "the picker's state is remembered";
}

TEST(PendingDialogs, TheAboutBoxShowsTheSystemInformationAndAMessageClosesOnEnter) {
  app_test::ChromeWindow window;
  // A recognisable adapter name, so that gpu_info_of can be seen to carry it over.
  window.editor->gpu_status.adapter_name = "llvmpipe";
  app::PendingDialogs &dialogs = window.editor->pending_dialogs;
  const auto message =
      app::open_dialog(dialogs, ui::DialogKind::Message, "Note", {{"message", "Saved"}});
  // Opened second, so it lies above the message and is the dialog the frames draw and settle.
  const auto about =
      app::open_dialog(dialogs, ui::DialogKind::About, "About", {{"systemInfo", true}});
  for (int i = 0; i < 3; ++i)
    window.frame();
  EXPECT_EQ(dialogs.stack.back().id, about) << "an undecided About box stays";
  EXPECT_EQ(app::gpu_info_of(window.editor->gpu_status).adapter, "llvmpipe");
  // Closing the About box makes the message topmost, and only then can Enter reach it.
  app::settle_dialog(*window.editor, about, ui::DialogResult::Dismissed);
  window.frame(); // the message's buttons are drawn once before Enter counts
  window.press_key(ImGuiKey_Enter);
  window.frame();
  EXPECT_FALSE(app::find_dialog(dialogs, message));
}

TEST(PendingDialogs, EnterInTheWindowsNewLayerDialogAddsTheLayerThroughItsCommit) {
  app_test::ChromeWindow window;
  // The new layer needs a document to go into. The document starts with one layer, hence the two
  // expected at the end.
  auto made = engine::run_command(window.editor->engine, "file.new", {{"width", 8}, {"height", 8}});
  ASSERT_TRUE(made) << made.error().display();
  json form = ui::new_layer_form("Layer 1");
  // The form holds opacity in percent and the layer holds a fraction: 25 becomes 0.25.
  form["opacity"] = 25;
  app::open_dialog(window.editor->pending_dialogs, ui::DialogKind::Form, "New Layer", form);
  for (int i = 0; i < 4; ++i)
    window.frame(); // placed, sized, the name field takes the keyboard
  window.press_key(ImGuiKey_Enter);
  window.frame();
  // An empty stack means the commit succeeded, since a failed command would keep the dialog open.
  // The status message is printed to explain a failure.
  EXPECT_TRUE(window.editor->pending_dialogs.stack.empty()) << window.editor->status_message;
  const auto &layers = window.editor->engine.documents.back().state->layers;
  ASSERT_EQ(layers.size(), 2u);
  // The added layer is last in the list, after the one the document was made with.
  EXPECT_EQ(layers.back().name, "Layer 1");
  EXPECT_FLOAT_EQ(layers.back().opacity, 0.25f);
}

// Without a "brush" of its own the New Brush Preset dialog previews the current brush, which the
// window asks of the engine.
TEST(PendingDialogs, TheNewBrushPresetDialogPreviewsTheEnginesCurrentBrush) {
  app_test::ChromeWindow window;
  engine::Engine &engine = window.editor->engine;
  auto sized = engine::run_command(engine, "tools.setBrush", {{"size", 77}, {"hardness", 0.25}});
  ASSERT_TRUE(sized) << sized.error().display();
  auto current = engine::run_command(engine, "brush.get", json::object());
  ASSERT_TRUE(current) << current.error().display();
  // The empty object stands for a form without "brush", so the size and hardness can only come
  // from the engine's answer.
  const ui::BrushPreviewShape shape = ui::previewed_brush(json::object(), &current->value.json());
  EXPECT_DOUBLE_EQ(shape.size, 77);
  EXPECT_DOUBLE_EQ(shape.hardness, 0.25);
  // The frames show only that a preset with an empty name keeps its dialog open; the previewed
  // values were checked above.
  const auto id = app::open_dialog(window.editor->pending_dialogs, ui::DialogKind::Form,
                                   "New Brush Preset", {{"__newBrushPreset", true}, {"name", ""}});
  for (int i = 0; i < 3; ++i)
    window.frame();
  EXPECT_TRUE(app::find_dialog(window.editor->pending_dialogs, id)) << "an unnamed preset waits";
}

} // namespace
