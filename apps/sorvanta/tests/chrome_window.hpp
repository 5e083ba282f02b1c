#pragma once
// The editor's frames in an ImGui context without a renderer, set up the way the window sets up
// its context: the chrome installed, an editor created, and frames built by the window's own
// frame function with the pointer and keys the test gives.

#include "app/app_launch.hpp"
#include "app/editor_app.hpp"
#include "window/editor_frame.hpp"
#include "window/window_chrome.hpp"

#include "editor_ui/window_controls.hpp"
#include "editor_ui/window_memory.hpp"

#include <imgui.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace app_test {

// The editors of these tests save preferences as the window does. Each test process gets a
// settings folder of its own, so no test writes into the user's settings or reads what a test
// running beside it wrote there (a monitor profile one test set showed up in another's status).
inline void use_private_settings_folder() {
  static const bool once = [] {
    std::string folder = "/tmp/sorvanta-app-tests-XXXXXX";
    if (::mkdtemp(folder.data()) != nullptr)
      ::setenv("LUMIVANDRE_CONFIG_DIR", folder.c_str(), 1);
    return true;
  }();
  (void)once;
}

// Set before any test runs, so the tests that save preferences without a window use it too.
inline const bool private_settings_folder_in_use = (use_private_settings_folder(), true);

// fontconfig builds its configuration once per process, when the interface fonts first ask for
// the system's fonts, and keeps it to the end; the leak checker cannot tell it from a leak.
inline void install_chrome_once_configured(ImGuiContext *context, ui::WindowControls &window) {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_disable();
#endif
  app::install_window_chrome(context, window);
#if defined(__SANITIZE_ADDRESS__)
  __lsan_enable();
#endif
}

struct RecordedControls final : ui::WindowControls {
  int moves = 0, minimises = 0, repaints = 0;
  std::optional<bool> maximised;
  void begin_move() override { ++moves; }
  void set_minimized() override { ++minimises; }
  void set_maximized(bool on) override { maximised = on; }
  bool window_is_maximized() const override { return maximised.value_or(false); }
  void set_default_cursor() override {}
  void request_repaint() override { ++repaints; }
  void request_repaint_after(double) override { ++repaints; }
};

// One editor window's frames, set up the way the window sets up its ImGui context.
class ChromeWindow {
public:
  ChromeWindow() : previous_(ImGui::GetCurrentContext()), context_(ImGui::CreateContext()) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1200, 800);
    io.DeltaTime = 1.0f / 60;
    for (int k = 0; k < ImGuiKey_COUNT; ++k)
      io.KeyMap[k] = k;
    install_chrome_once_configured(context_, controls);
    upload_fonts();
    use_private_settings_folder();
    app::AppLaunch launch;
    launch.presentation_summary = "autovsync, latency default";
    editor = app::create_app(std::move(launch), {});
    state.chrome.window = &controls;
  }
  ~ChromeWindow() {
    app::release_frame_state(state);
    editor.reset();
    ui::forget_window_memory(context_);
    ImGui::DestroyContext(context_);
    ImGui::SetCurrentContext(previous_);
  }
  ChromeWindow(const ChromeWindow &) = delete;
  ChromeWindow &operator=(const ChromeWindow &) = delete;

  void frame() {
    // Fonts rebuilt for a new language: build the atlas's pixels as the renderer does.
    if (app::sync_chrome_settings(*editor, state.chrome))
      upload_fonts();
    ImGui::NewFrame();
    app::draw_frame(*editor, state);
    ImGui::Render();
    for (bool &k : ImGui::GetIO().KeysDown)
      k = false;
  }
  // What the renderer does with a rebuilt atlas: builds its pixels.
  static void upload_fonts() {
    unsigned char *pixels = nullptr;
    int width = 0, height = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  }

  void pointer(float x, float y, int button, bool down) {
    ImGui::GetIO().MousePos = ImVec2(x, y);
    ImGui::GetIO().MouseDown[button] = down;
    frame();
  }
  void press_key(ImGuiKey key) { ImGui::GetIO().KeysDown[key] = true; }
  void click(float x, float y, int button) {
    pointer(x, y, button, false);
    pointer(x, y, button, true);
    pointer(x, y, button, false);
  }

  RecordedControls controls;
  std::unique_ptr<app::EditorApp> editor;
  app::FrameState state;

private:
  ImGuiContext *previous_;
  ImGuiContext *context_;
};

} // namespace app_test
