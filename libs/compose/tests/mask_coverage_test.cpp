#include "compose/feather.hpp"
#include "compose/mask_coverage.hpp"
#include "compose/render_entry.hpp"

#include "raster/region.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace compose {
namespace {

using color::ColorMode;
using color::SampleFormat;

TEST(Feather, FilterOfSigmaOneAndClamping) {
  const BoxFilter one = feather_filter(1);
  EXPECT_EQ(one.radius, 0u);
  EXPECT_FLOAT_EQ(one.edge_weight, 0.25f);
  std::vector<float> line{0, 0, 1, 0, 0};
  // One pass of r 0, wt 0.25 gives (0, 1/6, 2/3, 1/6, 0); three passes stay symmetric and sum 1.
  blur_rows(line, 5, one);
  EXPECT_NEAR(line[1], line[3], 1e-6);
  EXPECT_NEAR(line[0] + line[1] + line[2] + line[3] + line[4], 1, 1e-5);
  const BoxFilter huge = feather_filter(5000), max = feather_filter(1000);
  EXPECT_EQ(huge.radius, max.radius);
  EXPECT_EQ(huge.edge_weight, max.edge_weight);
}

TEST(Feather, DegenerateCallsLeaveThePlaneAlone) {
  std::vector<float> plane{0, 1, 0, 0, 1, 0};
  const std::vector<float> copy = plane;
  for (float sigma : {0.0f, -2.0f, NAN, INFINITY})
    feather_plane(plane, 3, 2, sigma);
  feather_plane(plane, 4, 2, 3); // wrong length
  EXPECT_EQ(plane, copy);
  std::vector<float> single{0.3f};
  feather_plane(single, 1, 1, 50);
  EXPECT_EQ(single[0], 0.3f);
  std::vector<float> flat(300 * 300, 0.4f);
  feather_plane(flat, 300, 300, 7);
  for (float v : flat)
    ASSERT_NEAR(v, 0.4f, 1e-5);
}

TEST(Feather, BlurMatchesAGaussianOfTheSameSigma) {
  const std::size_t n = 201;
  std::vector<float> plane(n * n, 0);
  plane[100 * n + 100] = 1;
  feather_plane(plane, n, n, 6);
  double sum = 0, var = 0;
  for (std::size_t x = 0; x < n; ++x) {
    const double v = plane[100 * n + x];
    sum += v;
    var += v * (double(x) - 100) * (double(x) - 100);
  }
  EXPECT_NEAR(std::sqrt(var / sum), 6, 0.1);
}

doc::Layer masked_layer() {
  raster::Surface s = raster::new_surface({ColorMode::Rgb, SampleFormat::F32, true});
  const std::vector<float> red{1, 0, 0, 1};
  raster::fill_rect(s, {0, 0, 64, 64}, red);
  doc::Layer layer = doc::new_layer("l", doc::RasterContent{s});
  layer.mask = doc::new_mask();
  const float one = 1;
  raster::fill_rect(layer.mask->surface, {0, 0, 32, 64}, {&one, 1});
  return layer;
}

TEST(MaskCoverage, FeatherBlursTheEdgeAndDensityLiftsTheOutside) {
  doc::Layer layer = masked_layer();
  layer.mask->feather = 4;
  const raster::Surface c = compute_mask_coverage(layer, {0, 0, 64, 64});
  std::vector<float> px(1);
  raster::read_pixel_f32(c, 31, 32, px);
  EXPECT_GT(px[0], 0.5f);
  EXPECT_LT(px[0], 0.75f);
  raster::read_pixel_f32(c, 2, 32, px);
  EXPECT_NEAR(px[0], 1, 1e-3);
  raster::read_pixel_f32(c, 60, 32, px);
  EXPECT_NEAR(px[0], 0, 1e-3);
  // Hide-all default with density 0.5: everything beyond the painted part shows half.
  layer.mask->density = 0.5f;
  raster::read_pixel_f32(compute_mask_coverage(layer, {0, 0, 64, 64}), 1000, 1000, px);
  EXPECT_NEAR(px[0], 0.5f, 1e-4);
  // A disabled layer mask contributes nothing.
  layer.mask->enabled = false;
  EXPECT_TRUE(compute_mask_coverage(layer, {0, 0, 64, 64}).tiles.empty());
}

TEST(MaskCoverage, KnotlessVectorMaskCoversAllOrNothingWithDensity) {
  doc::Layer layer = doc::new_layer("l", doc::RasterContent{});
  layer.vector_mask = doc::VectorMask{};
  layer.vector_mask->density = 0.25f;
  std::vector<float> px(1);
  raster::read_pixel_f32(compute_mask_coverage(layer, {0, 0, 8, 8}), 3, 3, px);
  EXPECT_NEAR(px[0], 1, 1e-4);
  layer.vector_mask->path.inverted = true;
  raster::read_pixel_f32(compute_mask_coverage(layer, {0, 0, 8, 8}), 3, 3, px);
  EXPECT_NEAR(px[0], 0.75f, 1e-4);
}

TEST(MaskCoverage, RenderingWithAFeatheredMaskIsTheSameWhateverTheTiles) {
  doc::Document d = doc::new_document("d", 64, 64, ColorMode::Rgb, SampleFormat::F32);
  d.layers.push_back(masked_layer());
  d.layers.back().mask->feather = 3;
  const RgbaImage whole = render_document(d, {0, 0, 64, 64}, 64);
  const RgbaImage tiled = render_document(d, {0, 0, 64, 64}, 8);
  EXPECT_EQ(whole.pixels, tiled.pixels);
  EXPECT_GT(whole.pixels[32 * 64 + 31][3], 0.5f);
  EXPECT_LT(whole.pixels[32 * 64 + 31][3], 0.75f);
}

} // namespace
} // namespace compose
