/*
 * Checks the radial blur, both spin and zoom, against values worked out by hand and against its
 * other routes. The whole-rectangle function radial_blur is the reference. A plan, built once from
 * the reference rectangle, parameters and target, renders a tile that must agree with it, and so
 * must the tiled filter executor working on a surface. Further tests cover the step caps, refused
 * parameters, cancelling, and what happens where samples leave the image.
 */
#include "algo/filter_executor.hpp"
#include "algo/radial_blur.hpp"

#include "blur_test_images.hpp"
#include "raster/region.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using algo::RadialBlurMethod;
using algo::RadialBlurQuality;

// Pixel (x, y) holds x in every channel, alpha 1 when the image has alpha.
algo::FloatImage radial_ramp(const geom::IntRect &rect, std::size_t channels, bool alpha) {
  // The pixel count comes from the rectangle, so that is set before the data is sized. The ramp
  // follows absolute coordinates, not offsets from the rectangle's corner.
  algo::FloatImage img{{}, rect, channels};
  img.data.resize(img.width() * img.height() * channels);
  for (std::int32_t y = rect.y0; y < rect.y1; ++y)
    for (std::int32_t x = rect.x0; x < rect.x1; ++x)
      for (std::size_t k = 0; k < channels; ++k)
        img.data[img.index(x, y) + k] = alpha && k + 1 == channels ? 1.0f : static_cast<float>(x);
  return img;
}

TEST(RadialBlur, CentrePixelAndZoomClosedForm) {
  const geom::IntRect rect{0, 0, 41, 41}; // centre (20.5, 20.5), the centre of pixel 20
  const algo::FloatImage img = radial_ramp(rect, 1, false);
  const algo::FilterContext ctx{rect, color::ColorMode::Grayscale, false};
  // The last two values place the centre as fractions of the rectangle: 0.5 x 41 = 20.5.
  const algo::RadialBlurParams zoom{100, RadialBlurMethod::Zoom, RadialBlurQuality::Best, 0.5f,
                                    0.5f};
  const std::vector<float> out = algo::radial_blur(img, rect, ctx, zoom);
  // The centre pixel has no distance to travel, so it keeps its own value.
  EXPECT_FLOAT_EQ(out[20 * 41 + 20], 20.0f);
  // On the centre row a pixel averages the ramp from itself halfway to the centre.
  for (std::int32_t x : {30, 36, 8}) {
    // The ramp at position p is worth p - 0.5. For x = 30, dx is 10 and the path runs from 30.5 to
    // 25.5; its mean position 28 gives 27.5.
    const float dx = static_cast<float>(x) + 0.5f - 20.5f;
    EXPECT_NEAR(out[20 * 41 + x], 20.5f + 0.75f * dx - 0.5f, 1e-4) << x;
  }
  // Amounts beyond 100 act as 100.
  algo::RadialBlurParams more = zoom;
  more.amount = 250;
  EXPECT_EQ(algo::radial_blur(img, rect, ctx, more), out);
  // A rectangle of zero width gives an empty result.
  EXPECT_TRUE(algo::radial_blur(img, {5, 5, 5, 9}, ctx, zoom).empty());
}

TEST(RadialBlur, StepCapsByQuality) {
  // The far corner pixel centre lies 1000 pixels from the centre.
  const geom::IntRect reference{0, 0, 2, 2}; // centre (1, 1)
  // The last pixel centre is (600.5, 800.5), about 999.3 from (1, 1). Zoom at 100 covers half of
  // that, which fits the 500 steps of Best, while Draft and Good stop at their caps.
  const geom::IntRect target{1, 1, 601, 801};
  const std::pair<RadialBlurQuality, std::uint64_t> cases[] = {{RadialBlurQuality::Draft, 64},
                                                               {RadialBlurQuality::Good, 256},
                                                               {RadialBlurQuality::Best, 500}};
  for (const auto &[quality, steps] : cases) {
    const auto plan = algo::radial_blur_plan(
        reference, {100, RadialBlurMethod::Zoom, quality, 0.5f, 0.5f}, target, {});
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->max_steps, steps);
    // This is the sum 2 + 3 + ... + (steps + 1); for 64 steps it is 64 x 67 / 2 = 2144.
    EXPECT_EQ(plan->table.size(), steps * (steps + 3) / 2);
  }
  // No plan is made for a NaN amount, an infinite centre or a cancel check that answers true.
  EXPECT_FALSE(algo::radial_blur_plan(reference, {NAN}, target, {}));
  EXPECT_FALSE(algo::radial_blur_plan(
      reference, {10, RadialBlurMethod::Spin, RadialBlurQuality::Good, INFINITY, 0.5f}, target,
      {}));
  EXPECT_FALSE(algo::radial_blur_plan(reference, {}, target, [] { return true; }));
}

TEST(RadialBlur, PlanTilesAgreeWithTheArm) {
  // The rectangle starts at a negative x and the tile lies strictly inside it, so mixing up
  // absolute and tile-relative coordinates would change the result.
  const geom::IntRect rect{-3, 2, 45, 38};
  const geom::IntRect tile{5, 9, 30, 27};
  for (std::size_t c : {1u, 2u, 3u, 4u, 5u, 7u})
    for (bool alpha : {false, true})
      for (RadialBlurMethod method : {RadialBlurMethod::Spin, RadialBlurMethod::Zoom}) {
        const algo::FloatImage img = algo_test::noise_image(rect, c, 17 + c);
        const algo::RadialBlurParams p{35, method, RadialBlurQuality::Good, 0.3f, 0.6f};
        const algo::FilterContext ctx{rect, color::ColorMode::Rgb, alpha};
        const auto plan = algo::radial_blur_plan(rect, p, tile, {});
        ASSERT_TRUE(plan);
        // The caller sizes the output: 25 x 18 pixels times c samples.
        std::vector<float> planned(static_cast<std::size_t>(tile.width() * tile.height()) * c);
        ASSERT_TRUE(plan->render_tile(img, tile, alpha, {}, planned));
        const std::vector<float> arm = algo::radial_blur(img, tile, ctx, p);
        ASSERT_EQ(planned.size(), arm.size());
        for (std::size_t i = 0; i < arm.size(); ++i)
          ASSERT_NEAR(planned[i], arm[i], 1e-5) << c << alpha << int(method) << " at " << i;
      }
}

TEST(RadialBlur, SpinNearCornersFadesAlphaButKeepsColour) {
  const geom::IntRect rect{0, 0, 30, 30};
  algo::FloatImage img{std::vector<float>(30 * 30 * 4), rect, 4};
  // The image is one flat opaque colour, so a change in colour could only come from wrongly mixing
  // in samples from outside.
  for (std::size_t p = 0; p < 30 * 30; ++p) {
    img.data[p * 4 + 0] = 0.2f;
    img.data[p * 4 + 1] = 0.6f;
    img.data[p * 4 + 2] = 0.9f;
    img.data[p * 4 + 3] = 1.0f;
  }
  const algo::FilterContext ctx{rect, color::ColorMode::Rgb, true};
  const std::vector<float> out =
      algo::radial_blur(img, rect, ctx, {100, RadialBlurMethod::Spin, RadialBlurQuality::Good});
  const float *corner = out.data();
  // Spinning a corner pixel carries part of its arc off the image. Those samples lower alpha,
  // while the colour stays that of the samples inside.
  EXPECT_LT(corner[3], 0.9f);
  EXPECT_NEAR(corner[0], 0.2f, 1e-5);
  EXPECT_NEAR(corner[1], 0.6f, 1e-5);
  EXPECT_NEAR(corner[2], 0.9f, 1e-5);
}

TEST(RadialBlur, ExecutorTilesEqualTheWholeArm) {
  const geom::IntRect rect{0, 0, 300, 200};
  const algo::FloatImage img = algo_test::noise_image(rect, 4, 3);
  raster::Surface s = raster::new_surface({color::ColorMode::Rgb, color::SampleFormat::F32, true});
  raster::write_rect_f32(s, rect, img.data);
  const algo::kinds::RadialBlur kind{20, 1, 1, 0.4f, 0.55f};
  const auto out = algo::run_filter_tiles(s, kind, rect, rect, nullptr, 64, std::nullopt, {});
  ASSERT_TRUE(out);
  const std::vector<float> got = raster::read_rect_f32(*out, rect);
  // Both sides take their settings from the same kind, here through radial_params, so a difference
  // can only come from the tiled route.
  const std::vector<float> want =
      algo::radial_blur(img, rect, {rect, color::ColorMode::Rgb, true}, algo::radial_params(kind));
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    ASSERT_NEAR(got[i], want[i], 1e-5) << i;
}

} // namespace
