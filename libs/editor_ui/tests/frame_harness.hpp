#pragma once
// A Dear ImGui context without a renderer: frames are built and their draw data thrown away,
// so widgets can be clicked, typed into and checked for what they did, without a window.

#include "editor_ui/fonts.hpp"
#include "editor_ui/window_memory.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>

namespace ui_test {

class FrameHarness {
public:
  FrameHarness() : previous_(ImGui::GetCurrentContext()), context_(ImGui::CreateContext()) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1000, 700);
    io.DeltaTime = 1.0f / 60;
    for (int k = 0; k < ImGuiKey_COUNT; ++k)
      io.KeyMap[k] = k;
    (void)ui::ui_fonts(*io.Fonts);
    unsigned char *pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ~FrameHarness() {
    ui::forget_window_memory(context_);
    ImGui::DestroyContext(context_);
    ImGui::SetCurrentContext(previous_);
  }
  FrameHarness(const FrameHarness &) = delete;
  FrameHarness &operator=(const FrameHarness &) = delete;

  void frame(const std::function<void()> &draw) {
    ImGui::NewFrame();
    draw();
    // Every push of the frame was popped (ImGui's own checks are compiled out here).
    const ImGuiContext &g = *ImGui::GetCurrentContext();
    EXPECT_EQ(g.ColorStack.Size, 0);
    EXPECT_EQ(g.StyleVarStack.Size, 0);
    EXPECT_EQ(g.FontStack.Size, 0);
    EXPECT_EQ(g.CurrentWindowStack.Size, 1); // only ImGui's implicit debug window
    ImGui::Render();
    ImGuiIO &io = ImGui::GetIO();
    for (bool &k : io.KeysDown)
      k = false;
  }
  void move_to(float x, float y) { ImGui::GetIO().MousePos = ImVec2(x, y); }
  void press(bool down) { ImGui::GetIO().MouseDown[0] = down; }
  // Moves there, presses in one frame and releases in the next.
  void click(float x, float y, const std::function<void()> &draw) {
    move_to(x, y);
    frame(draw);
    press(true);
    frame(draw);
    press(false);
    frame(draw);
  }
  void key(ImGuiKey key) { ImGui::GetIO().KeysDown[key] = true; }

private:
  ImGuiContext *previous_;
  ImGuiContext *context_;
};

} // namespace ui_test
