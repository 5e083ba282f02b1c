// The screen colour picker, the pointer and the window's clipboard exchange against a real X
// server: the colour of a window we draw, the pointer after XWarpPointer and the Lock modifier,
// a picker run over the X11 capture, and copies and pastes that xclip sees and offers. Run under
// xvfb-run (the sorvanta_x11_screen test); without DISPLAY they skip. Without any X server the
// facilities answer their unavailable texts.

#include "app/clipboard_exchange.hpp"
#include "app/editor_app.hpp"
#include "app/system_services.hpp"
#include "engine/catalogue.hpp"
#include "engine/clipboard.hpp"
#include "raster/display_readout.hpp"
#include "raster/region.hpp"
#include "x11_screen_capture.hpp"
#include "x11_screen_pointer.hpp"
#include "x11_test_support.hpp"

#include <gtest/gtest.h>

#include <X11/XKBlib.h>

#include <bit>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The pixel of the default visual for an 8-bit colour.
unsigned long visual_pixel(const Visual *visual, std::array<std::uint8_t, 3> rgb) {
  unsigned long pixel = 0;
  const unsigned long masks[] = {visual->red_mask, visual->green_mask, visual->blue_mask};
  for (int i = 0; i < 3; ++i) {
    const unsigned long top = masks[i] >> std::countr_zero(masks[i]);
    pixel |= ((rgb[i] * top + 127) / 255) << std::countr_zero(masks[i]);
  }
  return pixel;
}

// A borderless window the window manager leaves alone, filled with one colour.
struct PaintedWindow {
  Display *display = XOpenDisplay(nullptr);
  Window window = None;

  PaintedWindow(int x, int y, std::array<std::uint8_t, 3> rgb) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = visual_pixel(DefaultVisual(display, DefaultScreen(display)), rgb);
    window =
        XCreateWindow(display, DefaultRootWindow(display), x, y, 50, 40, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, window);
    XSync(display, False);
  }
  ~PaintedWindow() {
    XDestroyWindow(display, window);
    XCloseDisplay(display);
  }
};

// Exact on 5-6-5 visuals as well as on 8-8-8 ones (16/31, 16/63 and 4/31 of full scale), so
// the test also runs on a 16-bit server.
constexpr std::array<std::uint8_t, 3> kPainted = {132, 65, 33};

// The colour at (x, y), once the server has drawn it (or the last reading after two seconds).
std::expected<std::array<std::uint8_t, 3>, std::string> settled_colour(int x, int y) {
  auto colour = app::x11_screen_color_at(x, y);
  for (int i = 0; i < 100 && (!colour || *colour != kPainted); ++i) {
    std::this_thread::sleep_for(20ms);
    colour = app::x11_screen_color_at(x, y);
  }
  return colour;
}

TEST(X11Screen, ColourOfAWindowWeDraw) {
  if (!x11_test::x11_server_present())
    GTEST_SKIP() << "needs an X server";
  const PaintedWindow painted(40, 30, kPainted);
  EXPECT_EQ(settled_colour(60, 50), kPainted);
  EXPECT_EQ(app::x11_screen_color_at(-1, 5).error(), "the point lies outside the screen");
}

TEST(X11Screen, PickerRunCapturesTheScreen) {
  if (!x11_test::x11_server_present())
    GTEST_SKIP() << "needs an X server";
  const PaintedWindow painted(100, 80, kPainted);
  ASSERT_EQ(settled_colour(110, 90), kPainted);
  const auto width = static_cast<std::uint32_t>(DisplayWidth(painted.display, 0));
  const auto height = static_cast<std::uint32_t>(DisplayHeight(painted.display, 0));
  auto handle =
      app::screen_color_picker(app::x11_capture_facility(), {{0, 0, 0, width, height}}, {});
  std::optional<app::ScreenCaptureResult> result;
  ASSERT_EQ(handle.results.receive(result), engine::ReceiveStatus::Message);
  const auto *captured = std::get_if<app::Captured>(&*result);
  ASSERT_TRUE(captured) << std::get<app::Failed>(*result).text;
  ASSERT_EQ(captured->displays.size(), 1u);
  const app::CapturedDisplay &screen = captured->displays[0];
  EXPECT_FALSE(screen.spare_pixels);
  EXPECT_EQ(screen.display, 0u);
  EXPECT_EQ(screen.image_width, width);
  EXPECT_EQ(screen.image_height, height);
  EXPECT_FLOAT_EQ(screen.rect[2], float(width));
  const std::size_t at = (std::size_t(90) * width + 110) * 4;
  EXPECT_EQ((std::vector<std::uint8_t>(screen.pixels.begin() + at, screen.pixels.begin() + at + 4)),
            (std::vector<std::uint8_t>{132, 65, 33, 255}));
}

TEST(X11Screen, PointerAfterWarpAndTheLockModifier) {
  if (!x11_test::x11_server_present())
    GTEST_SKIP() << "needs an X server";
  Display *display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 123, 77);
  XkbLockModifiers(display, XkbUseCoreKbd, LockMask, LockMask);
  XSync(display, False);
  const app::PointerSource pointer = app::x11_pointer_source();
  auto read = pointer();
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->x, 123);
  EXPECT_EQ(read->y, 77);
  EXPECT_TRUE(read->caps_lock);
  XkbLockModifiers(display, XkbUseCoreKbd, LockMask, 0);
  XSync(display, False);
  EXPECT_FALSE(app::caps_lock_on(pointer));
  XCloseDisplay(display);
}

// Points DISPLAY at a server that does not exist for the life of the guard.
class NoXServer {
public:
  NoXServer() {
    if (const char *display = std::getenv("DISPLAY"))
      saved_ = display;
    ::setenv("DISPLAY", ":987", 1);
  }
  ~NoXServer() {
    if (saved_)
      ::setenv("DISPLAY", saved_->c_str(), 1);
    else
      ::unsetenv("DISPLAY");
  }

private:
  std::optional<std::string> saved_;
};

TEST(X11Unreachable, FacilitiesAnswerTheirUnavailableTexts) {
  const NoXServer none;
  EXPECT_EQ(app::x11_capture_facility()().error(), "no X server answers on DISPLAY");
  EXPECT_EQ(app::x11_screen_color_at(0, 0).error(), "no X server answers on DISPLAY");
  const app::PointerSource pointer = app::x11_pointer_source();
  EXPECT_EQ(pointer().error().message, "no X server answers on DISPLAY");
  const std::atomic<bool> go{false};
  const auto run = app::capture_displays(app::x11_capture_facility(), {}, go);
  EXPECT_EQ(std::get<app::Failed>(run).text, "no X server answers on DISPLAY");
  app::system_beep(); // no bell to ring, and nothing fails
}

// An editor with the program's own clipboard services.
std::unique_ptr<app::EditorApp> x11_editor() {
  auto editor = std::make_unique<app::EditorApp>();
  editor->engine = engine::engine_new(engine::command_catalogue());
  editor->services = app::build_services(std::nullopt, nullptr);
  return editor;
}

TEST(X11ClipboardExchange, CopyReachesAnotherProgram) {
  if (!x11_test::x11_clipboard_testable())
    GTEST_SKIP() << "needs an X server and xclip";
  const auto folder = startup_test::fresh_folder("x11-exchange-copy");
  const x11_test::ClipImage noise = x11_test::clip_noise(5, 3);
  auto editor = x11_editor();
  engine::ClipboardContent copy;
  copy.bounds = {7, 9, 12, 12};
  std::vector<std::uint8_t> opaque = noise.rgba;
  for (std::size_t i = 3; i < opaque.size(); i += 4)
    opaque[i] = 255;
  copy.pixels = raster::surface_from_interleaved(
      {color::ColorMode::Rgb, color::SampleFormat::U8, true}, copy.bounds, opaque);
  editor->engine.clipboard = std::make_shared<const engine::ClipboardContent>(std::move(copy));
  app::copy_to_system_clipboard(*editor);
  ASSERT_TRUE(editor->clipboard_exchange.recorded);
  const fs::path png = folder / "pasted.png";
  ASSERT_EQ(
      x11_test::clip_shell("xclip -o -selection clipboard -t image/png > '" + png.string() + "'"),
      0);
  EXPECT_EQ(x11_test::imagemagick_rgba(png), opaque);
}

TEST(X11ClipboardExchange, PasteTakesWhatAnotherProgramOffers) {
  if (!x11_test::x11_clipboard_testable())
    GTEST_SKIP() << "needs an X server and xclip";
  const auto folder = startup_test::fresh_folder("x11-exchange-paste");
  const x11_test::ClipImage noise = x11_test::clip_noise(3, 2);
  const fs::path png = folder / "offered.png";
  x11_test::write_clip_png(png, noise);
  x11_test::clear_x11_clipboard();
  x11_test::xclip_offer("image/png", png);
  auto editor = x11_editor();
  (void)app::run_command(*editor, "edit.paste", nlohmann::json::object());
  ASSERT_TRUE(editor->engine.clipboard);
  const auto &imported = *editor->engine.clipboard;
  EXPECT_EQ(imported.bounds, (geom::IntRect{0, 0, 3, 2}));
  std::vector<std::uint8_t> pixels(noise.rgba.size());
  raster::read_rect_display_rgba8(imported.pixels, imported.bounds, pixels);
  EXPECT_EQ(pixels, noise.rgba);
  EXPECT_TRUE(editor->clipboard_from_system);
  x11_test::clear_x11_clipboard();
  EXPECT_EQ(*app::run_command(*editor, "edit.paste", nlohmann::json::object()),
            (nlohmann::json{{"pasted", false}}));
  EXPECT_FALSE(editor->engine.clipboard) << "the system clipboard no longer holds it";
}

} // namespace
