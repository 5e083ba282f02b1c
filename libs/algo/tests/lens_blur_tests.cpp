/*
 * Checks the lens blur from its aperture shapes up to tiled execution. A kernel is a list of
 * horizontal spans, built for one of the levels from 0, a single pixel, to 8, the full radius. The
 * blur picks levels from the depth map and blends neighbouring ones, then highlights and noise are
 * tested on their own by setting the radius to 0. The last test runs the filter through the
 * executor, where the tile size must not change a single sample.
 */
#include "algo/filter_executor.hpp"
#include "algo/lens_blur.hpp"

#include "blur_test_images.hpp"
#include "raster/region.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using color::ColorMode;

// Threshold 255 matches a luminance of 1.0, and only brighter pixels are boosted, so ordinary
// samples stay unboosted unless a test lowers it.
algo::LensBlurParams lens_params(float radius) {
  algo::LensBlurParams p;
  p.radius = radius;
  p.blades = 6;
  p.threshold = 255;
  return p;
}

std::pair<std::int32_t, std::int32_t> row_extent(const algo::LensKernel &k) {
  // Both start values lie far beyond the kernels used here, so the first span replaces them. A
  // kernel without spans would return them unchanged, with lo above hi.
  std::int32_t lo = 1 << 20, hi = -(1 << 20);
  for (const algo::ShapeSpan &s : k.spans) {
    lo = std::min(lo, s.dy);
    hi = std::max(hi, s.dy);
  }
  return {lo, hi};
}

TEST(LensAperture, TriangleVertexUpAndCurvedBladesMakeADisc) {
  const algo::LensKernel tri = algo::lens_aperture_kernel(8, 16, 3, 0, 0);
  // Rows grow downwards, so the vertex is at -16. The opposite side lies at half the circumradius,
  // 16 * cos(60 degrees) = 8.
  EXPECT_EQ(row_extent(tri), std::make_pair(-16, 8));
  // A quarter turn clockwise points the vertex to the right.
  const algo::LensKernel turned =
      algo::lens_aperture_kernel(8, 16, 3, std::numbers::pi_v<float> / 2, 0);
  std::int32_t right = 0, left = 0;
  for (const algo::ShapeSpan &s : turned.spans) {
    right = std::max(right, s.x1);
    left = std::min(left, s.x0);
  }
  EXPECT_EQ(right, 16);
  EXPECT_EQ(left, -8);
  const algo::LensKernel disc = algo::lens_aperture_kernel(8, 16, 5, 0.3f, 1);
  // A disc of radius 16 covers about 804 pixels; 3 percent, about 24, allows for the stepped
  // outline. At full curvature the blade count must no longer matter, hence the exact comparison
  // below.
  EXPECT_NEAR(disc.count, std::numbers::pi * 256, 0.03 * std::numbers::pi * 256);
  for (std::uint32_t blades = 3; blades <= 8; ++blades)
    EXPECT_EQ(algo::lens_aperture_kernel(8, 16, blades, 0, 1).count, disc.count) << blades;
  // Level 0 must still hold one pixel, so that a mean over it has something to divide by.
  const algo::LensKernel point = algo::lens_aperture_kernel(0, 16, 6, 0, 0);
  ASSERT_EQ(point.spans.size(), 1u);
  EXPECT_EQ(point.count, 1.0);
}

TEST(LensBlur, RadiusZeroKeepsTheImageAndNoneUsesTheFullRadius) {
  const geom::IntRect rect{0, 0, 20, 16};
  const algo::FloatImage img = algo_test::noise_image(rect, 4, 6);
  const std::vector<float> same = algo::lens_blur(img, rect, ColorMode::Rgb, true, lens_params(0));
  ASSERT_EQ(same.size(), img.data.size());
  for (std::size_t i = 0; i < same.size(); ++i)
    EXPECT_NEAR(same[i], img.data[i], 1e-5) << i;
  // With a depth map where depth 0 lies 255 from the focal distance, every level is the full one.
  algo::LensBlurParams far = lens_params(6);
  // The output rectangle is smaller than the image, so the blur can read real pixels around it.
  // The two results must match exactly, not just closely.
  far.depth = 2;
  far.focalDistance = 255;
  far.depthMap = std::make_shared<const algo::FloatImage>(
      algo::FloatImage{std::vector<float>(20 * 16, 0.0f), rect, 1});
  EXPECT_EQ(algo::lens_blur(img, {4, 4, 16, 12}, ColorMode::Rgb, true, far),
            algo::lens_blur(img, {4, 4, 16, 12}, ColorMode::Rgb, true, lens_params(6)));
}

TEST(LensBlur, DepthLevelsBlendNeighbouringKernels) {
  const geom::IntRect rect{0, 0, 24, 24};
  const algo::FloatImage img = algo_test::noise_image(rect, 1, 2);
  algo::LensBlurParams p = lens_params(16);
  p.depth = 3;
  const algo::RowPrefixSums prefix = algo::row_prefix_sums(img.data, 24, 24, 1);
  // Gives the expected value independently of the depth map: the plain mean under one level's
  // kernel, centred on pixel (12, 12).
  const auto mean = [&](int level) {
    return algo::lens_kernel_mean(prefix, algo::lens_aperture_kernel(level, 16, 6, 0, 0), 12,
                                  12)[0];
  };
  // Depth times 8 is the level. 3.5 blends levels 3 and 4 equally, and 3.00005 is so close to 3
  // that the result must equal level 3 within the tolerance.
  const struct {
    float depth;
    double want;
  } cases[] = {{0.0f, img.data[12 * 24 + 12]}, // in focus: the pixel itself
               {3.5f / 8, 0.5 * (mean(3) + mean(4))},
               {3.00005f / 8, mean(3)}};
  for (const auto &c : cases) {
    p.depthMap = std::make_shared<const algo::FloatImage>(
        algo::FloatImage{std::vector<float>(24 * 24, c.depth), rect, 1});
    EXPECT_NEAR(algo::lens_blur(img, {12, 12, 13, 13}, ColorMode::Grayscale, false, p)[0], c.want,
                1e-6)
        << c.depth;
  }
}

TEST(LensBlur, UndefinedParametersGiveDefinedPixels) {
  const geom::IntRect rect{0, 0, 12, 10};
  const algo::FloatImage img = algo_test::noise_image(rect, 3, 4);
  // NaN and infinity reach the radius, focus, brightness, noise, rotation and the depth map at
  // once. None may spread into the output, which must keep its full size.
  algo::LensBlurParams p = lens_params(NAN);
  p.depth = 2;
  p.focalDistance = NAN;
  p.brightness = NAN;
  p.noise = NAN;
  p.rotation = INFINITY;
  p.depthMap = std::make_shared<const algo::FloatImage>(
      algo::FloatImage{std::vector<float>(12 * 10, NAN), rect, 1});
  const std::vector<float> out = algo::lens_blur(img, rect, ColorMode::Rgb, false, p);
  ASSERT_EQ(out.size(), img.data.size());
  for (float v : out)
    EXPECT_TRUE(std::isfinite(v));
  // Left and right edges coincide, so the result holds no samples.
  EXPECT_TRUE(algo::lens_blur(img, {3, 3, 3, 8}, ColorMode::Rgb, false, p).empty());
}

TEST(LensBlur, HighlightsAboveThresholdAreBoosted) {
  const geom::IntRect rect{0, 0, 3, 1};
  // Grey: luminance 1.0, 1.02 and a transparent 2.0.
  const algo::FloatImage grey{{1.0f, 1.0f, 1.02f, 1.0f, 2.0f, 0.0f}, rect, 2};
  algo::LensBlurParams p = lens_params(0);
  p.brightness = 100;
  const std::vector<float> out = algo::lens_blur(grey, rect, ColorMode::Grayscale, true, p);
  // The threshold is strict: 1.0 equals it and is kept, while 1.02 is above it and becomes 1.02 *
  // 5 = 5.1.
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  EXPECT_NEAR(out[2], 5.1f, 1e-5);
  EXPECT_EQ(out[4], 0.0f); // alpha 0: colour 0
  // In CMYK the ink moves towards the alpha: a - v is divided by 5.
  p.threshold = 0;
  const algo::FloatImage cmyk{{0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 1, 1}, 4};
  // There is no alpha channel, so a counts as 1: 1 - (1 - 0.5) / 5 = 0.9.
  const std::vector<float> inks = algo::lens_blur(cmyk, {0, 0, 1, 1}, ColorMode::Cmyk, false, p);
  for (float v : inks)
    EXPECT_NEAR(v, 0.9f, 1e-6);
}

TEST(LensBlur, NoiseIsPositionalAndMonochromaticMovesChannelsTogether) {
  const geom::IntRect rect{0, 0, 40, 30};
  const algo::FloatImage img = algo_test::noise_image(rect, 3, 9);
  algo::LensBlurParams p = lens_params(0);
  p.noise = 40;
  p.seed = 7;
  p.monochromatic = true;
  const std::vector<float> whole = algo::lens_blur(img, rect, ColorMode::Rgb, false, p);
  // Asking for a single pixel must give the same noise as the whole image. Noise drawn in order of
  // processing would differ here, and tiles would show seams.
  const std::vector<float> part = algo::lens_blur(img, {10, 5, 11, 6}, ColorMode::Rgb, false, p);
  const std::size_t at = (5 * 40 + 10) * 3;
  EXPECT_EQ(part, std::vector<float>(whole.begin() + at, whole.begin() + at + 3));
  // With radius 0 the blur leaves the image as it is, so the difference from the input is the
  // noise alone. Equal offsets would also come from no noise at all, which the check against zero
  // rules out.
  const float d0 = part[0] - img.data[at], d1 = part[1] - img.data[at + 1];
  EXPECT_NEAR(d0, d1, 1e-6);
  EXPECT_NE(d0, 0.0f);
  p.distribution = 1;
  p.monochromatic = false;
  const std::vector<float> gauss = algo::lens_blur(img, {10, 5, 11, 6}, ColorMode::Rgb, false, p);
  // Without the monochromatic setting each channel gets its own offset, so the two must differ.
  EXPECT_NE(gauss[0] - img.data[at], gauss[1] - img.data[at + 1]);
}

TEST(LensBlur, ExecutorTilesAgreeWithOneTile) {
  const geom::IntRect rect{0, 0, 150, 100};
  raster::Surface s = raster::new_surface({ColorMode::Rgb, color::SampleFormat::F32, true});
  raster::write_rect_f32(s, rect, algo_test::noise_image(rect, 4, 5).data);
  algo::LensBlurParams p = lens_params(9);
  // Noise and highlights are switched on so that the comparison covers them as well as the blur.
  p.noise = 10;
  p.brightness = 50;
  p.threshold = 200;
  const algo::FilterKind kind{p};
  // Size 32 cuts the 150 x 100 area into 5 x 4 tiles, while 256 holds it in one. Exact equality
  // requires that pixels near a tile border see their neighbours in the next tile.
  const auto small = algo::run_filter_tiles(s, kind, rect, rect, nullptr, 32, std::nullopt, {});
  const auto big = algo::run_filter_tiles(s, kind, rect, rect, nullptr, 256, std::nullopt, {});
  // Both results must be present before they are dereferenced below.
  ASSERT_TRUE(small && big);
  EXPECT_EQ(raster::read_rect_f32(*small, rect), raster::read_rect_f32(*big, rect));
}

} // namespace
