/*
 * Draws the New Layer and Export bodies frame by frame and checks the JSON forms, ImGui's focus
 * state and the layout they leave behind. A form carries a dialog's state from one frame to the
 * next, including the mark that its name field has already been focused. The export test plugs in
 * two column callbacks that record what they receive and where they are drawn. Most checks come
 * after several frames, because ImGui needs more than one to settle focus.
 */
#include "doc/document.hpp"
#include "editor_ui/dialog_bodies.hpp"
#include "editor_ui/language.hpp"
#include "editor_ui/theme.hpp"

#include "frame_harness.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ui {
namespace {

using nlohmann::json;

struct NameField {
  unsigned id = 0;
};

// One frame of the New Layer body in a fixed window; reports the name editor's id.
void new_layer_frame(json &form, NameField &field, bool sizing_pass = false) {
  // The same place and size in each frame keep the later click at (590, 290) inside the window and
  // away from the name field.
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(600, 300));
  ImGui::Begin("##new-layer", nullptr, ImGuiWindowFlags_NoDecoration);
  new_layer_dialog(form, sizing_pass);
  // ImGui hashes an id from the window and the pushed ids, so this must run between Begin and End
  // and use the same two strings as the dialog body. If either differs, the id matches no field.
  ImGui::PushID("new-layer-name");
  field.id = ImGui::GetID("##edit");
  ImGui::PopID();
  ImGui::End();
}

bool whole_text_selected(unsigned id, std::size_t chars) {
  const ImGuiInputTextState *state = ImGui::GetInputTextState(id);
  // There is no state when this field is not the one being edited, which counts as not selected.
  if (!state)
    return false;
  // The selection's start may lie after its end, depending on the direction it was made in, so the
  // two are put in order first.
  const int lo = std::min(state->Stb.select_start, state->Stb.select_end);
  const int hi = std::max(state->Stb.select_start, state->Stb.select_end);
  return lo == 0 && hi == static_cast<int>(chars);
}

TEST(NewLayerPrompt, NameIsSelectedOncePerForm) {
  const LanguageScope english_only(english());
  ui_test::FrameHarness h;
  json form = new_layer_form("Layer 3");
  NameField field;
  // The sizing pass takes no focus and leaves the form alone.
  h.frame([&] { new_layer_frame(form, field, true); });
  EXPECT_FALSE(form.contains("__nameFocused"));
  // Focus requested in one frame reaches the field in a later one, so two frames are drawn before
  // the active id is checked.
  h.frame([&] { new_layer_frame(form, field); });
  h.frame([&] { new_layer_frame(form, field); });
  EXPECT_EQ(form["__nameFocused"], true);
  EXPECT_EQ(ImGui::GetActiveID(), field.id);
  EXPECT_TRUE(whole_text_selected(field.id, 7));
  // Clicking elsewhere takes the focus away; redrawing the same form does not take it back.
  h.click(590, 290, [&] { new_layer_frame(form, field); });
  h.frame([&] { new_layer_frame(form, field); });
  // The mark left in the form is what prevents a second request for focus.
  EXPECT_NE(ImGui::GetActiveID(), field.id);
  // A new dialog (a new form) selects its name again.
  json again = new_layer_form("Layer 4");
  h.frame([&] { new_layer_frame(again, field); });
  h.frame([&] { new_layer_frame(again, field); });
  EXPECT_EQ(ImGui::GetActiveID(), field.id);
  EXPECT_TRUE(whole_text_selected(field.id, 7));
  EXPECT_EQ(again["name"], "Layer 4"); // selecting is not editing
}

TEST(NewLayerPrompt, FormStartsWithTheDocumentsNextName) {
  // The whole object is compared, so a key that is added, missing or changed fails the test.
  EXPECT_EQ(new_layer_form("Layer 2"), (json{{"__newLayer", true},
                                             {"__command", "layer.new.layer"},
                                             {"__label", "New Layer"},
                                             {"name", "Layer 2"},
                                             {"clipToPrevious", false},
                                             {"color", "none"},
                                             {"mode", "Normal"},
                                             {"opacity", 100},
                                             {"fillNeutral", false}}));
}

} // namespace
} // namespace ui

namespace ui {
namespace {

TEST(ExportFrame, ColumnsOnlyWithAnActiveDocument) {
  ui_test::FrameHarness h;
  DialogEnvironment env;
  // The two tops start at different values, so the alignment check cannot pass if neither callback
  // runs.
  float settings_right = 0, preview_left = 0, settings_top = 0, preview_top = -1;
  int calls = 0;
  const doc::Document *seen = nullptr;
  std::optional<ExportSettingsColours> settings_colours;
  std::optional<ExportPreviewColours> preview_colours;
  env.export_columns.export_file_settings = [&](const ExportSettingsColours &colours,
                                                nlohmann::json &, const doc::Document &document) {
    seen = &document;
    settings_colours = colours;
    ++calls;
    settings_top = ImGui::GetCursorScreenPos().y;
    // An item 248 wide gives the column a definite right edge from which the gap to the preview is
    // measured.
    ImGui::Dummy(ImVec2(248, 100));
    settings_right = ImGui::GetItemRectMax().x;
  };
  env.export_columns.export_preview_pane = [&](nlohmann::json &form, const doc::Document &,
                                               const ExportPreviewColours &colours) {
    ++calls;
    preview_colours = colours;
    preview_left = ImGui::GetCursorScreenPos().x;
    preview_top = ImGui::GetCursorScreenPos().y;
    // Written through the reference to show that the callback gets the caller's own form and not a
    // copy.
    form["__seen"] = true;
  };
  nlohmann::json form = {{"__export", true}};
  const auto draw = [&] {
    ImGui::Begin("##export");
    export_dialog_frame(form, env);
    ImGui::End();
  };
  h.frame(draw);
  EXPECT_EQ(calls, 0); // no document: nothing is drawn
  env.active_document = std::make_shared<const doc::Document>(
      doc::new_document("d", 64, 48, color::ColorMode::Rgb, color::SampleFormat::U8));
  h.frame(draw);
  EXPECT_EQ(calls, 2);
  // The row leaves 12 pixels between the right edge of the settings and the left edge of the
  // preview.
  EXPECT_FLOAT_EQ(preview_left - settings_right, 12);
  EXPECT_FLOAT_EQ(preview_top, settings_top) << "one row, top-aligned";
  const Palette palette = theme_palette();
  // Both optionals must be filled before the checks below read through them.
  ASSERT_TRUE(settings_colours && preview_colours);
  EXPECT_EQ(settings_colours->heading, palette.text);
  EXPECT_EQ(settings_colours->secondary_text, palette.text_weak);
  EXPECT_EQ(settings_colours->warning, palette.warning);
  EXPECT_EQ(preview_colours->secondary_text, palette.text_weak);
  EXPECT_EQ(preview_colours->outline, palette.control_border);
  EXPECT_EQ(form["__seen"], true);
  EXPECT_EQ(seen, env.active_document.get());
}

} // namespace
} // namespace ui

#include "editor_ui/dialog_host.hpp"

namespace ui {
namespace {

TEST(NewLayerPrompt, EnterInTheNameFieldConfirms) {
  const LanguageScope english_only(english());
  ui_test::FrameHarness h;
  // The context points at both forms, so they live outside the lambda and anything the body writes
  // into the working copy is still there in the next frame.
  const nlohmann::json form = new_layer_form("Layer 1");
  nlohmann::json work = form;
  DialogResult result = DialogResult::Undecided;
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::Begin("##new-layer-dialog", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize);
    DialogBodyContext ctx;
    ctx.form = &form;
    ctx.work_form = &work;
    ctx.dialog_id = 3;
    ctx.enter_allowed = true;
    ctx.has_editable_fields = true;
    (void)dialog_body(ctx);
    // The context is built anew in each frame, so the result is copied out before it goes; the
    // variable holds the answer of the latest frame only.
    result = ctx.result;
    ImGui::End();
  };
  // Three frames give the auto-sized window time to settle and the name field time to take the
  // focus.
  for (int i = 0; i < 3; ++i)
    h.frame(draw);
  // Without an active field, Enter might confirm by another route and the test would prove nothing
  // about the name field.
  ASSERT_NE(ImGui::GetActiveID(), 0u); // the name field has the keyboard
  EXPECT_EQ(result, DialogResult::Undecided);
  h.key(ImGuiKey_Enter);
  h.frame(draw); // the field lets go of the keyboard on Enter, and the row confirms
  EXPECT_EQ(result, DialogResult::Confirmed);
}

} // namespace
} // namespace ui
