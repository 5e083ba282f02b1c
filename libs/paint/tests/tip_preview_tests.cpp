// The tip preview: block sizes, the preview's size and the 8-bit means.

#include "paint/tip_preview.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

paint::GrayTile tile_of(std::uint32_t width, std::uint32_t height, std::vector<std::uint16_t> s) {
  return {width, height, std::make_shared<const std::vector<std::uint16_t>>(std::move(s))};
}

TEST(TipPreview, FitsTheLongerSideIntoTheLimit) {
  struct Case {
    std::uint32_t width, height, preview_width, preview_height;
  };
  const Case cases[] = {{1000, 10, 91, 1}, {96, 96, 96, 96}, {97, 1, 49, 1}, {1, 300, 1, 75}};
  for (const Case &c : cases) {
    const auto preview = paint::tip_preview(
        tile_of(c.width, c.height, std::vector<std::uint16_t>(std::size_t{c.width} * c.height, 7)),
        96);
    EXPECT_EQ(preview.width, c.preview_width) << c.width << "x" << c.height;
    EXPECT_EQ(preview.height, c.preview_height) << c.width << "x" << c.height;
    ASSERT_TRUE(preview.well_formed());
  }
}

TEST(TipPreview, AveragesBlocksToMultiplesOf257) {
  // 4 x 1 with a limit of 2: blocks of two samples; the last block of a 3 x 1 tip holds one.
  const auto even = paint::tip_preview(tile_of(4, 1, {0, 1000, 65535, 65535}), 2);
  EXPECT_EQ(*even.samples, (std::vector<std::uint16_t>{514, 65535}));
  const auto odd = paint::tip_preview(tile_of(3, 1, {300, 300, 128}), 2);
  EXPECT_EQ(*odd.samples, (std::vector<std::uint16_t>{257, 0}));
  EXPECT_FALSE(paint::tip_preview(tile_of(2, 2, {1, 2, 3}), 96).well_formed());
  EXPECT_FALSE(paint::tip_preview(tile_of(1, 1, {1}), 0).well_formed());
}

} // namespace
