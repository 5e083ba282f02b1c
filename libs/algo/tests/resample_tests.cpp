/*
 * Checks surface resampling from two sides: whole surfaces with known pictures, and the weights
 * behind them. The surface tests fill a rectangle, scale it and read pixels back, covering
 * unchanged, constant, ramp, empty and edge cases. The canvas argument goes both ways: it gives
 * the source extent, which makes edges repeat, and is overwritten with the scaled extent, so it
 * must be set again before each call. The weight tests then look at single output pixels and at
 * how weights beyond the edge are treated.
 */
#include "algo/resample.hpp"

#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>

namespace {

using algo::ResampleMethod;
using color::ColorMode;
using color::PixelFormat;
using color::SampleFormat;
using ::testing::Each;
using ::testing::ElementsAre;

// The unchanged and constant tests loop over this list, so a new method must be added here to be
// covered by them.
constexpr ResampleMethod kAllMethods[] = {
    ResampleMethod::Nearest,        ResampleMethod::Bilinear,
    ResampleMethod::Bicubic,        ResampleMethod::BicubicSmoother,
    ResampleMethod::BicubicSharper, ResampleMethod::BicubicAutomatic,
    ResampleMethod::Lanczos,        ResampleMethod::PreserveDetails,
};

raster::Surface
filled_surface(const PixelFormat &format, const geom::IntRect &rect,
               const std::function<float(std::int32_t, std::int32_t, std::size_t)> &f) {
  // Samples are gathered row by row with the channels of a pixel together, the layout
  // write_rect_f32 is given. The callback receives absolute coordinates.
  raster::Surface s = raster::new_surface(format);
  std::vector<float> v;
  for (std::int32_t y = rect.y0; y < rect.y1; ++y)
    for (std::int32_t x = rect.x0; x < rect.x1; ++x)
      for (std::size_t c = 0; c < format.samples_per_pixel(); ++c)
        v.push_back(f(x, y, c));
  raster::write_rect_f32(s, rect, v);
  return s;
}

TEST(Resample, FactorOneKeepsThePixels) {
  // The rectangle starts away from the origin, so a shift by the corner would be noticed.
  const geom::IntRect rect{3, 2, 70, 41};
  const raster::Surface src =
      filled_surface({ColorMode::Rgb, SampleFormat::U8, false}, rect, [](auto x, auto y, auto c) {
        return static_cast<float>((x * 7 + y * 13 + static_cast<int>(c) * 5) % 256) / 255.0f;
      });
  for (const ResampleMethod m : kAllMethods) {
    std::optional<geom::IntRect> canvas;
    const raster::Surface out = algo::resample_surface(src, 1, 1, m, canvas);
    EXPECT_EQ(raster::read_rect_f32(out, rect), raster::read_rect_f32(src, rect))
        << static_cast<int>(m);
  }
}

TEST(Resample, ConstantImagesStayConstant) {
  const geom::IntRect rect{0, 0, 300, 260};
  const raster::Surface src = filled_surface({ColorMode::Grayscale, SampleFormat::F32, false}, rect,
                                             [](auto, auto, auto) { return 0.625f; });
  for (const ResampleMethod m : kAllMethods)
    for (const auto &[sx, sy] : {std::pair{0.5, 0.5}, std::pair{0.37, 0.8}, std::pair{2.3, 1.7},
                                 std::pair{1.0 / 64, 1.0 / 64}, std::pair{0.5, 2.0}}) {
      SCOPED_TRACE(::testing::Message() << static_cast<int>(m) << " " << sx << " " << sy);
      // The call replaces the canvas with the scaled one, so each round starts again from the
      // source rectangle.
      std::optional<geom::IntRect> canvas = rect;
      const raster::Surface out = algo::resample_surface(src, sx, sy, m, canvas);
      ASSERT_EQ(*canvas, raster::content_bounds(out));
      // The detail pass of Preserve Details sharpens against the zeros beyond the image, so
      // only its interior stays flat.
      const bool detail = m == ResampleMethod::PreserveDetails && (sx > 1 || sy > 1);
      // Growing along one axis is enough to need the inset. It must stay 0 for plain shrinking: at
      // 1/64 the canvas is only about 5 by 4 pixels, and an inset of 8 would leave nothing to
      // read.
      const std::int32_t inset = detail ? 8 : 0;
      const geom::IntRect inner{canvas->x0 + inset, canvas->y0 + inset, canvas->x1 - inset,
                                canvas->y1 - inset};
      for (const float v : raster::read_rect_f32(out, inner))
        ASSERT_NEAR(v, 0.625f, 1e-5f);
    }
}

TEST(Resample, LinearRampsAreExactUnderBilinearAndNearest) {
  const geom::IntRect rect{0, 0, 64, 8};
  const raster::Surface ramp =
      filled_surface({ColorMode::Grayscale, SampleFormat::F32, false}, rect,
                     [](auto x, auto, auto) { return float(x + 1); });
  std::optional<geom::IntRect> canvas = rect;
  const raster::Surface up = algo::resample_surface(ramp, 2, 1, ResampleMethod::Bilinear, canvas);
  const std::vector<float> row = raster::read_rect_f32(up, {0, 3, 128, 4});
  // Output pixel i has its centre at (i + 0.5) / 2 in the source, where the ramp is worth that
  // plus 0.5; i = 1 gives 1.25. The two end pixels are left out because their centres, 0.25 and
  // 63.75, lie beyond the outermost source centres.
  for (std::size_t i = 1; i + 1 < row.size(); ++i)
    ASSERT_FLOAT_EQ(row[i], (static_cast<float>(i) + 0.5f) / 2 + 0.5f) << i;
  // The upscale left a canvas 128 wide here, so the source extent is restored.
  canvas = rect;
  const raster::Surface half =
      algo::resample_surface(ramp, 0.5, 1, ResampleMethod::Nearest, canvas);
  const std::vector<float> nearest = raster::read_rect_f32(half, {0, 0, 4, 1});
  // The centre of output 0 maps to 0.5 / 0.5 = 1, the border between source pixels 0 and 1. The
  // tie goes to the later pixel, whose value is 2.
  EXPECT_THAT(nearest, ElementsAre(2, 4, 6, 8));
}

TEST(Resample, ScalingIsAboutTheOriginAndEmptySourcesStayEmpty) {
  const PixelFormat rgba{ColorMode::Rgb, SampleFormat::U8, true};
  const raster::Surface painted =
      filled_surface(rgba, {100, 40, 140, 80}, [](auto, auto, auto) { return 1.0f; });
  std::optional<geom::IntRect> none;
  const raster::Surface half =
      algo::resample_surface(painted, 0.5, 0.5, ResampleMethod::Bilinear, none);
  // Scaling about the origin moves the corner as well: (100, 40) becomes (50, 20). Scaling about
  // the rectangle's own corner would leave it in place.
  EXPECT_EQ(raster::content_bounds(half), (geom::IntRect{50, 20, 70, 40}));

  const float grey = 0.5f;
  // This surface has a default pixel but no tiles. The result must keep that default and stay
  // without tiles, while the canvas is still scaled: 30 x 0.5 = 15 and 21 x 2 = 42.
  const raster::Surface blank = raster::new_surface_filled(rgba, {&grey, 1});
  std::optional<geom::IntRect> canvas = geom::IntRect{0, 0, 30, 21};
  const raster::Surface out =
      algo::resample_surface(blank, 0.5, 2, ResampleMethod::Lanczos, canvas);
  EXPECT_TRUE(out.tiles.empty());
  EXPECT_EQ(out.default_pixel, blank.default_pixel);
  EXPECT_EQ(*canvas, (geom::IntRect{0, 0, 15, 42}));
  std::optional<geom::IntRect> zero_canvas = geom::IntRect{0, 0, 30, 21};
  // A zero or NaN factor gives a surface without tiles even though the source has content.
  EXPECT_TRUE(algo::resample_surface(painted, 0, std::nan(""), ResampleMethod::Bicubic, zero_canvas)
                  .tiles.empty());
}

TEST(Resample, CanvasRepeatsEdgesWhereNoCanvasFadesToTheDefault) {
  const PixelFormat rgba{ColorMode::Rgb, SampleFormat::F32, true};
  const geom::IntRect square{0, 0, 32, 32};
  const raster::Surface src = filled_surface(rgba, square, [](auto, auto, std::size_t c) {
    return c == 0 ? 1.0f : c == 3 ? 1.0f : 0.0f;
  });
  std::optional<geom::IntRect> none;
  const raster::Surface faded =
      algo::resample_surface(src, 0.7, 0.7, ResampleMethod::Bicubic, none);
  std::vector<float> px(4);
  // The widened cubic kernel of this edge pixel reaches left of x = 0. Without a canvas it meets
  // the transparent default there, so alpha drops below 1.
  raster::read_pixel_f32(faded, 0, 10, px);
  EXPECT_LT(px[3], 0.999f);
  EXPECT_FLOAT_EQ(px[0], 1.0f); // colour of the opaque side, never darkened by transparency
  std::optional<geom::IntRect> canvas = square;
  const raster::Surface kept =
      algo::resample_surface(src, 0.7, 0.7, ResampleMethod::Bicubic, canvas);
  const std::vector<float> all = raster::read_rect_f32(kept, *canvas);
  for (std::size_t i = 3; i < all.size(); i += 4)
    ASSERT_NEAR(all[i], 1.0f, 1e-6f);
}

TEST(ResampleWeights, AreaAverageAndBoxedCubic) {
  const algo::ResampleKernel linear{algo::ResampleKernel::Kind::Linear};
  // At 0.4 each output pixel spans 2.5 source pixels. Output 1 covers 2.5 to 5 and output 0 covers
  // 0 to 2.5. Source pixel 2, centred exactly on 2.5, goes to output 1 alone, which leaves output
  // 0 with pixels 0 and 1.
  const auto [first, w] = algo::resample_kernel_weights(1, 0.4, linear, std::nullopt);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(w.size(), 3u);
  const auto [first0, w0] = algo::resample_kernel_weights(0, 0.4, linear, std::nullopt);
  EXPECT_EQ(first0, 0);
  EXPECT_EQ(w0.size(), 2u);

  const algo::ResampleKernel cubic{algo::ResampleKernel::Kind::Cubic, -0.75, 4};
  const auto [cf, cw] = algo::resample_kernel_weights(10, 1.0 / 64, cubic, std::nullopt);
  EXPECT_NEAR(std::accumulate(cw.begin(), cw.end(), 0.0), 1.0, 1e-9);
  // The remainder of a negative number is negative in C++, so 16 is added to make the test hold
  // for windows that start before pixel 0.
  EXPECT_EQ((cf % 16 + 16) % 16, 0); // boxes of 16 source pixels
  // i / 16 * 16 is the first entry of the box holding i, such as 32 for 37; within a box the
  // weights must be equal.
  for (std::size_t i = 0; i < cw.size(); ++i)
    ASSERT_DOUBLE_EQ(cw[i], cw[i / 16 * 16]) << i;

  const algo::ResampleKernel lanczos{algo::ResampleKernel::Kind::Lanczos3};
  const auto [lf, lw] = algo::resample_kernel_weights(5, 0.5, lanczos, std::nullopt);
  // The kernel reaches 3 output pixels to each side, which at 0.5 is 6 source pixels: 12 in all.
  EXPECT_EQ(lw.size(), 12u);
  EXPECT_NEAR(std::accumulate(lw.begin(), lw.end(), 0.0), 1.0, 1e-12);
  (void)lf;
}

TEST(ResampleWeights, AxisTableClampsAndCountsWhatFallsOutside) {
  const algo::ResampleKernel linear{algo::ResampleKernel::Kind::Linear};
  // Clamped: the weights beyond the edge fold onto the edge pixel.
  const auto clamped = algo::resample_axis_table(0, 2, 2.0, linear, algo::IndexRange{0, 9}, {0, 9});
  EXPECT_EQ(clamped[0].first, 0);
  // At factor 2 the centre of output 0 lies at 0.25, between the centres of pixels -1 and 0 with
  // shares 0.25 and 0.75. Clamping adds both on pixel 0, and the second entry stays as a zero.
  EXPECT_THAT(clamped[0].weights, ElementsAre(1.0f, 0.0f));
  EXPECT_EQ(clamped[0].outside, 0.0f);
  // Unclamped: the part before pixel 0 falls on the default pixel.
  const auto open = algo::resample_axis_table(0, 1, 2.0, linear, std::nullopt, {0, 9});
  EXPECT_EQ(open[0].first, 0);
  EXPECT_THAT(open[0].weights, ElementsAre(0.75f));
  // The weights and the outside share together make 1, so the default pixel supplies exactly what
  // the image does not.
  EXPECT_EQ(open[0].outside, 0.25f);
}

} // namespace
