/*
 * Checks the brush preset dialog: which names it accepts, how the preview picks its size and
 * brush, and when Enter confirms. The first two tests call the helper functions directly, while
 * the last runs the dialog body in real frames. The tests that depend on text or names pin the
 * language to English.
 */
#include "editor_ui/brush_preset_editor.hpp"
#include "editor_ui/dialog_host.hpp"
#include "editor_ui/language.hpp"

#include "frame_harness.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ui {
namespace {

using nlohmann::json;

TEST(BrushPresetFrame, NameRule) {
  const LanguageScope english_only(english());
  // Names are compared after trimming, Unicode spaces included, and with ASCII case folded. A
  // missing, non-string or blank name gives the same error.
  const std::vector<std::string> taken = {"Soft Round", "Ärger"};
  const std::optional<std::string> empty = "Enter a name for the brush preset";
  const std::optional<std::string> exists = "A brush preset with this name already exists";
  const std::pair<json, std::optional<std::string>> cases[] = {
      {json::object(), empty},
      {{{"name", 5}}, empty},
      {{{"name", "   "}}, empty},
      {{{"name", "\xc2\xa0\xe3\x80\x80"}}, empty}, // no-break and ideographic spaces
      {{{"name", " soft ROUND "}}, exists},
      {{{"name", "\xc2\xa0Soft Round\xe2\x80\x83"}}, exists},
      {{{"name", "Soft Round 2"}}, std::nullopt},
      {{{"name", "ärger"}}, std::nullopt}, // only ASCII letters fold
      {{{"name", "Ärger"}}, exists},
  };
  for (const auto &[form, error] : cases)
    EXPECT_EQ(brush_preset_name_error(form, taken), error) << form.dump();
}

// The preview side stops growing at 66, so sizes 40 and 400 give the same result. A readable brush
// in the form wins over the current one, and with neither the default shape is used.
TEST(BrushPresetFrame, PreviewSizeAndBrush) {
  EXPECT_FLOAT_EQ(brush_preview_side(20), 33);
  EXPECT_FLOAT_EQ(brush_preview_side(11), 19.8f);
  EXPECT_FLOAT_EQ(brush_preview_side(40), 66);
  EXPECT_FLOAT_EQ(brush_preview_side(400), 66);
  const json current = {{"size", 55.0}, {"hardness", 0.5}};
  EXPECT_EQ(previewed_brush(json::object(), &current).size, 55);
  EXPECT_EQ(previewed_brush(json::object(), &current).hardness, 0.5);
  // A form brush that does not read as brush settings is ignored for the preview.
  EXPECT_EQ(previewed_brush({{"brush", {{"size", "big"}}}}, &current).size, 55);
  EXPECT_EQ(previewed_brush({{"brush", {{"size", 12.0}}}}, &current).size, 12);
  EXPECT_EQ(previewed_brush(json::object(), nullptr), BrushPreviewShape{});
}

TEST(BrushPresetFrame, EnterConfirmsOnlyAValidNewName) {
  const LanguageScope english_only(english());
  ui_test::FrameHarness h;
  DialogEnvironment env;
  env.brush_preset_names = {"Soft Round"};
  // Runs one frame of the dialog with Enter newly pressed and returns its decision. Undecided is
  // the starting value, so that result means Enter was refused. The harness is shared between
  // calls, which is why the key has to be released first.
  const auto enter_on = [&](const std::string &name) {
    json form = {{"__newBrushPreset", true}, {"name", name}};
    json work = form;
    DialogResult result = DialogResult::Undecided;
    h.frame([] {}); // Enter up first, so the next frame sees a new press
    h.key(ImGuiKey_Enter);
    h.frame([&] {
      ImGui::Begin("##preset", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
      DialogBodyContext ctx;
      ctx.form = &form;
      ctx.work_form = &work;
      ctx.env = &env;
      ctx.enter_allowed = true;
      (void)dialog_body(ctx);
      result = ctx.result;
      ImGui::End();
    });
    return result;
  };
  EXPECT_EQ(enter_on("  "), DialogResult::Undecided);
  EXPECT_EQ(enter_on("soft round"), DialogResult::Undecided);
  EXPECT_EQ(enter_on("Hard Round"), DialogResult::Confirmed);
}

} // namespace
} // namespace ui
