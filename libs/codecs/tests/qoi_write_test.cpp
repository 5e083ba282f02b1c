#include "codecs/save.hpp"

#include <gtest/gtest.h>

namespace codecs {
namespace {

TEST(QoiWrite, EveryOperation) {
  // Pixels: a run of the start colour, a small step, a luma step, a new colour, back to an
  // earlier colour, and a change of alpha.
  const std::vector<std::uint8_t> px = {
      0,   0,  0,   255,  //
      0,   0,  0,   255,  //
      1,   0,  255, 255,  // diff (+1, 0, -1)
      11,  10, 9,   255,  // luma (vg +10, vg_r 0, vg_b 0: blue wraps 255 -> 9)
      200, 10, 90,  255,  // rgb
      1,   0,  255, 255,  // index
      1,   0,  255, 128}; // rgba
  auto img = *new_flat_image(7, 1, ChannelLayout::Rgba, FlatSamples{SampleType::U8, px});
  auto bytes = save_image(img, ImageFormat::Qoi, {});
  ASSERT_TRUE(bytes) << bytes.error().display();
  const std::vector<std::uint8_t> header = {'q', 'o', 'i', 'f', 0, 0, 0, 7, 0, 0, 0, 1, 4, 0};
  ASSERT_GE(bytes->size(), header.size() + 8);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes->begin(), bytes->begin() + 14), header);
  const int diff_slot = (1 * 3 + 0 * 5 + 255 * 7 + 255 * 11) % 64;
  const std::vector<std::uint8_t> ops = {0xC1,                       // run of 2
                                         0x40 | 3 << 4 | 2 << 2 | 1, // diff
                                         0x80 | 42,
                                         0x08 << 4 | 0x08, // luma
                                         0xFE,
                                         200,
                                         10,
                                         90,                                   // rgb
                                         static_cast<std::uint8_t>(diff_slot), // index
                                         0xFF,
                                         1,
                                         0,
                                         255,
                                         128, // rgba
                                         0,
                                         0,
                                         0,
                                         0,
                                         0,
                                         0,
                                         0,
                                         1};
  EXPECT_EQ(std::vector<std::uint8_t>(bytes->begin() + 14, bytes->end()), ops);
}

TEST(QoiWrite, LongRunsSplitAtSixtyTwo) {
  auto img = *new_flat_image(100, 1, ChannelLayout::Rgb,
                             FlatSamples{SampleType::U8, std::vector<std::uint8_t>(300, 0)});
  auto bytes = save_image(img, ImageFormat::Qoi, {});
  ASSERT_TRUE(bytes);
  EXPECT_EQ((*bytes)[12], 3);
  const std::vector<std::uint8_t> ops = {0xC0 | 61, 0xC0 | 37, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(std::vector<std::uint8_t>(bytes->begin() + 14, bytes->end()), ops);
}

} // namespace
} // namespace codecs
