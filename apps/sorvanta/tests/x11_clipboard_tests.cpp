// The image clipboard on an X server against xclip, the other party of every transfer: pastes
// of what xclip offers, copies that xclip reads back (checked by ImageMagick), large images that
// go through INCR both ways, an empty clipboard and an owner that never answers. Run under
// xvfb-run (the sorvanta_x11_clipboard test); without DISPLAY they skip.

#include "app/system_services.hpp"
#include "x11_test_support.hpp"

#include <gtest/gtest.h>

#include <SDL.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using x11_test::clear_x11_clipboard;
using x11_test::clip_noise;
using x11_test::clip_shell;
using x11_test::ClipImage;
using x11_test::imagemagick_rgba;
using x11_test::write_clip_png;
using x11_test::x11_clipboard_testable;
using x11_test::xclip_offer;

// Tests of app::ClipboardState, with the other party played by xclip, a raw Xlib connection or
// SDL. The CLIPBOARD selection belongs to the whole X server, so what one case leaves there is
// visible to the next; most tests therefore clear it before offering something new and again at
// the end. Offers are compared by decoded pixels, refusals by an empty result or an error text,
// and the two tests with a mute owner by elapsed time.
struct ClipCase {
  std::uint32_t width;
  std::uint32_t height;
  const char *type;
};

// 2200 x 2200 noise is a PNG of about 19 MB, above what fits one X request.
constexpr ClipCase kPasteCases[] = {
    {3, 2, "image/png"}, {3, 2, "image/bmp"}, {2200, 2200, "image/png"}};

TEST(X11Clipboard, PasteDecodesWhatAnotherProgramOffers) {
  if (!x11_clipboard_testable())
    GTEST_SKIP() << "needs an X server and xclip";
  const auto folder = startup_test::fresh_folder("x11-paste");
  for (const ClipCase &c : kPasteCases) {
    SCOPED_TRACE(fmt::format("{}x{} {}", c.width, c.height, c.type));
    ClipImage image = clip_noise(c.width, c.height);
    const fs::path png = folder / "offered.png";
    write_clip_png(png, image);
    fs::path offered = png;
    // The string_view makes this compare characters; two const char pointers would compare
    // addresses.
    if (c.type == std::string_view("image/bmp")) {
      // Only the expected pixels change here. The PNG already written keeps its noisy alpha, which
      // convert drops. For 3 x 2 the loop sets bytes 3, 7, 11, 15, 19 and 23 of 24.
      for (std::size_t i = 3; i < image.rgba.size(); i += 4)
        image.rgba[i] = 255; // BMP3 keeps no alpha
      offered = folder / "offered.bmp";
      ASSERT_EQ(
          clip_shell("convert '" + png.string() + "' -alpha off 'BMP3:" + offered.string() + "'"),
          0);
    }
    // xclip_offer returns as soon as the selection has an owner, whoever it is, so an owner left
    // from the previous case would end that wait too early.
    clear_x11_clipboard();
    xclip_offer(c.type, offered);
    app::ClipboardState clipboard;
    const auto pasted = clipboard.get_image();
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->width, c.width);
    EXPECT_EQ(pasted->height, c.height);
    EXPECT_TRUE(pasted->rgba == image.rgba);
  }
  clear_x11_clipboard();
}

TEST(X11Clipboard, CopyOffersPngThatAnotherProgramReads) {
  if (!x11_clipboard_testable())
    GTEST_SKIP() << "needs an X server and xclip";
  const auto folder = startup_test::fresh_folder("x11-copy");
  for (const auto size : {2u, 2200u}) {
    SCOPED_TRACE(size);
    // Gives 3 x 2 and 2201 x 2200, the latter 19,368,800 bytes of RGBA. The noise is seeded from
    // the dimensions, so a failure repeats with the same pixels.
    const ClipImage image = clip_noise(size + 1, size);
    // Must outlive the xclip reads below: an X server stores no selection data, the owner supplies
    // it on request. This thread is blocked in std::system meanwhile, so the answer has to come
    // from elsewhere.
    app::ClipboardState clipboard;
    ASSERT_EQ(clipboard.set_image(image.width, image.height, image.rgba), std::nullopt);
    const fs::path targets = folder / "targets.txt";
    ASSERT_EQ(clip_shell("xclip -selection clipboard -t TARGETS -o > '" + targets.string() + "'"),
              0);
    // Pins both the set of targets and their order, so offering another format means changing this
    // text.
    EXPECT_EQ(startup_test::read_text(targets), "TARGETS\nimage/png\n");
    const fs::path out = folder / "out.png";
    ASSERT_EQ(clip_shell("xclip -selection clipboard -t image/png -o > '" + out.string() + "'"), 0);
    EXPECT_TRUE(imagemagick_rgba(out) == image.rgba);
    const auto pasted = clipboard.get_image();
    ASSERT_TRUE(pasted) << "our own copy pastes back";
    EXPECT_TRUE(pasted->rgba == image.rgba);
  }
  clear_x11_clipboard();
}

TEST(X11Clipboard, CopyOfMismatchedPixelsIsRefused) {
  if (!x11_clipboard_testable())
    GTEST_SKIP() << "needs an X server and xclip";
  app::ClipboardState clipboard;
  // 2 x 2 RGBA pixels need 16 bytes, and 15 is one short. The message is compared verbatim.
  EXPECT_EQ(clipboard.set_image(2, 2, std::vector<std::uint8_t>(15)),
            "The image or the text that was about the be transferred to/from the clipboard could "
            "not be converted to the appropriate format.");
}

TEST(X11Clipboard, EmptyClipboardOrNoImagePastesNothing) {
  if (!x11_clipboard_testable())
    GTEST_SKIP() << "needs an X server and xclip";
  clear_x11_clipboard();
  app::ClipboardState clipboard;
  EXPECT_FALSE(clipboard.get_image());
  // Finding nothing to paste must stay distinct from having no clipboard at all.
  EXPECT_FALSE(clipboard.unavailable());
  const auto folder = startup_test::fresh_folder("x11-text");
  startup_test::write_text(folder / "words.txt", "words, not pixels");
  xclip_offer("UTF8_STRING", folder / "words.txt");
  EXPECT_FALSE(clipboard.get_image()) << "an owner without an image format";
  clear_x11_clipboard();
  xclip_offer("image/png", folder / "words.txt");
  EXPECT_FALSE(clipboard.get_image()) << "image/png that does not decode";
  clear_x11_clipboard();
}

// Takes the selection and never answers a request.
class SilentClipboardOwner {
public:
  // The window is never mapped; it exists because a selection owner has to be a window.
  SilentClipboardOwner() : display_(XOpenDisplay(nullptr)) {
    const Window window =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display_, XInternAtom(display_, "CLIPBOARD", False), window, CurrentTime);
    // Requests are buffered in the client, so without this round trip a paste could start before
    // the server has recorded the owner.
    XSync(display_, False);
  }
  // Closing the connection destroys the window, and the server then drops its ownership, so the
  // test needs no clearing call.
  ~SilentClipboardOwner() { XCloseDisplay(display_); }
  // A copy would close the same connection twice.
  SilentClipboardOwner(const SilentClipboardOwner &) = delete;
  SilentClipboardOwner &operator=(const SilentClipboardOwner &) = delete;

private:
  Display *display_;
};

TEST(X11Clipboard, PasteGivesUpOnAnOwnerThatNeverAnswers) {
  if (!x11_clipboard_testable())
    GTEST_SKIP() << "needs an X server and xclip";
  const SilentClipboardOwner owner;
  app::ClipboardState clipboard(200ms);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(clipboard.get_image());
  // Ten times the 200 ms timeout, which leaves room for a slow machine yet still catches a paste
  // that hangs.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST(X11Clipboard, PasteAfterTextCopiedInOurOwnWindowDoesNotWaitOutTheTimeout) {
  if (!x11_clipboard_testable())
    GTEST_SKIP() << "needs an X server and xclip";
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  // SDL answers selection requests while its events are pumped, and this thread pumps none during
  // get_image.
  ASSERT_EQ(SDL_SetClipboardText("a layer name"), 0) << SDL_GetError();
  app::ClipboardState clipboard(3s);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(clipboard.get_image());
  // Half of the 3 s timeout, so a paste that waited for an answer until the end would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  clear_x11_clipboard();
}

} // namespace
