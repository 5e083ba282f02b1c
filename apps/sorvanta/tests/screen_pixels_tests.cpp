// Pixels of X visuals to RGBA through the visual's masks: 16-bit 5-6-5, 24-bit, 32-bit with
// either channel order and 10-bit channels, in both byte orders and with padded rows.

#include "x11_screen_pixels.hpp"

#include <gtest/gtest.h>

namespace {

struct MaskCase {
  const char *name;
  app::VisualMasks masks;
  std::uint32_t pixel;
  std::array<std::uint8_t, 3> rgb;
};

constexpr app::VisualMasks kRgb565{0xF800, 0x07E0, 0x001F};
constexpr app::VisualMasks kRgb888{0xFF0000, 0x00FF00, 0x0000FF};
constexpr app::VisualMasks kBgr888{0x0000FF, 0x00FF00, 0xFF0000};
constexpr app::VisualMasks kRgb101010{0x3FF00000, 0x000FFC00, 0x000003FF};

constexpr MaskCase kMaskCases[] = {
    {"565 red", kRgb565, 0xF800, {255, 0, 0}},
    {"565 green", kRgb565, 0x07E0, {0, 255, 0}},
    {"565 blue", kRgb565, 0x001F, {0, 0, 255}},
    // 16/31 and 32/63 of full scale, rounded to the nearest step of 255.
    {"565 middle", kRgb565, 0x8410, {132, 130, 132}},
    {"565 white", kRgb565, 0xFFFF, {255, 255, 255}},
    {"888", kRgb888, 0x123456, {0x12, 0x34, 0x56}},
    {"888 ignores the pad byte", kRgb888, 0xFF123456, {0x12, 0x34, 0x56}},
    {"bgr", kBgr888, 0x123456, {0x56, 0x34, 0x12}},
    {"10-bit keeps the top 8 bits", kRgb101010, 0x3FF00000 | (0x155u << 10) | 0x3, {255, 0x55, 0}},
    {"no masks", {}, 0xFFFFFF, {0, 0, 0}},
};

TEST(ScreenPixels, ChannelsThroughTheVisualMasks) {
  for (const MaskCase &c : kMaskCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(app::rgb_from_pixel(c.pixel, c.masks), c.rgb);
  }
}

TEST(ScreenPixels, PixelValuesInBothByteOrders) {
  const std::uint8_t bytes[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  struct Case {
    int bits;
    bool msb_first;
    std::uint32_t second_pixel;
  };
  for (const Case c :
       {Case{16, false, 0x4433}, Case{16, true, 0x3344}, Case{24, false, 0x665544},
        Case{24, true, 0x445566}, Case{32, false, 0x88776655}, Case{32, true, 0x55667788}}) {
    SCOPED_TRACE(fmt::format("{} bits, msb first {}", c.bits, c.msb_first));
    const app::ImageRows rows{bytes, 2, 1, sizeof bytes, c.bits, c.msb_first};
    EXPECT_EQ(app::pixel_at(rows, 1, 0), c.second_pixel);
  }
}

TEST(ScreenPixels, PaddedRowsBecomeOpaqueRgba) {
  // Two rows of three 24-bit pixels, each row padded to 12 bytes as the server pads them.
  const std::uint8_t bytes[] = {0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0x09, 0x08, 0x07, 0, 0, 0,
                                0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80, 0x40, 0x20, 0, 0, 0};
  const app::ImageRows rows{bytes, 3, 2, 12, 24, false};
  std::vector<std::uint8_t> rgba(3 * 2 * 4);
  app::rgba_from_rows(rows, kRgb888, rgba);
  const std::vector<std::uint8_t> expected = {1, 2, 3, 255, 4,    5,    6,    255,
                                              7, 8, 9, 255, 255,  255,  255,  255,
                                              0, 0, 0, 255, 0x20, 0x40, 0x80, 255};
  EXPECT_EQ(rgba, expected);
}

} // namespace
