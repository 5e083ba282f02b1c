/*
 * Holds the FFT motion blur to the results of the direct blur. The pure helpers for sizes and for
 * the choice of method come first, then single tiles through a plan and a run, then the whole
 * route with progress, cancelling, mask and clip. A run shares one abort flag among its tiles, and
 * a route that declines leaves the work to the direct arm. Comparisons between the two arms allow
 * 2e-5, since transforms round differently from a plain sum.
 */
#include "algo/filter_executor.hpp"
#include "algo/motion_fft.hpp"
#include "algo/motion_fft_route.hpp"

#include "base/parallel.hpp"
#include "raster/region.hpp"

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include <atomic>
#include <cmath>
#include <mutex>

namespace {

using color::ColorMode;
using color::PixelFormat;
using color::SampleFormat;

constexpr PixelFormat kMotionRgba{ColorMode::Rgb, SampleFormat::F32, true};
constexpr PixelFormat kMotionRgb{ColorMode::Rgb, SampleFormat::F32, false};

// Noise with a transparent hole and a faint band, so that alpha division and the exact
// recomputation of nearly transparent pixels are both exercised.
raster::Surface motion_noise_surface(const PixelFormat &format, const geom::IntRect &rect,
                                     std::uint64_t seed) {
  raster::Surface s = raster::new_surface(format);
  const std::size_t c = format.samples_per_pixel();
  std::vector<float> values(static_cast<std::size_t>(rect.width() * rect.height()) * c);
  for (float &v : values) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    // The shift leaves 24 bits, which a float holds exactly, so dividing by 2^24 gives values from
    // 0 up to but not including 1. The same seed gives the same surface.
    v = static_cast<float>(seed >> 40) / static_cast<float>(1 << 24);
  }
  if (format.alpha)
    for (std::int32_t y = 0; y < rect.height(); ++y)
      for (std::int32_t x = 0; x < rect.width(); ++x) {
        // Alpha is the last sample of a pixel. Colour under the hole keeps its noise, so a blur
        // that fails to weight colour by alpha gives a different result.
        float &a = values[(static_cast<std::size_t>(y) * rect.width() + x) * c + c - 1];
        if (x > 20 && x < 60)
          a = 0;
        else if (y % 7 == 0)
          a = 1e-6f;
      }
  raster::write_rect_f32(s, rect, values);
  return s;
}

// The direct arm over the same pixels the executor reads for the target.
std::vector<float> direct_reference(const raster::Surface &s, const geom::IntRect &target,
                                    float angle, float distance) {
  // For distance 760 the margin is 380 + 2, so a target from 0 to 1024 is read from -382 to 1406.
  // Reading less would cut off taps that the other arm includes.
  const auto margin = static_cast<std::int32_t>(std::ceil(std::fabs(distance) * 0.5f)) + 2;
  const geom::IntRect read{target.x0 - margin, target.y0 - margin, target.x1 + margin,
                           target.y1 + margin};
  const algo::FloatImage src{raster::read_rect_f32(s, read), read, s.format.samples_per_pixel()};
  return algo::motion_blur(src, target, s.format.alpha, angle, distance);
}

void expect_close(const std::vector<float> &got, const std::vector<float> &want, float tol) {
  // The sizes must agree first, because the loop indexes both vectors by the length of one. A
  // failed ASSERT leaves this helper only; the calling test goes on.
  ASSERT_EQ(got.size(), want.size());
  float worst = 0;
  std::size_t at = 0;
  for (std::size_t i = 0; i < got.size(); ++i)
    if (const float d = std::fabs(got[i] - want[i]); !(d <= worst)) {
      worst = d;
      at = i;
    }
  // One check on the largest difference reports a single sample instead of one failure per pixel.
  EXPECT_LE(worst, tol) << "at sample " << at << ": " << got[at] << " vs " << want[at];
}

TEST(MotionFftSizes, FiveSmoothLengthsFrom64To8192) {
  // The results have no prime factor above 5: 72 = 8 * 9, 100 = 4 * 25, 4320 = 32 * 27 * 5.
  // Lengths below 64 are raised to 64, while 0 and anything above 8192 have no size.
  const std::pair<std::int64_t, std::optional<std::int32_t>> cases[] = {
      {1, 64},          {64, 64},     {65, 72},     {97, 100},
      {4097, 4320},     {8191, 8192}, {8192, 8192}, {8193, std::nullopt},
      {0, std::nullopt}};
  for (const auto &[n, want] : cases)
    EXPECT_EQ(algo::fft_size(n), want) << n;
  EXPECT_TRUE(algo::rect_within_fft_limits({-16384, 0, 0, 10}));
  EXPECT_FALSE(algo::rect_within_fft_limits({-16385, 0, 0, 10}));
  EXPECT_FALSE(algo::rect_within_fft_limits({0, 0, 16385, 10}));
  // A rectangle without width is refused too.
  EXPECT_FALSE(algo::rect_within_fft_limits({5, 5, 5, 9}));
  // The side is a power of two that shrinks with the target: a height of 128 allows 128, a height
  // of 100 gives 64. It stays at 64 for a 30 x 30 target, and a 5000 x 5000 one gets 512.
  EXPECT_EQ(algo::motion_fft_tile_side(768, 1024, 128), 128);
  EXPECT_EQ(algo::motion_fft_tile_side(768, 1024, 100), 64);
  EXPECT_EQ(algo::motion_fft_tile_side(40, 30, 30), 64);
  EXPECT_EQ(algo::motion_fft_tile_side(2048, 5000, 5000), 512);
}

TEST(MotionFftDecide, DistanceThreadsAndAreaRules) {
  using algo::MotionFftChoice;
  const geom::IntRect wide{0, 0, 1024, 128};
  // The shortest distance worth a transform depends on the samples per pixel, the last argument
  // but one. Four samples switch at 750, three still decline at 999, and one accepts 1500.
  EXPECT_EQ(algo::motion_fft_decide(0, 749, 128, wide, 768, 4, 16), MotionFftChoice::DoNot);
  EXPECT_EQ(algo::motion_fft_decide(0, 750, 128, wide, 768, 4, 16), MotionFftChoice::Use);
  EXPECT_EQ(algo::motion_fft_decide(0, 999, 128, wide, 768, 3, 16), MotionFftChoice::DoNot);
  EXPECT_EQ(algo::motion_fft_decide(0, 1500, 128, wide, 768, 1, 16), MotionFftChoice::Use);
  // The last argument is the thread count, and three threads are too few. Six samples per pixel,
  // further down, are declined as well.
  EXPECT_EQ(algo::motion_fft_decide(0, 900, 128, wide, 768, 4, 3), MotionFftChoice::DoNot);
  EXPECT_EQ(algo::motion_fft_decide(0, NAN, 128, wide, 768, 4, 16), MotionFftChoice::DoNot);
  EXPECT_EQ(algo::motion_fft_decide(0, 900, 128, wide, 768, 6, 16), MotionFftChoice::DoNot);
  // One tile cannot be spread over the pool.
  EXPECT_EQ(algo::motion_fft_decide(0, 900, 128, {0, 0, 128, 128}, 768, 4, 16),
            MotionFftChoice::DoNot);
}

struct TileCase {
  const char *what;
  PixelFormat format;
  float angle, distance;
};

TEST(MotionFftTile, EqualsTheDirectArm) {
  const TileCase cases[] = {
      {"rgba at 30 degrees", kMotionRgba, 30, 100},
      {"rgb steep", kMotionRgb, 100, 90},
      {"grey backwards", {ColorMode::Grayscale, SampleFormat::F32, false}, -160, 70}};
  // The tile starts at column 64, and at 30 degrees a distance of 100 reaches about 43 columns
  // back. That takes in the transparent columns 21 to 59 of the RGBA case, so dividing by alpha is
  // tested as well.
  const geom::IntRect tile{64, 32, 128, 96};
  for (const TileCase &tc : cases) {
    const raster::Surface s = motion_noise_surface(tc.format, {0, 0, 200, 140}, 3);
    const auto plan = algo::motion_fft_plan(tc.angle, tc.distance, 64, {});
    ASSERT_TRUE(plan) << tc.what;
    const algo::FilterControl control;
    algo::MotionFftRun run{
        *plan,  s, std::nullopt, nullptr, {{0, 0, 200, 140}, s.format.mode, s.format.alpha},
        control};
    const auto piece = algo::motion_blur_fft(run, tile);
    ASSERT_TRUE(piece) << tc.what;
    EXPECT_EQ(piece->rect, tile);
    SCOPED_TRACE(tc.what);
    expect_close(piece->samples, direct_reference(s, tile, tc.angle, tc.distance), 2e-5f);
  }
}

TEST(MotionFftTile, ZeroTileGivesZerosAndNanAbortsTheBatch) {
  raster::Surface s = raster::new_surface(kMotionRgba);
  const auto plan = algo::motion_fft_plan(45, 80, 64, {});
  ASSERT_TRUE(plan);
  const algo::FilterControl control;
  {
    algo::MotionFftRun run{*plan,  s, std::nullopt, nullptr, {{0, 0, 64, 64}, ColorMode::Rgb, true},
                           control};
    const auto piece = algo::motion_blur_fft(run, {0, 0, 64, 64});
    ASSERT_TRUE(piece);
    // Nothing was written to the surface, so alpha is 0 throughout. Exact equality rules out both
    // rounding residue from the transforms and a NaN from dividing 0 by 0.
    EXPECT_EQ(piece->samples, std::vector<float>(64 * 64 * 4, 0.0f));
  }
  const float nan_pixel[] = {NAN, 0, 0, 1};
  raster::write_rect_f32(s, {300, 300, 301, 301}, nan_pixel);
  algo::MotionFftRun run{*plan,  s, std::nullopt, nullptr, {{0, 0, 400, 400}, ColorMode::Rgb, true},
                         control};
  // The first tile lies far from the NaN at (300, 300), the second contains it. The batch still
  // fails as a whole, because a NaN spreads through a transform to pixels whose own window does
  // not hold it.
  const geom::IntRect tiles[] = {{0, 0, 64, 64}, {280, 280, 344, 344}};
  EXPECT_FALSE(algo::motion_fft_batch(run, tiles));
  EXPECT_TRUE(run.abort.load());
}

TEST(MotionFftRoute, TakenForLongBlursAndEqualToTheDirectRun) {
  const geom::IntRect target{0, 0, 1024, 128};
  const raster::Surface s = motion_noise_surface(kMotionRgba, target, 9);
  const algo::kinds::MotionBlur kind{0, 760};
  std::vector<float> seen;
  std::mutex m;
  const algo::FilterControl control{{}, [&](float f) {
                                      // Progress may arrive from several worker threads, so the
                                      // vector is guarded.
                                      std::lock_guard lock(m);
                                      seen.push_back(f);
                                    }};
  // With fewer threads the route declines by rule, and there would be no result to compare.
  if (base::pool_concurrency() < 4)
    GTEST_SKIP() << "the route needs four worker threads";
  auto routed =
      algo::run_motion_fft_route(s, kind, target, target, nullptr, 768, std::nullopt, control);
  ASSERT_TRUE(routed);
  EXPECT_FLOAT_EQ(seen.back(), 1.0f);
  const std::vector<float> want = direct_reference(s, target, 0, 760);
  expect_close(raster::read_rect_f32(*routed, target), want, 2e-5f);

  // A NaN inside the read area sends the run to the direct arm, which the executor then runs.
  raster::Surface poisoned = s;
  const float nan_pixel[] = {NAN, 0.5f, 0.5f, 1};
  raster::write_rect_f32(poisoned, {500, 60, 501, 61}, nan_pixel);
  EXPECT_EQ(
      algo::run_motion_fft_route(poisoned, kind, target, target, nullptr, 768, std::nullopt, {})
          .error(),
      algo::RouteStop::Declined);
  const auto direct =
      algo::run_filter_tiles(poisoned, kind, target, target, nullptr, 768, std::nullopt, {});
  ASSERT_TRUE(direct);
  const std::vector<float> got = raster::read_rect_f32(*direct, target);
  const std::vector<float> ref = direct_reference(poisoned, target, 0, 760);
  ASSERT_EQ(got.size(), ref.size());
  // Equality is exact here, unlike above, because both sides come from the direct arm. NaN never
  // equals itself, so a pair of NaNs needs its own test.
  for (std::size_t i = 0; i < got.size(); ++i)
    ASSERT_TRUE(got[i] == ref[i] || (std::isnan(got[i]) && std::isnan(ref[i]))) << i;
}

TEST(MotionFftRoute, CancelAndSmallTargets) {
  const geom::IntRect target{0, 0, 1024, 128};
  const raster::Surface s = motion_noise_surface(kMotionRgb, target, 4);
  std::atomic<int> calls{0};
  // The fourth poll is the first to return true, so the request arrives after polling has begun.
  // The counter is atomic because workers may poll at the same time.
  const algo::FilterControl stop_later{[&] { return ++calls > 3; }, {}};
  EXPECT_EQ(algo::run_motion_fft_route(s, {0, 1100}, target, target, nullptr, 1100, std::nullopt,
                                       stop_later)
                .error(),
            algo::RouteStop::Cancelled);
  // A distance of 1100 is long enough for three samples, so the small target is what makes this
  // call decline.
  EXPECT_EQ(algo::run_motion_fft_route(s, {0, 1100}, {0, 0, 100, 30}, target, nullptr, 1100,
                                       std::nullopt, {})
                .error(),
            algo::RouteStop::Declined);
  // A clip that cuts into the target declines.
  EXPECT_EQ(algo::run_motion_fft_route(s, {0, 1100}, target, target, nullptr, 1100,
                                       geom::IntRect{0, 0, 1000, 128}, {})
                .error(),
            algo::RouteStop::Declined);
}

} // namespace

namespace {

// The same blur through the direct arm: an arena of three threads keeps the run off the FFT.
std::optional<raster::Surface> direct_run(const raster::Surface &s, const algo::FilterKind &kind,
                                          const geom::IntRect &target, const raster::Surface *mask,
                                          const std::optional<geom::IntRect> &clip) {
  std::optional<raster::Surface> out;
  // Code inside the arena sees a concurrency of three, one below what the route needs. The call to
  // execute returns after the lambda has finished, so out is set before it is read.
  tbb::task_arena(3).execute(
      [&] { out = algo::run_filter_tiles(s, kind, target, target, mask, 768, clip, {}); });
  return out;
}

TEST(MotionFftRoute, MaskAndClipMatchTheDirectRun) {
  if (base::pool_concurrency() < 4)
    GTEST_SKIP() << "the route needs four worker threads";
  const geom::IntRect target{0, 0, 1024, 128};
  const raster::Surface s = motion_noise_surface(kMotionRgba, target, 13);
  raster::Surface mask = raster::new_surface({ColorMode::Grayscale, SampleFormat::F32, false});
  std::vector<float> coverage(1024 * 128);
  // Coverage rises from 0 in column 0 to 1 in column 1023, so untouched, blended and fully blurred
  // pixels are all compared.
  for (std::size_t i = 0; i < coverage.size(); ++i)
    coverage[i] = static_cast<float>(i % 1024) / 1023.0f;
  raster::write_rect_f32(mask, target, coverage);
  const algo::kinds::MotionBlur kind{10, 800};
  // This clip equals the target and cuts nothing off, so the route accepts it, unlike the
  // 1000-column clip in the test above.
  const auto routed =
      algo::run_motion_fft_route(s, kind, target, target, &mask, 768, geom::IntRect{target}, {});
  ASSERT_TRUE(routed);
  const auto direct = direct_run(s, kind, target, &mask, target);
  ASSERT_TRUE(direct);
  expect_close(raster::read_rect_f32(*routed, target), raster::read_rect_f32(*direct, target),
               2e-5f);
}

} // namespace
