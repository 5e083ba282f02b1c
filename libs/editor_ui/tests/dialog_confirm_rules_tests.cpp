// The rules that enable a dialog's primary button beyond the button row's own: Load Files into
// Stack needs a folder or a file, the crop preset dialogs a usable name or a ticked crop preset;
// and the host honouring them for Enter.

#include "editor_ui/crop_preset_confirm.hpp"
#include "editor_ui/dialog_host.hpp"
#include "editor_ui/language.hpp"
#include "editor_ui/load_stack_confirm.hpp"

#include "frame_harness.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ui {
namespace {

using nlohmann::json;

// A form and the refusal a confirm rule gives it (none: the dialog may be confirmed).
struct ConfirmRuleCase {
  json form;
  std::optional<std::string> refusal;
};
const std::optional<std::string> kConfirmAllowed;

// Each case's refusal, and the enable check agreeing with it.
template <class Refusal, class CanConfirm>
void expect_confirm_rule(const std::vector<ConfirmRuleCase> &cases, Refusal refusal,
                         CanConfirm can_confirm) {
  for (const ConfirmRuleCase &c : cases) {
    EXPECT_EQ(refusal(c.form), c.refusal) << c.form.dump();
    EXPECT_EQ(can_confirm(c.form), !c.refusal) << c.form.dump();
  }
}

TEST(LoadStackConfirm, FolderModeNeedsAFolderTextFilesModeATextItem) {
  const auto &allowed = kConfirmAllowed;
  const std::optional<std::string> no_folder = "Choose a folder to load";
  const std::optional<std::string> no_files = "Add the files to load";
  const std::vector<ConfirmRuleCase> cases = {
      {json::object(), allowed},
      {{{"use", "folder"}}, allowed}, // not the Load Stack dialog
      {json::array(), allowed},
      // A fresh dialog: files mode with an empty list.
      {{{"__loadStack", true}, {"use", "files"}, {"files", json::array()}, {"folder", ""}},
       no_files},
      {{{"__loadStack", true}}, no_files},
      {{{"__loadStack", true}, {"files", json::array({"/a.png"})}}, allowed},
      {{{"__loadStack", true}, {"files", json::array({1, nullptr, json::object()})}}, no_files},
      {{{"__loadStack", true}, {"files", json::array({7, "/b.png"})}}, allowed},
      {{{"__loadStack", true}, {"files", "/a.png"}}, no_files},
      // Only the exact text "folder" is folder mode; anything else reads the files.
      {{{"__loadStack", true}, {"use", "Folder"}, {"files", json::array({"/a.png"})}}, allowed},
      {{{"__loadStack", true}, {"use", true}, {"folder", "/f"}}, no_files},
      {{{"__loadStack", false}, {"use", "folder"}}, no_folder}, // the marker's value is not read
      {{{"__loadStack", true}, {"use", "folder"}}, no_folder},
      {{{"__loadStack", true}, {"use", "folder"}, {"folder", ""}}, no_folder},
      {{{"__loadStack", true}, {"use", "folder"}, {"folder", 3}}, no_folder},
      // Files listed before switching to folder mode do not count there.
      {{{"__loadStack", true}, {"use", "folder"}, {"files", json::array({"/a.png"})}}, no_folder},
      {{{"__loadStack", true}, {"use", "folder"}, {"folder", " "}}, allowed},
      {{{"__loadStack", true}, {"use", "folder"}, {"folder", "/missing/folder"}}, allowed},
  };
  expect_confirm_rule(cases, load_stack_confirm_refusal, can_confirm_load_stack);
}

TEST(CropPresetConfirm, OnlyPresetsOfTheCropToolAreCropPresets) {
  for (const char *tool : {"crop", "Crop", "CROP", "Crop Tool", "crop_tool", "c-r o_p", "croptool"})
    EXPECT_TRUE(names_crop_tool(tool)) << tool;
  for (const char *tool :
       {"", "perspectiveCrop", "Perspective Crop Tool", "crops", "brush", "cropTool2", "cröp"})
    EXPECT_FALSE(names_crop_tool(tool)) << tool;

  const json library = json::array({
      {{"name", "Square"}, {"tool", "crop"}, {"options", {{"toolOptions", {}}}}},
      {{"name", "Soft Round"}, {"tool", "brush"}, {"options", {{"crop_ratio", "1:1"}}}},
      {{"name", "Wide"}, {"tool", "Crop Tool"}},
      {{"name", 5}, {"tool", "crop"}}, // no name to show
      {{"name", "No tool"}},           // no tool to match
      "not a preset",
      {{"name", "Square"}, {"tool", "CROP"}}, // a second preset of the same name
      {{"name", "Perspective"}, {"tool", "perspectiveCrop"}},
  });
  EXPECT_EQ(crop_tool_preset_names(library),
            (std::vector<std::string>{"Square", "Wide", "Square"}));
  EXPECT_TRUE(crop_tool_preset_names(json()).empty()) << "a library never loaded";
  EXPECT_TRUE(crop_tool_preset_names(json::object()).empty());
}

TEST(CropPresetConfirm, TheNameIsTrimmedAndAtMost255Characters) {
  const auto name_of = [](json name) { return crop_preset_name({{"name", std::move(name)}}); };
  EXPECT_EQ(name_of("  Square  "), "Square");
  // U+3000 IDEOGRAPHIC SPACE and U+00A0 NO-BREAK SPACE are white space too.
  EXPECT_EQ(name_of("\u3000Wide\u00a0"), "Wide");
  EXPECT_EQ(name_of("4 x 5 in"), "4 x 5 in");
  EXPECT_EQ(name_of(std::string(255, 'a')), std::string(255, 'a'));
  EXPECT_FALSE(name_of(std::string(256, 'a')));
  EXPECT_EQ(name_of(" " + std::string(255, 'a') + " "), std::string(255, 'a'))
      << "counted after trimming";
  std::string two_byte;
  for (int i = 0; i < 200; ++i)
    two_byte += "\u00e9"; // 200 characters, 400 bytes
  EXPECT_EQ(name_of(two_byte), two_byte);
  std::string too_long_wide;
  for (int i = 0; i < 256; ++i)
    too_long_wide += "\u00e9";
  EXPECT_FALSE(name_of(too_long_wide));
  EXPECT_FALSE(name_of(""));
  EXPECT_FALSE(name_of("   "));
  EXPECT_FALSE(name_of(42));
  EXPECT_FALSE(crop_preset_name(json::object()));
  EXPECT_FALSE(crop_preset_name(json::array()));
}

TEST(CropPresetConfirm, NewNeedsANameDeleteATickedCropPreset) {
  const json library = json::array({
      {{"name", "Square"}, {"tool", "crop"}},
      {{"name", "Wide"}, {"tool", "crop"}},
      {{"name", "Round"}, {"tool", "brush"}},
  });
  EXPECT_EQ(selected_crop_presets(library, {{"selected", {"Wide", "Square", "Wide", 3, "Gone"}}}),
            (std::vector<std::string>{"Square", "Wide"}))
      << "library order, stale names dropped, duplicates once";
  EXPECT_EQ(selected_crop_presets(library, {{"selected", {"Round"}}}), std::vector<std::string>{})
      << "a tool preset of another tool";
  EXPECT_EQ(selected_crop_presets(library, {{"selected", {"square"}}}), std::vector<std::string>{})
      << "names compare byte for byte";

  const auto &allowed = kConfirmAllowed;
  const std::optional<std::string> no_name = "Enter a name for the crop preset";
  const std::optional<std::string> none_ticked = "Select the crop presets to delete";
  const std::vector<ConfirmRuleCase> cases = {
      {json::object(), allowed},
      {{{"__loadStack", true}}, allowed},
      {{{"__cropPresetNew", true}, {"name", "1:1"}}, allowed},
      {{{"__cropPresetNew", false}, {"name", " Square "}},
       allowed}, // a taken name is the command's
      {{{"__cropPresetNew", true}}, no_name},
      {{{"__cropPresetNew", true}, {"name", "  "}}, no_name},
      {{{"__cropPresetNew", true}, {"name", std::string(256, 'x')}}, no_name},
      // New wins over Delete when a form carries both.
      {{{"__cropPresetNew", true}, {"__cropPresetDelete", true}, {"selected", {"Square"}}},
       no_name},
      {{{"__cropPresetDelete", true}, {"selected", json::array()}}, none_ticked},
      {{{"__cropPresetDelete", true}}, none_ticked},
      {{{"__cropPresetDelete", true}, {"selected", "Square"}}, none_ticked},
      {{{"__cropPresetDelete", true}, {"selected", {"Gone"}}}, none_ticked},
      {{{"__cropPresetDelete", true}, {"selected", {"Round"}}}, none_ticked},
      {{{"__cropPresetDelete", true}, {"selected", {"Gone", "Wide"}}}, allowed},
  };
  expect_confirm_rule(
      cases, [&](const json &form) { return crop_preset_confirm_refusal(library, form); },
      [&](const json &form) { return crop_preset_dialog_can_confirm(library, form); });
  // With no crop presets at all nothing can be deleted.
  EXPECT_FALSE(crop_preset_dialog_can_confirm(
      json(), {{"__cropPresetDelete", true}, {"selected", {"Square"}}}));
}

// The host asks the check on the form as the body left it this frame, so a body's edit enables
// Enter in the same frame.
TEST(DialogHostConfirm, EnterConfirmsOnlyOnceTheCheckAllowsIt) {
  const LanguageScope english_only(english());
  ui_test::FrameHarness harness;
  DialogEnvironment env;
  env.confirm_allowed = [](const json &form) { return can_confirm_load_stack(form); };
  json files = json::array();
  env.hosted_bodies.load_stack = [&](json &form, const void *) { form["files"] = files; };
  const json form = {{"__loadStack", true}, {"use", "files"}, {"files", json::array()}};
  const auto draw = [&](DialogResult &result) {
    harness.frame([&] {
      ImGui::Begin("##confirm-dialog", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
      json work = form;
      DialogBodyContext ctx;
      ctx.form = &form;
      ctx.work_form = &work;
      ctx.title = "Load Files into Stack";
      ctx.env = &env;
      ctx.enter_allowed = true;
      (void)dialog_body(ctx);
      result = ctx.result;
      ImGui::End();
    });
  };
  // A frame with the key up between two presses, so each press is a new one.
  const auto enter_frame = [&] {
    DialogResult result = DialogResult::Undecided;
    draw(result);
    harness.key(ImGuiKey_Enter);
    draw(result);
    return result;
  };
  EXPECT_EQ(enter_frame(), DialogResult::Undecided) << "no file yet";
  EXPECT_EQ(enter_frame(), DialogResult::Undecided);
  files.push_back("/photos/a.png");
  EXPECT_EQ(enter_frame(), DialogResult::Confirmed);
}

} // namespace
} // namespace ui
