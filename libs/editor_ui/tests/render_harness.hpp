/*
 * An OffscreenRenderer builds its window, GL context and ImGui context in that order and stops at
 * the first SDL step that fails, keeping the message. A test asks ok() first, then calls render
 * with its drawing code and examines the returned Screenshot by pixel or by area. Construction,
 * rendering and destruction each hold a DriverAllocations guard while they call into GL.
 */
#pragma once
// Renders ImGui frames without a display: SDL's offscreen video driver gives an OpenGL context
// (Mesa's llvmpipe where there is no GPU), the chrome draws into it through ImGui's SDL2 and
// OpenGL3 back ends, and the last frame is read back as RGBA (top row first) and can be saved
// as PNG for a look by eye.

#include "editor_ui/fonts.hpp"
#include "editor_ui/theme.hpp"
#include "editor_ui/window_memory.hpp"

#include <GL/gl.h>
#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <png.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace ui_test {

// The GL driver keeps allocations for the life of the process and is unloaded at exit, so the
// leak checker cannot tell its caches from leaks; the renderer's own calls are not counted.
class DriverAllocations {
public:
  DriverAllocations() {
#if defined(__SANITIZE_ADDRESS__)
    // The checker counts disables and enables, so each of these needs exactly one enable; the
    // destructor sees to that on early returns too.
    __lsan_disable();
#endif
  }
  ~DriverAllocations() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
  }
  // A copy would run the destructor a second time and upset that balance.
  DriverAllocations(const DriverAllocations &) = delete;
  DriverAllocations &operator=(const DriverAllocations &) = delete;
};

struct Screenshot {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;

  [[nodiscard]] ui::Rgba at(int x, int y) const {
    // Four bytes per pixel without padding: in an image 100 wide, pixel (3, 2) starts at (2 * 100
    // + 3) * 4 = 812. The coordinates must lie inside the image.
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)) *
                          4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
  // Pixels in [x0, x1) x [y0, y1) that satisfy `test`.
  template <class F> [[nodiscard]] int count(int x0, int y0, int x1, int y1, F test) const {
    int n = 0;
    // The area is clipped to the image, which keeps at() within range; an empty or reversed area
    // counts 0.
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(width, x1); ++x)
        n += test(at(x, y)) ? 1 : 0;
    return n;
  }
};

// Each colour channel is compared by itself and alpha is ignored. With the default tolerance 0x32
// matches 0x34 but not 0x35.
inline bool near_colour(ui::Rgba a, ui::Rgba b, int tolerance = 2) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

inline bool write_png(const std::string &path, const Screenshot &shot) {
  FILE *file = std::fopen(path.c_str(), "wb");
  if (!file)
    return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, so this must be set up before the writing calls.
  // The file is then closed and false returned, though what was already written stays on disk.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(shot.width),
               static_cast<png_uint_32>(shot.height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < shot.height; ++y)
    png_write_row(png, shot.rgba.data() +
                           static_cast<std::size_t>(y) * static_cast<std::size_t>(shot.width) * 4);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes the last buffered bytes, so a full disk may show only here.
  return std::fclose(file) == 0;
}

class OffscreenRenderer {
public:
  OffscreenRenderer(int width, int height) : width_(width), height_(height) {
    const DriverAllocations driver;
    // SDL picks its video driver during SDL_Init, so the variable has to be set before it.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      error_ = SDL_GetError();
      return;
    }
    // These attributes affect only windows and contexts created later. Version 3.3 goes with the
    // "#version 330" shaders requested below.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    window_ = SDL_CreateWindow("editor_ui test", 0, 0, width, height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window_) {
      error_ = SDL_GetError();
      return;
    }
    gl_ = SDL_GL_CreateContext(window_);
    if (!gl_) {
      error_ = SDL_GetError();
      return;
    }
    SDL_GL_MakeCurrent(window_, gl_);
    // Remembered so that the destructor can put back a context that was already in use.
    previous_ = ImGui::GetCurrentContext();
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    // With no settings file, window positions from an earlier run cannot change the picture.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplSDL2_InitForOpenGL(window_, gl_);
    ImGui_ImplOpenGL3_Init("#version 330");
    (void)ui::ui_fonts(*ImGui::GetIO().Fonts);
  }

  ~OffscreenRenderer() {
    const DriverAllocations driver;
    // Shutdown runs in reverse: the back ends still need both the ImGui and the GL context, and
    // the window memory is dropped while its context exists.
    if (context_) {
      ImGui_ImplOpenGL3_Shutdown();
      ImGui_ImplSDL2_Shutdown();
      ui::forget_window_memory(context_);
      ImGui::DestroyContext(context_);
      ImGui::SetCurrentContext(previous_);
    }
    if (gl_)
      SDL_GL_DeleteContext(gl_);
    if (window_)
      SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  OffscreenRenderer(const OffscreenRenderer &) = delete;
  OffscreenRenderer &operator=(const OffscreenRenderer &) = delete;

  // The ImGui context is created only after the window and the GL context, so having it means
  // those succeeded too.
  [[nodiscard]] bool ok() const { return context_ != nullptr; }
  [[nodiscard]] const std::string &error() const { return error_; }

  // Runs `frames` frames of `draw` and reads the last one back.
  Screenshot render(const std::function<void()> &draw, int frames = 4,
                    ui::Rgba clear = {0, 0, 0, 255}) {
    const DriverAllocations driver;
    // ImGui windows can need several frames to reach their final size, hence more than one by
    // default; at least one is needed for a picture.
    for (int f = 0; f < frames; ++f) {
      // The back ends go first because they supply the display size, time and input that
      // ImGui::NewFrame reads.
      ImGui_ImplOpenGL3_NewFrame();
      ImGui_ImplSDL2_NewFrame();
      ImGui::NewFrame();
      draw();
      ImGui::Render();
      glViewport(0, 0, width_, height_);
      glClearColor(clear.r / 255.0f, clear.g / 255.0f, clear.b / 255.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    }
    Screenshot shot{width_, height_,
                    std::vector<std::uint8_t>(static_cast<std::size_t>(width_ * height_ * 4))};
    std::vector<std::uint8_t> flipped(shot.rgba.size());
    // Reads the frame just drawn; the buffers are never swapped. Rows of four-byte pixels fit GL's
    // default alignment, so no padding appears.
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
    const std::size_t row = static_cast<std::size_t>(width_) * 4;
    // GL delivers the bottom row first, so the rows are copied in reverse: at a height of 48, row
    // 0 of the picture comes from row 47.
    for (int y = 0; y < height_; ++y)
      std::copy_n(flipped.data() + static_cast<std::size_t>(height_ - 1 - y) * row, row,
                  shot.rgba.data() + static_cast<std::size_t>(y) * row);
    return shot;
  }

private:
  int width_, height_;
  SDL_Window *window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  ImGuiContext *context_ = nullptr;
  ImGuiContext *previous_ = nullptr;
  std::string error_;
};

} // namespace ui_test
