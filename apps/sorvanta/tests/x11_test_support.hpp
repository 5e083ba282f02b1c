#pragma once
// Helpers of the tests that run against an X server (under xvfb-run): images to offer, xclip as
// the other party of clipboard transfers, and ImageMagick to read what it received.

#include "codecs/flat_image.hpp"
#include "codecs/save.hpp"
#include "startup_test_support.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace x11_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct ClipImage {
  std::uint32_t width;
  std::uint32_t height;
  std::vector<std::uint8_t> rgba;
};

inline ClipImage clip_noise(std::uint32_t width, std::uint32_t height) {
  std::mt19937 random(width * 31 + height);
  ClipImage image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
  for (auto &sample : image.rgba)
    sample = std::uint8_t(random());
  return image;
}

inline void write_clip_png(const fs::path &path, const ClipImage &image) {
  auto flat = codecs::new_flat_image(image.width, image.height, codecs::ChannelLayout::Rgba,
                                     {codecs::SampleType::U8, image.rgba});
  ASSERT_TRUE(flat);
  auto png = codecs::save_image(*flat, codecs::ImageFormat::Png, {});
  ASSERT_TRUE(png);
  startup_test::write_text(path, std::string(png->begin(), png->end()));
}

inline int clip_shell(const std::string &command) { return std::system(command.c_str()); }

// An X server resets when its last client leaves and refuses connections meanwhile, so the
// first call keeps one connection open for the rest of the test run.
inline bool x11_server_present() {
  const char *name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0')
    return false;
  static Display *const kept = XOpenDisplay(nullptr);
  return kept != nullptr;
}

inline bool x11_clipboard_testable() {
  return x11_server_present() && clip_shell("command -v xclip >/dev/null") == 0;
}

// Leaves the CLIPBOARD selection without an owner (an xclip serving it exits).
inline void clear_x11_clipboard() {
  Display *display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), None, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
}

// Offers a file with xclip, which serves it from the background with its output let go, and
// returns once xclip holds the selection.
inline void xclip_offer(const std::string &type, const fs::path &file) {
  ASSERT_EQ(clip_shell("xclip -selection clipboard -t " + type + " -i '" + file.string() +
                       "' </dev/null >/dev/null 2>&1"),
            0);
  Display *display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (XGetSelectionOwner(display, clipboard) == None &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  XCloseDisplay(display);
}

inline std::vector<std::uint8_t> imagemagick_rgba(const fs::path &file) {
  const fs::path raw = file.string() + ".rgba";
  EXPECT_EQ(clip_shell("convert '" + file.string() + "' -depth 8 'RGBA:" + raw.string() + "'"), 0);
  const std::string bytes = startup_test::read_text(raw);
  return {bytes.begin(), bytes.end()};
}

} // namespace x11_test
