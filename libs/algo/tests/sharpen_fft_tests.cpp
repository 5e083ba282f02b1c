/*
 * Checks the transform-based unsharp mask against the spatial form, after testing the convolver by
 * itself. Seeded noise surfaces go through unsharp_mask_fft or run_filter_tiles, spatial_usm
 * computes the expected pixels from the same surface, and expect_usm_close compares the two by
 * their largest difference. Other tests pin the inputs for which the transform returns no result,
 * and that the executor still returns one for such an input. Cancellation and the order of
 * progress values are covered as well.
 */
#include "algo/filter_executor.hpp"
#include "algo/separable_blur.hpp"
#include "algo/sharpen.hpp"
#include "algo/sharpen_fft.hpp"

#include "raster/region.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace {

using color::ColorMode;
using color::PixelFormat;
using color::SampleFormat;

constexpr PixelFormat kUsmRgba{ColorMode::Rgb, SampleFormat::F32, true};
constexpr PixelFormat kUsmGrey{ColorMode::Grayscale, SampleFormat::F32, false};

// The generator's top 24 bits divided by 2^24 give values in [0, 1). Alpha is moved into [0.5, 1),
// which keeps the blurred alpha large enough for the transform to accept the surface.
raster::Surface usm_noise_surface(const PixelFormat &format, const geom::IntRect &rect,
                                  std::uint64_t seed) {
  raster::Surface s = raster::new_surface(format);
  const std::size_t c = format.samples_per_pixel();
  std::vector<float> values(static_cast<std::size_t>(rect.width() * rect.height()) * c);
  for (std::size_t i = 0; i < values.size(); ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    const float v = static_cast<float>(seed >> 40) / static_cast<float>(1 << 24);
    values[i] = format.alpha && i % c == c - 1 ? 0.5f + 0.5f * v : v;
  }
  raster::write_rect_f32(s, rect, values);
  return s;
}

// The spatial form over the pixels a tile of the executor would read.
std::vector<float> spatial_usm(const raster::Surface &s, const geom::IntRect &target, float amount,
                               float radius, const std::optional<geom::IntRect> &clip) {
  // Half the kernel's length is its reach on each side, and one pixel is added as margin. With a
  // smaller halo the blur would miss source pixels near the target's edges and the reference would
  // be wrong.
  const auto halo = static_cast<std::int32_t>(algo::gaussian_kernel(radius).size() / 2) + 1;
  const geom::IntRect read{target.x0 - halo, target.y0 - halo, target.x1 + halo, target.y1 + halo};
  // With a clip, reads beyond it are clamped to it; without one the surface is read directly, even
  // past its painted area.
  const algo::FloatImage src =
      clip ? algo::read_float_image_clamped(s, read, *clip)
           : algo::FloatImage{raster::read_rect_f32(s, read), read, s.format.samples_per_pixel()};
  return algo::unsharp_mask_exact(src, target, s.format.alpha, amount, radius, 0, {}).value();
}

void expect_usm_close(const std::vector<float> &got, const std::vector<float> &want) {
  ASSERT_EQ(got.size(), want.size());
  float worst = 0;
  for (std::size_t i = 0; i < got.size(); ++i)
    worst = std::max(worst, std::fabs(got[i] - want[i]));
  EXPECT_LT(worst, 1e-4f);
}

TEST(FftConvolver, CircularConvolutionAndLimits) {
  const std::vector<float> kernel{0.25f, 0.5f, 0.25f};
  const auto conv = algo::fft_convolver(13, kernel);
  ASSERT_TRUE(conv);
  // The requested length of 13 is rounded up to the next power of two.
  EXPECT_EQ(conv->n, 16u);
  std::vector<algo::Complex> signal(16), scratch(conv->scratch_length);
  // Real and imaginary parts carry different sequences, which a real kernel must not mix. Entries
  // 13 to 15 stay zero and take the kernel's two-sample tail, so nothing spills onto the start.
  for (std::size_t i = 0; i < 13; ++i)
    signal[i] = {double(i * i % 7), double(i % 3)};
  // The convolution overwrites signal, so the expected sums need a copy of the input.
  const std::vector<algo::Complex> original = signal;
  ASSERT_TRUE(algo::fft_convolve(*conv, signal, scratch));
  for (std::size_t i = 0; i < 16; ++i) {
    algo::Complex want;
    for (std::size_t t = 0; t < 3; ++t)
      want += double{kernel[t]} * original[(i + 16 - t) % 16];
    EXPECT_NEAR(std::abs(signal[i] - want), 0.0, 1e-12) << i;
  }
  // A signal must have exactly the transform's 16 points.
  std::vector<algo::Complex> wrong(15);
  EXPECT_FALSE(algo::fft_convolve(*conv, wrong, scratch));
  EXPECT_FALSE(algo::fft_convolver(40000, kernel));
  EXPECT_FALSE(algo::fft_convolver(2, kernel)); // n = 2 is shorter than the kernel
  EXPECT_EQ(algo::fft_convolver(1, std::vector<float>{1.0f})->n, 1u);
}

TEST(UnsharpMaskFft, EqualsTheSpatialFormWithAndWithoutClip) {
  const geom::IntRect area{0, 0, 300, 280};
  // The margins inside the area are 10 to 24 pixels, far less than the radius of 64, so the blur
  // reads beyond the area and the handling of the clip matters.
  const geom::IntRect target{20, 10, 276, 266};
  for (const PixelFormat &format : {kUsmRgba, kUsmGrey}) {
    const raster::Surface s = usm_noise_surface(format, area, 5);
    for (const std::optional<geom::IntRect> &clip :
         {std::optional<geom::IntRect>{}, std::optional<geom::IntRect>{area}}) {
      const auto out = algo::unsharp_mask_fft(s, target, 80, 64, nullptr, clip, {});
      ASSERT_TRUE(out);
      expect_usm_close(raster::read_rect_f32(*out, target), spatial_usm(s, target, 80, 64, clip));
      // Outside the target nothing changes.
      EXPECT_EQ(raster::read_rect_f32(*out, {0, 0, 300, 10}),
                raster::read_rect_f32(s, {0, 0, 300, 10}));
    }
  }
}

TEST(UnsharpMaskFft, DeclinesOnValuesItCannotTake) {
  const geom::IntRect area{0, 0, 256, 256};
  // Each row is one RGBA pixel, and a single one is enough to decline the whole surface: a colour
  // above a million, a colour that is not finite, or an alpha outside 0 to 1.
  const float bad_pixels[][4] = {{1000001.0f, 0, 0, 1},
                                 {NAN, 0, 0, 1},
                                 {0.5f, 0, 0, 1.5f},
                                 {0.5f, 0, 0, -0.1f},
                                 {INFINITY, 0, 0, 1}};
  for (const auto &bad : bad_pixels) {
    raster::Surface s = usm_noise_surface(kUsmRgba, area, 2);
    raster::write_rect_f32(s, {100, 100, 101, 101}, bad);
    EXPECT_FALSE(algo::unsharp_mask_fft(s, area, 50, 64, nullptr, std::nullopt, {}))
        << bad[0] << " " << bad[3];
  }
  // A lone opaque pixel: its blurred alpha is too small to divide by.
  raster::Surface lone = raster::new_surface(kUsmRgba);
  const float opaque[] = {1, 1, 1, 1};
  raster::write_rect_f32(lone, {128, 128, 129, 129}, opaque);
  EXPECT_FALSE(algo::unsharp_mask_fft(lone, area, 50, 64, nullptr, std::nullopt, {}));
  // Too wide for a 32768-point transform.
  EXPECT_FALSE(algo::unsharp_mask_fft(lone, {0, 0, 32500, 4}, 50, 64, nullptr, std::nullopt, {}));
}

TEST(UnsharpMaskFft, CancelAndProgress) {
  const geom::IntRect area{0, 0, 256, 256};
  const raster::Surface s = usm_noise_surface(kUsmGrey, area, 8);
  EXPECT_FALSE(
      algo::unsharp_mask_fft(s, area, 50, 64, nullptr, std::nullopt, {[] { return true; }, {}}));
  std::vector<float> seen;
  std::mutex m;
  const algo::FilterControl control{{}, [&](float f) {
                                      // The lock keeps the vector intact if progress is reported
                                      // from several threads.
                                      std::lock_guard lock(m);
                                      seen.push_back(f);
                                    }};
  ASSERT_TRUE(algo::unsharp_mask_fft(s, area, 50, 64, nullptr, std::nullopt, control));
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_FLOAT_EQ(seen.back(), 1.0f);
  // Only the final report may exceed 0.98. A run with a single report fails here, because
  // max_element on the empty range points at that 1.0 itself.
  EXPECT_LE(*std::max_element(seen.begin(), seen.end() - 1), 0.98f);
}

TEST(UnsharpMaskFft, ExecutorResultMatchesTheTiledPath) {
  const geom::IntRect area{0, 0, 256, 256};
  const raster::Surface s = usm_noise_surface(kUsmRgba, area, 4);
  // Amount 60, radius 64 and threshold 0 match the arguments spatial_usm gets below, so the two
  // results are comparable.
  const algo::kinds::UnsharpMask big{60, 64, 0};
  const auto out = algo::run_filter_tiles(s, big, area, area, nullptr, 256, std::nullopt, {});
  ASSERT_TRUE(out);
  expect_usm_close(raster::read_rect_f32(*out, area), spatial_usm(s, area, 60, 64, std::nullopt));
  // A lone opaque pixel declines the transform; the tiled path still answers.
  raster::Surface lone = raster::new_surface(kUsmRgba);
  const float opaque[] = {1, 1, 1, 1};
  raster::write_rect_f32(lone, {128, 128, 129, 129}, opaque);
  // Just the presence of a result is checked here, not its pixels.
  EXPECT_TRUE(algo::run_filter_tiles(lone, big, area, area, nullptr, 256, std::nullopt, {}));
}

} // namespace
