// GIF frames from display RGBA floats: the transparency rule at one half, exact palettes for few
// colours, a reduced palette for many, and the refused delays and row widths.

#include "engine/gif_frame.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

using testing_support::HasErrorText;

TEST(GifFrame, AlphaBelowOneHalfIsTransparent) {
  const std::vector<float> rgba = {1, 0, 0, 0.49f, 1, 0, 0, 0.5f, 0, 0, 1, 1, 0.2f, 0.2f, 0.2f, 0};
  auto frame = engine::gif_frame_from_rgba(rgba, 2, 7);
  ASSERT_TRUE(frame) << frame.error().display();
  EXPECT_EQ(frame->delay_cs, 7);
  ASSERT_TRUE(frame->transparent.has_value());
  const std::uint8_t clear = *frame->transparent;
  EXPECT_EQ(frame->indices[0], clear);
  EXPECT_EQ(frame->indices[3], clear);
  const auto colour = [&](std::size_t pixel) {
    const std::size_t at = 3 * std::size_t{frame->indices[pixel]};
    return std::vector<std::uint8_t>(frame->palette.begin() + at, frame->palette.begin() + at + 3);
  };
  EXPECT_EQ(colour(1), (std::vector<std::uint8_t>{255, 0, 0}));
  EXPECT_EQ(colour(2), (std::vector<std::uint8_t>{0, 0, 255}));
  EXPECT_EQ(frame->palette.size(), 9u); // two colours and the transparent entry
}

TEST(GifFrame, OpaqueFramesHaveNoTransparentEntry) {
  const std::vector<float> rgba = {0, 1, 0, 1, 0, 1, 0, 1, NAN, 0.5f, -1, 1, 0, 1, 0, 0.7f};
  auto frame = engine::gif_frame_from_rgba(rgba, 4, 1);
  ASSERT_TRUE(frame);
  EXPECT_FALSE(frame->transparent.has_value());
  EXPECT_EQ(frame->palette, (std::vector<std::uint8_t>{0, 255, 0, 0, 128, 0}));
  EXPECT_EQ(frame->indices, (std::vector<std::uint8_t>{0, 0, 1, 0}));
}

TEST(GifFrame, ManyColoursShareAtMost256Entries) {
  const std::uint32_t width = 64, height = 64; // 4096 colours, one in four transparent
  std::vector<float> rgba;
  for (std::uint32_t i = 0; i < width * height; ++i)
    rgba.insert(rgba.end(), {float(i % 16) / 15, float(i / 16 % 16) / 15, float(i / 256) / 15,
                             i % 4 == 0 ? 0.0f : 1.0f});
  auto frame = engine::gif_frame_from_rgba(rgba, width, 3);
  ASSERT_TRUE(frame) << frame.error().display();
  ASSERT_TRUE(frame->transparent.has_value());
  EXPECT_LE(frame->palette.size(), 256u * 3);
  std::set<std::uint8_t> used;
  for (std::size_t i = 0; i < frame->indices.size(); ++i) {
    EXPECT_LT(3u * frame->indices[i], frame->palette.size());
    EXPECT_EQ(frame->indices[i] == *frame->transparent, i % 4 == 0) << i;
    used.insert(frame->indices[i]);
  }
  EXPECT_GT(used.size(), 100u);
}

TEST(GifFrame, RefusesDelaysAndWidthsOutsideTheirRange) {
  const std::vector<float> pixel = {1, 1, 1, 1};
  EXPECT_THAT(engine::gif_frame_from_rgba(pixel, 1, 0),
              HasErrorText("GIF frame delay 0 is outside 1..=65535"));
  EXPECT_THAT(engine::gif_frame_from_rgba(pixel, 1, 65536),
              HasErrorText("GIF frame delay 65536 is outside 1..=65535"));
  EXPECT_TRUE(engine::gif_frame_from_rgba(pixel, 1, 65535));
  EXPECT_THAT(engine::gif_frame_from_rgba(pixel, 2, 3),
              HasErrorText("GIF frame of 4 samples does not fill rows of 2 pixels"));
  EXPECT_THAT(engine::gif_frame_from_rgba(pixel, 0, 3),
              HasErrorText("GIF frame of 4 samples does not fill rows of 0 pixels"));
  EXPECT_THAT(engine::gif_frame_from_rgba({}, 1, 3),
              HasErrorText("GIF frame of 0 samples does not fill rows of 1 pixels"));
}

} // namespace
