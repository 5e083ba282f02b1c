// A dialog whose values do not allow confirming yet (Load Files into Stack without files, the
// crop preset dialogs without a name or a ticked preset) keeps OK disabled in the window: Enter
// leaves it open, and "ui.dialog.confirm" answers why and leaves it open too.

#include "chrome_window.hpp"

#include "app/control_window_methods.hpp"
#include "app/dialog_commits.hpp"
#include "app/pending_dialogs.hpp"

#include "engine/presets_startup.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include <variant>

namespace {

using nlohmann::json;

// The reply of a window method that answers at once.
json confirm_reply(app::EditorApp &editor, std::uint64_t dialog) {
  auto outcome = app::handle_window_method(editor, "ui.dialog.confirm", {{"dialog", dialog}});
  if (!outcome || !std::holds_alternative<app::ControlReply>(*outcome))
    return "no immediate reply";
  return std::get<app::ControlReply>(*outcome).reply.json();
}

json refused_with(const std::string &text) { return {{"error", text}, {"ok", false}}; }

void give_crop_presets(app::EditorApp &editor, json presets) {
  editor.engine.presets->libraries.tool_presets = doc::JsonValue(std::move(presets));
}

// Frames until the dialog is placed and its buttons drawn, then Enter pressed in a frame of its
// own.
void press_enter_in_dialog(app_test::ChromeWindow &window) {
  for (int i = 0; i < 3; ++i)
    window.frame();
  window.press_key(ImGuiKey_Enter);
  window.frame();
}

TEST(DialogConfirm, DeleteCropPresetWaitsForATickedPresetInTheWindowAndOverControl) {
  app_test::ChromeWindow window;
  app::EditorApp &editor = *window.editor;
  give_crop_presets(editor, json::array({{{"name", "Square"}, {"tool", "crop"}},
                                         {{"name", "Soft"}, {"tool", "brush"}}}));
  const auto id = app::open_dialog(
      editor.pending_dialogs, ui::DialogKind::Form, "Delete Crop Preset",
      {{"__cropPresetDelete", true}, {"__label", "Delete Crop Preset"}, {"selected", {"Soft"}}});
  press_enter_in_dialog(window);
  EXPECT_TRUE(app::find_dialog(editor.pending_dialogs, id)) << "OK is disabled: Enter waits";
  EXPECT_EQ(confirm_reply(editor, id), refused_with("Select the crop presets to delete"));
  ASSERT_TRUE(app::find_dialog(editor.pending_dialogs, id)) << "a refused confirm keeps it open";
  EXPECT_EQ(editor.status_message, "Select the crop presets to delete");

  // OK is the first button of the row at the foot of the dialog's window.
  const ImGuiWindow *shown =
      ImGui::FindWindowByName(fmt::format("##pending-dialog-{}", id).c_str());
  ASSERT_TRUE(shown);
  const ImVec2 padding = ImGui::GetStyle().WindowPadding;
  const ImVec2 ok(shown->Pos.x + padding.x + 20, shown->Pos.y + shown->Size.y - padding.y - 8);
  window.click(ok.x, ok.y, 0);
  window.frame();
  EXPECT_TRUE(app::find_dialog(editor.pending_dialogs, id)) << "a click on the disabled OK";

  app::find_dialog(editor.pending_dialogs, id)->form.json()["selected"] = {"Square"};
  window.click(ok.x, ok.y, 0);
  window.frame();
  EXPECT_FALSE(app::find_dialog(editor.pending_dialogs, id)) << "a ticked crop preset enables OK";
}

TEST(DialogConfirm, NewCropPresetAndLoadStackAnswerWhyOverControl) {
  app_test::ChromeWindow window;
  app::EditorApp &editor = *window.editor;
  app::PendingDialogs &dialogs = editor.pending_dialogs;
  const struct {
    json form;
    std::string refusal;
  } cases[] = {
      {{{"__cropPresetNew", true}, {"name", "   "}}, "Enter a name for the crop preset"},
      {{{"__loadStack", true},
        {"__command", "file.scripts.loadFilesIntoStack"},
        {"use", "files"},
        {"files", json::array()}},
       "Add the files to load"},
      {{{"__loadStack", true},
        {"__command", "file.scripts.statistics"},
        {"use", "folder"},
        {"folder", ""}},
       "Choose a folder to load"},
  };
  for (const auto &c : cases) {
    const auto id = app::open_dialog(dialogs, ui::DialogKind::Form, "Dialog", c.form);
    press_enter_in_dialog(window);
    EXPECT_TRUE(app::find_dialog(dialogs, id)) << c.form.dump();
    EXPECT_EQ(confirm_reply(editor, id), refused_with(c.refusal)) << c.form.dump();
    EXPECT_TRUE(app::find_dialog(dialogs, id)) << c.form.dump();
    EXPECT_EQ(app::confirm_refusal(editor.engine, c.form), c.refusal);
    app::settle_dialog(editor, id, ui::DialogResult::Dismissed);
  }
  EXPECT_TRUE(dialogs.stack.empty());
  EXPECT_FALSE(app::confirm_refusal(editor.engine, {{"__newLayer", true}}));
}

} // namespace
