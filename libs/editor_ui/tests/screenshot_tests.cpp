// Renders the About box and a command dialog frame offscreen and checks what the pictures must
// show: the dialog's size, the theme's colours where the palette puts them, and text where the
// title and the buttons stand. The frames are also written as PNG files beside the test binary.

#include "editor_ui/dialog_host.hpp"
#include "editor_ui/language.hpp"
#include "editor_ui/palette.hpp"
#include "editor_ui/theme.hpp"

#include "render_harness.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ui {
namespace {

struct DrawnDialog {
  Rect area;
  ImVec2 window_pos, window_size;
  DialogResult result = DialogResult::Undecided;
};

// One frame of a pending dialog in a plain auto-sized window at (20, 20).
DrawnDialog draw_dialog(DialogKind kind, const nlohmann::json &form, nlohmann::json &work,
                        const std::string &title, const DialogEnvironment &env) {
  DrawnDialog out;
  ImGui::SetNextWindowPos(ImVec2(20, 20));
  ImGui::Begin("##dialog", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize |
                   ImGuiWindowFlags_NoSavedSettings);
  DialogBodyContext ctx;
  ctx.kind = kind;
  ctx.form = &form;
  ctx.work_form = &work;
  ctx.title = title;
  ctx.env = &env;
  out.area = dialog_body(ctx);
  out.result = ctx.result;
  out.window_pos = ImGui::GetWindowPos();
  out.window_size = ImGui::GetWindowSize();
  ImGui::End();
  return out;
}

bool differs_from(Rgba background, Rgba c) { return !ui_test::near_colour(background, c, 24); }

TEST(Screenshot, AboutBox) {
  const LanguageScope english_only(english());
  ui_test::OffscreenRenderer renderer(900, 600);
  ASSERT_TRUE(renderer.ok()) << renderer.error();
  apply_theme(Theme::Studio);
  const Palette p = palette_of(Theme::Studio);
  const nlohmann::json form = {{"tab", "about"}};
  nlohmann::json work = form;
  DialogEnvironment env;
  DrawnDialog drawn;
  const ui_test::Screenshot shot = renderer.render(
      [&] { drawn = draw_dialog(DialogKind::About, form, work, "About Sorvanta", env); });
  ASSERT_EQ(shot.width, 900);
  ASSERT_EQ(shot.height, 600);
  EXPECT_TRUE(ui_test::write_png("about_box.png", shot));
  // The tabbed About page is 700 points wide at least.
  EXPECT_GE(drawn.window_size.x, 700.0f);
  const int x0 = static_cast<int>(drawn.window_pos.x), y0 = static_cast<int>(drawn.window_pos.y);
  const int x1 = x0 + static_cast<int>(drawn.window_size.x),
            y1 = y0 + static_cast<int>(drawn.window_size.y);
  // The window is filled with the palette's surface colour, outside it the clear colour stays.
  EXPECT_TRUE(ui_test::near_colour(shot.at(x1 - 20, y1 - 20), p.surface_bg));
  EXPECT_TRUE(ui_test::near_colour(shot.at(5, 5), {0, 0, 0, 255}));
  // Title text in the top rows of the window.
  const int title_ink =
      shot.count(x0, y0, x0 + 300, y0 + 40, [&](Rgba c) { return differs_from(p.surface_bg, c); });
  EXPECT_GT(title_ink, 80);
  // The OK button at the bottom in the primary colour, with its label inside.
  const int primary = shot.count(x0, y1 - 60, x1, y1,
                                 [&](Rgba c) { return ui_test::near_colour(c, p.primary_bg); });
  EXPECT_GT(primary, 84 * 20);
  const int label = shot.count(x0, y1 - 60, x1, y1,
                               [&](Rgba c) { return ui_test::near_colour(c, p.primary_text, 40); });
  EXPECT_GT(label, 10);
  EXPECT_EQ(drawn.result, DialogResult::Undecided);
}

TEST(Screenshot, StrokeDialogFrame) {
  const LanguageScope english_only(english());
  ui_test::OffscreenRenderer renderer(700, 500);
  ASSERT_TRUE(renderer.ok()) << renderer.error();
  apply_theme(Theme::Pro);
  const Palette p = palette_of(Theme::Pro);
  const nlohmann::json form = {{"__stroke", true}, {"width", 3}};
  nlohmann::json work = form;
  DialogEnvironment env;
  DrawnDialog drawn;
  const ui_test::Screenshot shot =
      renderer.render([&] { drawn = draw_dialog(DialogKind::Form, form, work, "Stroke", env); });
  EXPECT_TRUE(ui_test::write_png("stroke_dialog.png", shot));
  // A form dialog is at least 380 points wide; the dialog's area covers the window's contents.
  EXPECT_GE(drawn.window_size.x, 380.0f);
  EXPECT_LE(drawn.area.x0, drawn.window_pos.x + ImGui::GetStyle().WindowPadding.x);
  const int x0 = static_cast<int>(drawn.window_pos.x), y0 = static_cast<int>(drawn.window_pos.y);
  const int x1 = x0 + static_cast<int>(drawn.window_size.x),
            y1 = y0 + static_cast<int>(drawn.window_size.y);
  EXPECT_TRUE(ui_test::near_colour(shot.at(x1 - 3, y0 + 40), p.surface_bg));
  // The separator under the title runs in the palette's separator colour.
  const int separator = shot.count(x0 + 10, y0, x1 - 10, y0 + 60,
                                   [&](Rgba c) { return ui_test::near_colour(c, p.separator); });
  EXPECT_GT(separator, 200);
  // OK in the primary colour and Cancel beside it in the pill look's outline.
  const int primary = shot.count(x0, y1 - 50, x1, y1,
                                 [&](Rgba c) { return ui_test::near_colour(c, p.primary_bg); });
  EXPECT_GT(primary, 84 * 15);
  const int outline = shot.count(x0, y1 - 50, x1, y1,
                                 [&](Rgba c) { return ui_test::near_colour(c, p.text_weak, 30); });
  EXPECT_GT(outline, 50);
  // The body wrote nothing it was not asked to: the stroke form keeps its width.
  EXPECT_EQ(work["width"], 3);
}

TEST(Screenshot, NewBrushPresetAndMaskPromptFrames) {
  const LanguageScope english_only(english());
  ui_test::OffscreenRenderer renderer(700, 500);
  ASSERT_TRUE(renderer.ok()) << renderer.error();
  apply_theme(Theme::Studio);
  const Palette p = palette_of(Theme::Studio);
  const nlohmann::json brush = {{"size", 40.0}, {"hardness", 0.0}, {"roundness", 0.5}};
  const nlohmann::json form = {{"__newBrushPreset", true}, {"name", "Soft"}};
  nlohmann::json work = form;
  DialogEnvironment env;
  env.current_brush = &brush;
  env.brush_preset_names = {"soft"};
  DrawnDialog drawn;
  const ui_test::Screenshot shot = renderer.render(
      [&] { drawn = draw_dialog(DialogKind::Form, form, work, "New Brush Preset", env); });
  EXPECT_TRUE(ui_test::write_png("new_brush_preset_dialog.png", shot));
  const int x0 = static_cast<int>(drawn.window_pos.x), y0 = static_cast<int>(drawn.window_pos.y);
  const int x1 = x0 + static_cast<int>(drawn.window_size.x),
            y1 = y0 + static_cast<int>(drawn.window_size.y);
  // The 96-point preview box in the field colour, the name taken (so OK is greyed) and only the
  // dialog's own two buttons.
  EXPECT_GT(
      shot.count(x0, y0, x1, y1, [&](Rgba c) { return ui_test::near_colour(c, p.field_bg, 6); }),
      80 * 80);
  EXPECT_EQ(drawn.result, DialogResult::Undecided);
  EXPECT_LT(
      shot.count(x0, y0, x1, y1, [&](Rgba c) { return ui_test::near_colour(c, p.primary_bg); }),
      84 * 5); // OK is greyed while the name is taken

  const nlohmann::json mask = {{"__maskTrash", true}, {"kind", "pixel"}, {"canApply", true}};
  nlohmann::json mask_work = mask;
  const ui_test::Screenshot prompt = renderer.render(
      [&] { drawn = draw_dialog(DialogKind::Form, mask, mask_work, "Delete Layer Mask", env); });
  EXPECT_TRUE(ui_test::write_png("mask_prompt_dialog.png", prompt));
  // Apply in the primary colour, Delete and Cancel beside it.
  const int px0 = static_cast<int>(drawn.window_pos.x), py0 = static_cast<int>(drawn.window_pos.y);
  const int primary = prompt.count(px0, py0, px0 + static_cast<int>(drawn.window_size.x),
                                   py0 + static_cast<int>(drawn.window_size.y),
                                   [&](Rgba c) { return ui_test::near_colour(c, p.primary_bg); });
  EXPECT_GT(primary, 84 * 15);
}

TEST(Screenshot, ColorPickerFrame) {
  const LanguageScope english_only(english());
  ui_test::OffscreenRenderer renderer(700, 500);
  ASSERT_TRUE(renderer.ok()) << renderer.error();
  apply_theme(Theme::Pro);
  const nlohmann::json form = {
      {"__colorPicker", "foreground"}, {"color", "#336699"}, {"__orig", "#ff0000"}};
  nlohmann::json work = form;
  DialogEnvironment env;
  DrawnDialog drawn;
  const ui_test::Screenshot shot = renderer.render(
      [&] { drawn = draw_dialog(DialogKind::Form, form, work, "Color Picker", env); });
  EXPECT_TRUE(ui_test::write_png("color_picker_dialog.png", shot));
  const int x0 = static_cast<int>(drawn.window_pos.x), y0 = static_cast<int>(drawn.window_pos.y);
  const int x1 = x0 + static_cast<int>(drawn.window_size.x),
            y1 = y0 + static_cast<int>(drawn.window_size.y);
  // The field's top left corner is white and its top right the slider's hue (210 degrees); the
  // swatch shows the new colour over the current red one; the picker draws no button row.
  const auto pixels = [&](Rgba c) {
    return shot.count(x0, y0, x1, y1, [&](Rgba p) { return ui_test::near_colour(p, c, 12); });
  };
  EXPECT_GT(pixels({255, 255, 255, 255}), 4);
  EXPECT_GT(pixels({0x33, 0x66, 0x99, 255}), 56 * 30);
  EXPECT_GT(pixels({255, 0, 0, 255}), 56 * 30);
  EXPECT_EQ(drawn.result, DialogResult::Undecided);
  EXPECT_EQ(work["color"], "#336699");
}

} // namespace
} // namespace ui

#include "editor_ui/credits_tables.hpp"
#include "editor_ui/title_bar.hpp"

#include "fake_window.hpp"

namespace ui {
namespace {

TEST(Screenshot, TitleBarWithCaptionButtonsAndCentredTitle) {
  const LanguageScope english_only(english());
  ui_test::OffscreenRenderer renderer(800, 120);
  ASSERT_TRUE(renderer.ok()) << renderer.error();
  apply_theme(Theme::Pro);
  const Palette p = palette_of(Theme::Pro);
  ui_test::FakeWindow window;
  TitleBarInput input;
  input.custom_title_bar = true;
  input.active_document = ActiveDocument{"Portrait.velmar", true};
  const ui_test::Screenshot shot = renderer.render([&] { title_bar(input, window); });
  EXPECT_TRUE(ui_test::write_png("title_bar.png", shot));
  // 32 points high in the pill themes, filled with panel_bg; below it the clear colour.
  EXPECT_TRUE(ui_test::near_colour(shot.at(5, 16), p.panel_bg));
  EXPECT_TRUE(ui_test::near_colour(shot.at(5, 33), {0, 0, 0, 255}));
  // Each caption button draws its glyph (anti-aliased 1-point lines in the icon colour) around
  // its centre.
  const auto lit = [&](Rgba c) { return c.r > p.panel_bg.r + 40; };
  for (const int cx : {800 - 115, 800 - 69, 800 - 23})
    EXPECT_GT(shot.count(cx - 6, 10, cx + 7, 23, lit), 8) << cx;
  EXPECT_EQ(shot.count(800 - 138 - 40, 10, 800 - 138, 23, lit), 0); // nothing left of the buttons
  // The title sits around the middle of the strip.
  const int ink =
      shot.count(300, 4, 500, 28, [&](Rgba c) { return !ui_test::near_colour(c, p.panel_bg, 30); });
  EXPECT_GT(ink, 60);
}

TEST(Screenshot, ContributorsTableDraws) {
  const LanguageScope english_only(english());
  ui_test::OffscreenRenderer renderer(800, 500);
  ASSERT_TRUE(renderer.ok()) << renderer.error();
  std::vector<Contributor> people(3);
  people[0].login = "ada";
  people[0].commits = 12;
  people[1].login = "bo";
  people[1].commits = 40;
  people[2].login = "cy";
  window_memory().get<CreditsViewState>("credits-view", 0).view = CreditsView::Table;
  const ui_test::Screenshot shot = renderer.render([&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 500));
    ImGui::Begin("credits", nullptr, ImGuiWindowFlags_NoDecoration);
    contributors_tab(people);
    ImGui::End();
  });
  EXPECT_TRUE(ui_test::write_png("contributors_table.png", shot));
  const Palette p = default_palette();
  EXPECT_GT(
      shot.count(0, 60, 800, 200, [&](Rgba c) { return ui_test::near_colour(c, p.accent, 40); }),
      20);
}

} // namespace
} // namespace ui
