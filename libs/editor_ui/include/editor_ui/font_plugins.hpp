#pragma once
// The interface fonts' two plug-ins on the window's ImGui context, run after each frame:
// "lumivandre-ui-font-size" rescales the installed fonts when the font-size step changed, and
// "lumivandre-cjk-fonts" looks for a system font for shown characters the fonts lack (at most
// one per frame, asking for another frame while it searches). When the fallback plug-in has
// rebuilt the font atlas the renderer uploads the new font texture before the next frame.

#include <cstdint>
#include <optional>

struct ImGuiContext;

namespace ui {

class WindowControls;

struct FontSizePlugin {
  std::optional<std::uint8_t> step; // the step the fonts were last scaled for
};

struct FallbackFontPlugin {
  WindowControls *window = nullptr;
  bool atlas_rebuilt = false;
};

// Installs both plug-ins on the context (once per context); `window` outlives the context.
void install_font_plugins(ImGuiContext *context, WindowControls &window);
// True once after a frame in which the fallback plug-in rebuilt the font atlas.
[[nodiscard]] bool take_font_atlas_rebuilt();

} // namespace ui
