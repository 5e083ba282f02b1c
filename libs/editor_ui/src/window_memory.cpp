/*
 * Keeps one WindowMemory per ImGui context, created on first use. Heap storage keeps returned
 * references valid as the map grows, until forget_window_memory erases that context's entry.
 */
#include "editor_ui/window_memory.hpp"

#include <imgui.h>

#include <unordered_map>

namespace ui {
namespace {

std::unordered_map<ImGuiContext *, std::unique_ptr<WindowMemory>> &memories() {
  static std::unordered_map<ImGuiContext *, std::unique_ptr<WindowMemory>> all;
  return all;
}

} // namespace

WindowMemory &window_memory() {
  auto &slot = memories()[ImGui::GetCurrentContext()];
  if (!slot)
    slot = std::make_unique<WindowMemory>();
  return *slot;
}

void forget_window_memory(ImGuiContext *context) { memories().erase(context); }

} // namespace ui
