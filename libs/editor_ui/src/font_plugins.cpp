#include "editor_ui/font_plugins.hpp"

#include "editor_ui/fonts.hpp"
#include "editor_ui/window_memory.hpp"

#include <imgui.h>
#include <imgui_internal.h>

namespace ui {

namespace {

FontSizePlugin &size_plugin() {
  return window_memory().get<FontSizePlugin>("lumivandre-ui-font-size", 0);
}

FallbackFontPlugin &fallback_plugin() {
  return window_memory().get<FallbackFontPlugin>("lumivandre-cjk-fonts", 0);
}

// Font scales may change at any time; the new step shows from the next frame.
void font_size_hook(ImGuiContext *, ImGuiContextHook *) {
  FontSizePlugin &plugin = size_plugin();
  const std::uint8_t step = ui_font_size_step();
  if (plugin.step == step || !window_memory().fonts)
    return;
  set_ui_font_size_step(step);
  plugin.step = step;
}

// After the frame's draw data is built the atlas is free to change; the renderer draws this
// frame with the old texture and uploads the new one before the next.
void fallback_fonts_hook(ImGuiContext *, ImGuiContextHook *) {
  FallbackFontPlugin &plugin = fallback_plugin();
  if (plugin.window && fallback_fonts_frame(*plugin.window))
    plugin.atlas_rebuilt = true;
}

void add_hook(ImGuiContext *context, ImGuiContextHookType type, const char *owner,
              ImGuiContextHookCallback callback) {
  ImGuiContextHook hook;
  hook.Type = type;
  hook.Owner = ImHashStr(owner);
  hook.Callback = callback;
  ImGui::AddContextHook(context, &hook);
}

} // namespace

void install_font_plugins(ImGuiContext *context, WindowControls &window) {
  ImGuiContext *previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context);
  size_plugin().step = ui_font_size_step();
  fallback_plugin().window = &window;
  ImGui::SetCurrentContext(previous);
  add_hook(context, ImGuiContextHookType_EndFramePost, "lumivandre-ui-font-size", font_size_hook);
  add_hook(context, ImGuiContextHookType_RenderPost, "lumivandre-cjk-fonts", fallback_fonts_hook);
}

bool take_font_atlas_rebuilt() {
  FallbackFontPlugin &plugin = fallback_plugin();
  const bool rebuilt = plugin.atlas_rebuilt;
  plugin.atlas_rebuilt = false;
  return rebuilt;
}

} // namespace ui
