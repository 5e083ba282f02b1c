#include "compose/pattern_fill.hpp"

#include "raster/region.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// A 3 x 2 RGBA8 pattern whose texel (x, y) has red 51 x / 255 and green y, opaque.
doc::Pattern small_pattern() {
  doc::Pattern p{"id", "name", 3, 2,
                 raster::new_surface({color::ColorMode::Rgb, color::SampleFormat::U8, true})};
  std::vector<float> px;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      px.insert(px.end(), {x * 51.0f / 255, float(y), 0, 1});
  raster::write_rect_f32(p.surface, {0, 0, 3, 2}, px);
  return p;
}

TEST(PatternFill, SourceAndSampling) {
  const auto tile = compose::pattern_source(small_pattern());
  ASSERT_TRUE(tile);
  EXPECT_EQ(tile->width, 3u);
  const auto first = compose::pattern_sample(*tile, 0.5, 0.5);
  EXPECT_EQ(first, (std::array<float, 4>{0, 0, 0, 1}));
  EXPECT_NEAR(compose::pattern_sample(*tile, -0.5, 0.5)[0], 102.0f / 255,
              1e-6f); // wraps to the left
  doc::Pattern huge{"", "", 8193, 8193, {}};
  EXPECT_FALSE(compose::pattern_source(huge));
  doc::Pattern empty{"", "", 0, 4, {}};
  EXPECT_FALSE(compose::pattern_source(empty));
}

TEST(PatternFill, PlacementAndFill) {
  const auto tile = *compose::pattern_source(small_pattern());
  const geom::IntRect rect{10, 20, 16, 24};
  // Linked: the tile starts at the rect's corner.
  const auto linked = compose::pattern_transform(rect, true, {0, 0}, 1, 0);
  EXPECT_EQ(linked.origin_x, 10);
  const auto px = compose::pattern_fill(tile, linked, rect);
  ASSERT_EQ(px.size(), 6u * 4 * 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const std::size_t i = 4 * std::size_t(y * 6 + x);
      EXPECT_NEAR(px[i], (x % 3) * 51.0f / 255, 1e-6f) << x << "," << y;
      EXPECT_FLOAT_EQ(px[i + 1], float(y % 2)) << x << "," << y;
    }
  // Linked with an empty rect: the phase alone.
  const auto phase_only = compose::pattern_transform({5, 5, 5, 9}, true, {1.5f, 2}, 1, 0);
  EXPECT_EQ(phase_only.origin_x, 1.5);
  EXPECT_EQ(phase_only.origin_y, 2);
  // Scale 2 magnifies: each texel covers two pixels; scale 0 or NaN act as 1.
  EXPECT_EQ(compose::pattern_transform(rect, false, {}, 2, 0).inverse_scale, 0.5);
  EXPECT_EQ(compose::pattern_transform(rect, false, {}, 0, 0).inverse_scale, 1);
  EXPECT_EQ(compose::pattern_transform(rect, false, {}, std::numeric_limits<float>::quiet_NaN(), 0)
                .inverse_scale,
            1);
  const auto big = compose::pattern_fill(tile, compose::pattern_transform(rect, true, {}, 2, 0),
                                         {10, 20, 14, 21});
  // Pixel centres 0.5 and 2.5 land at tile x 0.25 and 1.25: the first blends texel 2 (wrapped
  // from the left, weight 1/4) with texel 0, the second texel 0 (1/4) with texel 1 (3/4).
  const float t1 = 51.0f / 255;
  EXPECT_NEAR(big[4 * 0], 0.25f * 2 * t1, 1e-5f);
  EXPECT_NEAR(big[4 * 2], 0.75f * t1, 1e-5f);
}

} // namespace
