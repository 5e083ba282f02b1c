#include "screen_pick_overlay.hpp"

#include "app/cursor.hpp"

#include "editor_ui/color_picker_model.hpp"
#include "editor_ui/translate.hpp"

#include <imgui.h>

#include <algorithm>

namespace app {

namespace {

constexpr int kLoupeRadius = 5;     // pixels each side of the one under the pointer
constexpr float kLoupeCell = 10.0f; // points per magnified pixel
constexpr float kLoupeOffset = 24.0f;

// The pointer on the desktop: the window's origin plus the pointer's offset from it (a window
// the platform cannot place counts as lying at the desktop's origin).
std::optional<DesktopPoint> desktop_pointer(const EditorApp &app) {
  if (!app.pointer)
    return std::nullopt;
  const ClientArea area = window_client_area().value_or(ClientArea{});
  return DesktopPoint{area.left + app.pointer->first, area.top + app.pointer->second};
}

bool key_pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); }

ImU32 cell_colour(const std::optional<std::array<std::uint8_t, 4>> &rgba) {
  return rgba ? IM_COL32((*rgba)[0], (*rgba)[1], (*rgba)[2], 255) : IM_COL32(0, 0, 0, 255);
}

// The magnified pixels around the one under the pointer, which is outlined.
void draw_cells(ImDrawList *list, ImVec2 at, const std::optional<CapturePixel> &under) {
  for (int dy = -kLoupeRadius; dy <= kLoupeRadius; ++dy)
    for (int dx = -kLoupeRadius; dx <= kLoupeRadius; ++dx) {
      const ImVec2 cell(at.x + float(dx + kLoupeRadius) * kLoupeCell,
                        at.y + float(dy + kLoupeRadius) * kLoupeCell);
      list->AddRectFilled(cell, ImVec2(cell.x + kLoupeCell, cell.y + kLoupeCell),
                          cell_colour(under ? capture_rgba(*under, dx, dy) : std::nullopt));
    }
  const ImVec2 centre(at.x + kLoupeRadius * kLoupeCell, at.y + kLoupeRadius * kLoupeCell);
  list->AddRect(centre, ImVec2(centre.x + kLoupeCell, centre.y + kLoupeCell),
                IM_COL32(255, 255, 255, 255), 0, 0, 2.0f);
}

// The loupe with the picked colour as text and the prompt below it, beside the pointer and
// kept inside the window.
void draw_loupe(const EditorApp &app, const std::optional<CapturePixel> &under) {
  const auto rgba = under ? capture_rgba(*under) : std::nullopt;
  const std::string colour =
      rgba ? ui::hex_color_text({(*rgba)[0] / 255.0f, (*rgba)[1] / 255.0f, (*rgba)[2] / 255.0f})
           : "";
  const std::string prompt(ui::tr("Click or press Enter to pick · Esc to cancel"));
  const float side = kLoupeCell * (2 * kLoupeRadius + 1);
  const float line = ImGui::GetTextLineHeight();
  const ImVec2 extent(std::max(side, ImGui::CalcTextSize(prompt.c_str()).x), side + 2 + 2 * line);
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  const ImVec2 pointer = app.pointer ? ImVec2(app.pointer->first, app.pointer->second)
                                     : ImVec2(size.x / 2, size.y / 2);
  const ImVec2 at(
      std::clamp(pointer.x + kLoupeOffset, 4.0f, std::max(4.0f, size.x - extent.x - 4)),
      std::clamp(pointer.y + kLoupeOffset, 4.0f, std::max(4.0f, size.y - extent.y - 4)));
  ImDrawList *list = ImGui::GetForegroundDrawList();
  list->AddRectFilled(ImVec2(at.x - 4, at.y - 4), ImVec2(at.x + extent.x + 4, at.y + extent.y + 4),
                      IM_COL32(30, 30, 32, 235), 4.0f);
  draw_cells(list, at, under);
  list->AddText(ImVec2(at.x, at.y + side + 2), IM_COL32(255, 255, 255, 255), colour.c_str());
  list->AddText(ImVec2(at.x, at.y + side + 2 + line), IM_COL32(220, 220, 220, 255), prompt.c_str());
}

// A pane over the whole window that takes the pointer, so that the click that picks presses
// nothing beneath it; true when it was clicked.
bool input_pane_clicked() {
  const ImGuiViewport *viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(viewport->Size);
  ImGui::SetNextWindowFocus();
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings |
                                     ImGuiWindowFlags_NoBackground;
  ImGui::Begin("##screen-pick", nullptr, flags);
  ImGui::SetCursorScreenPos(viewport->Pos);
  const bool clicked =
      ImGui::InvisibleButton("##screen-pick-area", ImVec2(std::max(1.0f, viewport->Size.x),
                                                          std::max(1.0f, viewport->Size.y)));
  ImGui::End();
  return clicked;
}

} // namespace

void show_screen_pick_failure(EditorApp &app, std::string text) {
  push_app_notice(app, std::string(ui::tr("Could not pick a screen color")), {std::move(text)},
                  true);
}

bool draw_screen_pick(EditorApp &app) {
  ScreenPicker &picker = app.screen_picker;
  if (!screen_pick_shown(picker))
    return false;
  const std::optional<DesktopPoint> pointer = desktop_pointer(app);
  const bool clicked = input_pane_clicked();
  draw_loupe(app, pointer ? capture_pixel_at(picker.displays, *pointer) : std::nullopt);
  if (key_pressed(ImGuiKey_Escape)) {
    screen_picker_cancel(picker);
  } else if (clicked || key_pressed(ImGuiKey_Enter) || key_pressed(ImGuiKey_KeyPadEnter)) {
    if (auto failed = screen_picker_pick(picker, pointer))
      show_screen_pick_failure(app, std::move(*failed));
  }
  return true;
}

} // namespace app
