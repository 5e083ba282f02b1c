/*
 * Tests the shared pixel helpers on buffers small enough to work out by hand: premultiplied alpha,
 * box blur passes, the chunked row blur, single pixel reads and sparse kernels. The box passes
 * work in place on interleaved channels and borrow a scratch vector that the caller reuses between
 * calls. The chunked blur instead pulls its rows through a source callback and writes to a
 * separate output. Where a cancel check is accepted, the tests also pin what is left behind when
 * it answers true.
 */
#include "algo/fxutil.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::FloatEq;

// The 9 floats are two RGBA pixels and one stray value, which must survive. Colour at zero alpha
// cannot be recovered, so both directions write zeros there instead of dividing by zero.
TEST(Premultiply, RoundTripAndZeroAlpha) {
  std::vector<float> px{0.8f, 0.4f, 0.2f, 0.5f, 1.0f, 1.0f, 1.0f, 0.0f, 9.0f};
  algo::premultiply_pixels(px, 4, true);
  EXPECT_THAT(px, ElementsAre(0.4f, 0.2f, 0.1f, 0.5f, 0, 0, 0, 0, 9.0f)); // partial pixel kept
  algo::unpremultiply_pixel(std::span(px).first(4), true);
  EXPECT_THAT(std::span(px).first(4), ElementsAre(0.8f, 0.4f, 0.2f, 0.5f));
  std::vector<float> clear{0.3f, 0.3f, 0.3f, 0.0f};
  algo::unpremultiply_pixel(clear, true);
  EXPECT_THAT(clear, Each(0.0f));
}

TEST(BoxPasses, ClampedWindowsAndNaiveSum) {
  std::vector<float> scratch;
  // Positions past the ends repeat the edge pixel: the windows are (0, 0, 0), (0, 0, 3) and (0, 3,
  // 3), with means 0, 1 and 2.
  std::vector<float> row{0, 0, 3};
  algo::box_blur_rows(row, 3, 1, 1, scratch);
  EXPECT_THAT(row, ElementsAre(0, 1, 2));
  // One pixel of two channels with a radius far wider than the row: the whole window is that
  // pixel, so each channel keeps its value.
  std::vector<float> one{4, 7};
  algo::box_blur_rows(one, 1, 2, 5, scratch);
  EXPECT_THAT(one, ElementsAre(4, 7));

  // A 2-channel 7 x 5 image against a naive clamped window mean.
  const std::size_t w = 7, h = 5, c = 2, r = 2;
  std::vector<float> img(w * h * c);
  for (std::size_t i = 0; i < img.size(); ++i)
    img[i] = static_cast<float>((i * 37) % 11);
  std::vector<float> want(img.size());
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x)
      for (std::size_t k = 0; k < c; ++k) {
        double s = 0;
        for (int dy = -2; dy <= 2; ++dy)
          for (int dx = -2; dx <= 2; ++dx) {
            const auto sx = std::clamp<std::int64_t>(std::int64_t(x) + dx, 0, w - 1);
            const auto sy = std::clamp<std::int64_t>(std::int64_t(y) + dy, 0, h - 1);
            s += img[(sy * w + sx) * c + k];
          }
        want[(y * w + x) * c + k] = static_cast<float>(s / 25);
      }
  // A row pass followed by a column pass equals the 5 x 5 window mean, because x and y are clamped
  // independently; hence the division by 25 above.
  algo::box_blur_rows(img, w, c, r, scratch);
  algo::box_blur_columns(img, w, h, c, r, scratch);
  for (std::size_t i = 0; i < img.size(); ++i)
    EXPECT_NEAR(img[i], want[i], 1e-5) << i;
}

TEST(BoxPasses, PaddedRowPassForEveryChannelCount) {
  std::vector<float> scratch;
  // The input must hold radius extra pixels on each side of the output: 2 + 2 * 2 = 6. The two
  // windows are 1 to 5 and 2 to 6, with means 3 and 4.
  const std::vector<float> in{1, 2, 3, 4, 5, 6};
  std::vector<float> out(2);
  algo::box_blur_padded_row(in, out, 1, 2, scratch);
  EXPECT_THAT(out, ElementsAre(3, 4));
  // The fixed loops (1..5) and the general one (7) agree with one channel taken alone.
  for (const std::size_t c : {2u, 3u, 4u, 5u, 7u}) {
    SCOPED_TRACE(c);
    std::vector<float> wide(6 * c), got(2 * c);
    // Each channel is the same row scaled by k + 1, so a loop that mixes channels or uses the
    // wrong stride gives a wrong multiple.
    for (std::size_t i = 0; i < 6; ++i)
      for (std::size_t k = 0; k < c; ++k)
        wide[i * c + k] = in[i] * static_cast<float>(k + 1);
    algo::box_blur_padded_row(wide, got, c, 2, scratch);
    for (std::size_t k = 0; k < c; ++k) {
      EXPECT_FLOAT_EQ(got[k], 3.0f * static_cast<float>(k + 1));
      EXPECT_FLOAT_EQ(got[c + k], 4.0f * static_cast<float>(k + 1));
    }
  }
}

TEST(BoxRowsChunk, PadsWithEdgePixelsAndRunsEveryPass) {
  // 20 rows of 4 pixels: each row is its own index; two passes with radii 1 and 2.
  algo::FloatImage src{{}, {0, 0, 4, 20}, 1};
  // The first pixel of each row is 8 and the others 0, so the left padding must repeat 8 and the
  // right padding 0. All rows are equal, which lets one set of expected values serve for the first
  // and the last row.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 4; ++x)
      src.data.push_back(static_cast<float>(x == 0 ? 8 : 0));
  algo::RowChunkJob job;
  job.width = 4;
  job.channels = 1;
  job.first_row = 0;
  job.source = [&](const geom::IntRect &r, std::vector<float> &px) {
    algo::float_image_row_source(src, r, px);
  };
  job.extent_x0 = 0;
  job.extent_x1 = 4;
  // The margin is the sum of the radii, 1 + 2. Each pass uses up its radius on both sides, so the
  // padded row shrinks from 10 to 8 to the 4 output pixels.
  job.left_margin = 3;
  job.right_margin = 3;
  job.radii = {1, 2};
  std::vector<float> out(4 * 20, -1.0f);
  job.output = out;
  algo::box_blur_rows_chunk(job, {});
  // Row: 8 8 8 | 8 0 0 0 | 0 0 0 -> after r=1: 8 8 8 5.33 2.67 0 0 0 ; after r=2 (first 4).
  std::vector<double> padded{8, 8, 8, 8, 0, 0, 0, 0, 0, 0};
  std::vector<double> p1;
  // The first pass yields 8, 8, 5.33, 2.67 and then zeros, so the first output is 24 / 5 = 4.8 and
  // the second 16 / 5 = 3.2.
  for (std::size_t i = 0; i + 2 < padded.size(); ++i)
    p1.push_back((padded[i] + padded[i + 1] + padded[i + 2]) / 3);
  for (std::size_t x = 0; x < 4; ++x) {
    double s = 0;
    for (std::size_t k = 0; k < 5; ++k)
      s += p1[x + k];
    EXPECT_NEAR(out[x], s / 5, 1e-5);
    EXPECT_NEAR(out[19 * 4 + x], s / 5, 1e-5);
  }
}

TEST(BoxRowsChunk, CancelLeavesRowsUnwritten) {
  algo::FloatImage src{std::vector<float>(4 * 64, 1.0f), {0, 0, 4, 64}, 1};
  algo::RowChunkJob job;
  job.width = 4;
  job.channels = 1;
  job.source = [&](const geom::IntRect &r, std::vector<float> &px) {
    algo::float_image_row_source(src, r, px);
  };
  job.extent_x1 = 4;
  job.radii = {};
  // The source is 1 throughout and the output starts at -1, so any row written despite the cancel
  // would be visible.
  std::vector<float> out(4 * 64, -1.0f);
  job.output = out;
  algo::box_blur_rows_chunk(job, [] { return true; });
  EXPECT_THAT(out, Each(-1.0f));
}

TEST(FloatImagePixel, ZerosOutside) {
  const algo::FloatImage img{{1, 2, 3}, {5, 5, 6, 6}, 3};
  std::vector<float> out(3, 9);
  algo::float_image_pixel(img, 5, 5, out);
  EXPECT_THAT(out, ElementsAre(1, 2, 3));
  // The rect is half-open, so x = 6 is already outside. The 1, 2, 3 left from the first read must
  // be overwritten with zeros.
  algo::float_image_pixel(img, 6, 5, out);
  EXPECT_THAT(out, Each(0.0f));
}

TEST(SparseKernel, AlphaWeightedSumsAndRefusals) {
  const algo::FloatImage ga{{1.0f, 1.0f, 0.5f, 0.0f}, {0, 0, 2, 1}, 2};
  const algo::KernelTap both[] = {{0.5, 0, 0}, {0.5, 1, 0}};
  // The second pixel has alpha 0 and adds nothing to the colour: 0.5 * 1 * 1 divided by the summed
  // alpha 0.5 gives 1. A tap outside the image counts as transparent, so the far kernel gives
  // zeros, not a refusal.
  EXPECT_THAT(*algo::sparse_kernel_sample(ga, 0, 0, both, {}), ElementsAre(1.0f, 0.5f));
  const algo::KernelTap far[] = {{1.0, 100, 0}};
  EXPECT_THAT(*algo::sparse_kernel_sample(ga, 0, 0, far, {}), ElementsAre(0.0f, 0.0f));
  const algo::FloatImage wide{std::vector<float>(1, 0.0f), {19999, 0, 20000, 1}, 1};
  EXPECT_FALSE(algo::sparse_kernel_sample(wide, 19999, 0, both, {}));
  // 1 + INT32_MAX does not fit an int32, so the sample is refused and no wrapped coordinate is
  // read.
  const algo::KernelTap overflow[] = {{1.0, INT32_MAX, 0}};
  EXPECT_FALSE(algo::sparse_kernel_sample(ga, 1, 0, overflow, {}));
  std::atomic<int> asked = 0;
  const std::vector<algo::KernelTap> many(130, {0.1, 0, 0});
  // The check is true only on its third call. A final count of exactly 3 shows that 130 taps are
  // enough to ask three times and that nothing asks again after the yes.
  EXPECT_FALSE(algo::sparse_kernel_sample(ga, 0, 0, many, [&] { return ++asked == 3; }));
  EXPECT_EQ(asked, 3);
}

} // namespace
