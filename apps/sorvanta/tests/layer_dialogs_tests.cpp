// The layer prompts opened as pending dialogs: the form New Layer starts from.

#include "chrome_window.hpp"

#include "app/layer_dialogs.hpp"
#include "app/pending_dialogs.hpp"

#include "engine/run_command.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// Opens the New Layer prompt in an in-process editor, first without a document and then with one,
// and reads the resulting form from the stack of pending dialogs.
TEST(LayerDialogs, NewLayerStartsFromTheNextFreeNameOfTheActiveDocument) {
  app_test::ChromeWindow window;
  app::EditorApp &editor = *window.editor;
  const auto refused = app::open_new_layer_dialog(editor);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "no document open");
  // A refused prompt must leave nothing on the stack.
  EXPECT_TRUE(editor.pending_dialogs.stack.empty());

  ASSERT_TRUE(engine::run_command(editor.engine, "file.new", {{"width", 8}, {"height", 8}}));
  // Takes the name "Layer 1", so the form has to suggest "Layer 2".
  ASSERT_TRUE(engine::run_command(editor.engine, "layer.new.layer", {{"name", "Layer 1"}}));
  const auto id = app::open_new_layer_dialog(editor);
  ASSERT_TRUE(id.has_value()) << id.error();
  ASSERT_EQ(editor.pending_dialogs.stack.size(), 1u);
  // A reference into the stack, valid while nothing is pushed or popped.
  const app::PendingDialog &dialog = editor.pending_dialogs.stack.back();
  EXPECT_EQ(dialog.id, *id);
  EXPECT_EQ(dialog.kind, ui::DialogKind::Form);
  const nlohmann::json &form = dialog.form.json();
  EXPECT_EQ(form.value("name", ""), "Layer 2");
  EXPECT_EQ(form.value("__command", ""), "layer.new.layer");
  EXPECT_EQ(form.value("mode", ""), "Normal");
  EXPECT_EQ(form.value("opacity", 0), 100);
  EXPECT_EQ(form.value("color", ""), "none");
  // The fallback is the opposite of the expected value, so a missing key fails the check.
  EXPECT_FALSE(form.value("clipToPrevious", true));
  EXPECT_FALSE(form.value("fillNeutral", true));
}

} // namespace
