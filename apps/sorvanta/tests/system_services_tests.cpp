// The clipboard's image from copied files and the busy rule.

#include "app/system_services.hpp"
#include "startup_test_support.hpp"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>

namespace {

// A 2 x 1 RGB PNG, written with zlib.
std::string tiny_png() {
  // PNG stores its lengths, sizes and checksums with the high byte first, whatever the machine's
  // own order.
  const auto be32 = [](std::uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  const auto chunk = [&](const std::string &kind, const std::string &data) {
    // The checksum covers the kind and the data, while the length in front counts the data alone.
    const std::string body = kind + data;
    const auto crc = crc32(0, reinterpret_cast<const Bytef *>(body.data()), uInt(body.size()));
    return be32(std::uint32_t(data.size())) + body + be32(std::uint32_t(crc));
  };
  // One row: filter byte 0, a red pixel, a green pixel. The explicit length 7 is needed because
  // the text holds zero bytes.
  const std::string raw("\0\xff\0\0\0\xff\0", 7);
  std::string packed(64, '\0');
  // On entry this is the room in the buffer; compress() replaces it with the bytes used, to which
  // the buffer is then cut.
  uLongf size = packed.size();
  compress(reinterpret_cast<Bytef *>(packed.data()), &size,
           reinterpret_cast<const Bytef *>(raw.data()), raw.size());
  packed.resize(size);
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         chunk("IHDR", be32(2) + be32(1) + std::string("\x08\x02\0\0\0", 5)) +
         chunk("IDAT", packed) + chunk("IEND", "");
}

TEST(Clipboard, FirstCopiedFileThatDecodesWins) {
  const auto folder = startup_test::fresh_folder("clip");
  startup_test::write_text(folder / "notes.txt", "just text");
  startup_test::write_text(folder / "pic ture.png", tiny_png());
  // The list mixes a plain path with a file URI and ends with a stray carriage return. %20 has to
  // become the space in the file's name.
  const std::string list = (folder / "notes.txt").string() + "\r\nfile://" +
                           (folder / "pic%20ture.png").string() + "\r\r\n";
  const auto image = app::image_from_copied_files(list);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 2u);
  EXPECT_EQ(image->height, 1u);
  // The file has no alpha, so both pixels come back with 255 added.
  EXPECT_EQ(image->rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255}));
  EXPECT_FALSE(app::image_from_copied_files((folder / "notes.txt").string()));
  EXPECT_FALSE(app::image_from_copied_files("file:///%zz%4")) << "a broken escape is kept as text";
}

// Without an X server (no DISPLAY, as in a Wayland-only session) there is no image clipboard,
// and the paste is told so.
TEST(Clipboard, WithoutAnXServerImagesAreNotSupported) {
  const char *display = std::getenv("DISPLAY");
  // The value is copied because the pointer from getenv() may not outlive unsetenv(). An unset
  // variable is kept apart from an empty one, so the end of the test restores what was there.
  const std::optional<std::string> saved =
      display != nullptr ? std::optional<std::string>(display) : std::nullopt;
  ::unsetenv("DISPLAY");
  // Created after DISPLAY is gone, so it never sees the old value.
  app::ClipboardState clipboard;
  EXPECT_EQ(clipboard.set_image(1, 1, std::vector<std::uint8_t>(4)),
            "The selected clipboard is not supported with the current system configuration.");
  EXPECT_FALSE(clipboard.get_image());
  EXPECT_TRUE(clipboard.unavailable()) << "other programs' images cannot be read here";
  if (saved)
    ::setenv("DISPLAY", saved->c_str(), 1);
}

} // namespace
