/*
 * Hands the setting to the context's applied-language record and, only if that answers true, calls
 * for the fonts again and requests a repaint.
 */
#include "editor_ui/fonts.hpp"
#include "editor_ui/language_choice.hpp"
#include "editor_ui/window_controls.hpp"
#include "editor_ui/window_memory.hpp"

#include <imgui.h>

namespace ui {

bool apply_language(std::string_view setting, WindowControls &window) {
  AppliedLanguage &applied = window_memory().get<AppliedLanguage>("applied-language", 0);
  if (!applied.apply(setting))
    return false;
  (void)ui_fonts(*ImGui::GetIO().Fonts);
  window.request_repaint();
  return true;
}

} // namespace ui
