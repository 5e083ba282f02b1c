/*
 * Runs filters over surfaces through the tiled executor and compares the pixels with a reference:
 * another tile size, the plain blur functions, or the blend formula worked out by hand. The
 * sources are seeded noise, so a wrong halo, seam or offset changes the samples instead of
 * vanishing in a flat area. run_filter_tiles takes an explicit tile size, while apply_filter_tiled
 * takes none; both return an optional that is empty on refusal, failure or cancel. The remaining
 * tests cover the control callbacks, the mask blend and radii that are not finite.
 */
#include "algo/filter_executor.hpp"
#include "algo/float_image.hpp"
#include "algo/plain_blurs.hpp"
#include "algo/tile_blend.hpp"

#include "pixel/sample_encoding.hpp"
#include "raster/region.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

using color::ColorMode;
using color::PixelFormat;
using color::SampleFormat;
using ::testing::ElementsAre;
using ::testing::FloatEq;
namespace k = algo::kinds;

// Writes noise only inside rect of a new surface. Each sample keeps the top 24 bits of the
// generator state and divides by 2^24, which a float represents exactly, so values lie in [0, 1)
// and the same seed gives the same surface.
raster::Surface noise_surface(const PixelFormat &format, const geom::IntRect &rect,
                              std::uint64_t seed) {
  raster::Surface s = raster::new_surface(format);
  std::vector<float> values(static_cast<std::size_t>(rect.width() * rect.height()) *
                            format.samples_per_pixel());
  for (float &v : values) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    v = static_cast<float>(seed >> 40) / static_cast<float>(1 << 24);
  }
  raster::write_rect_f32(s, rect, values);
  return s;
}

constexpr PixelFormat kRgbaF32{ColorMode::Rgb, SampleFormat::F32, true};
constexpr PixelFormat kRgb8{ColorMode::Rgb, SampleFormat::U8, false};

// One filter run for the tiling test; what names the case in the failure trace, and an empty clip
// means the run gets no clip rect.
struct TilingCase {
  const char *what;
  algo::FilterKind kind;
  std::optional<geom::IntRect> clip;
};

// The 134 x 90 target needs many tiles of size 17 but fits in one of size 4096. A halo that is too
// small, or a filter that depends on where its tile starts, gives different samples near the
// seams.
TEST(FilterExecutor, SmallTilesEqualOneTileBitForBit) {
  const geom::IntRect bounds{-20, -10, 140, 90};
  const raster::Surface src = noise_surface(kRgbaF32, bounds, 11);
  const geom::IntRect target{-13, -7, 121, 83};
  // The clipped cases use a clip that lies only 2, 1, 9 and 2 pixels outside the target on the
  // left, top, right and bottom. The Gaussian of 3.5 reaches further than that on each side, so
  // its tiles must handle the clip edge the same way however the target is divided.
  const TilingCase cases[] = {
      {"gaussian 2", k::GaussianBlur{2.0f}, std::nullopt},
      {"gaussian 3.5 clipped", k::GaussianBlur{3.5f}, geom::IntRect{-15, -8, 130, 85}},
      {"box 3", k::BoxBlur{3.0f}, std::nullopt},
      {"unsharp", k::UnsharpMask{150, 1.5f, 2}, std::nullopt},
      {"unsharp clipped", k::UnsharpMask{150, 1.5f, 0}, geom::IntRect{-15, -8, 130, 85}},
      {"smart sharpen", k::SmartSharpen{100, 2, 10}, std::nullopt},
      {"high pass", k::HighPass{3}, std::nullopt},
      {"median 3", k::Median{3}, std::nullopt},
      {"motion", k::MotionBlur{30, 17}, std::nullopt},
      {"surface blur", k::SurfaceBlur{7, 30}, std::nullopt},
      {"shape blur", k::ShapeBlur{9, 6}, std::nullopt},
      {"smart blur", k::SmartBlur{4, 40, 1, 0}, std::nullopt},
      {"reduce noise", k::ReduceNoise{6, 60, 45, 25, true}, std::nullopt},
      {"dust", k::DustAndScratches{2, 10}, geom::IntRect{-15, -8, 130, 85}},
      {"add noise", k::AddNoise{30, 1, false, 5}, std::nullopt},
  };
  for (const TilingCase &c : cases) {
    SCOPED_TRACE(c.what);
    const auto small = algo::run_filter_tiles(src, c.kind, target, bounds, nullptr, 17, c.clip, {});
    const auto whole =
        algo::run_filter_tiles(src, c.kind, target, bounds, nullptr, 4096, c.clip, {});
    ASSERT_TRUE(small && whole);
    const std::vector<float> a = raster::read_rect_f32(*small, bounds);
    // Exact equality is intended: both runs must do the same arithmetic per pixel. Reading all of
    // bounds, not just the target, also compares the pixels that the filter should leave alone.
    EXPECT_EQ(a, raster::read_rect_f32(*whole, bounds));
    // Outside the target the source stays.
    const geom::IntRect left{bounds.x0, bounds.y0, target.x0, bounds.y1};
    // The strip is the 7 columns from x = -20 to -13 over the full height, all left of the target.
    EXPECT_EQ(raster::read_rect_f32(*small, left), raster::read_rect_f32(src, left));
  }
}

TEST(FilterExecutor, TileRouteMatchesTheArmOverTheWholeTarget) {
  const geom::IntRect bounds{0, 0, 90, 60};
  const raster::Surface src = noise_surface(kRgbaF32, bounds, 3);
  const geom::IntRect target{5, 5, 80, 50};
  const auto out = algo::run_filter_tiles(src, k::GaussianBlur{2.5f}, target, bounds, nullptr, 32,
                                          std::nullopt, {});
  ASSERT_TRUE(out);
  // The target grown by the halo R(7.5) = 9.
  const algo::FloatImage image{raster::read_rect_f32(src, {-4, -4, 89, 59}), {-4, -4, 89, 59}, 4};
  // The target starts 5 pixels from the origin and the halo is 9, so the image begins at -4,
  // outside the noise. Equality therefore also requires the tiles to see there what read_rect_f32
  // returns for those pixels.
  EXPECT_EQ(raster::read_rect_f32(*out, target), algo::gaussian_blur(image, target, true, 2.5f));
}

TEST(FilterExecutor, StripRouteAgreesWithTheBoxArm) {
  const geom::IntRect bounds{0, 0, 300, 120};
  const raster::Surface src = noise_surface(kRgbaF32, bounds, 5);
  for (const algo::FilterKind &kind :
       {algo::FilterKind{k::GaussianBlur{8.0f}}, algo::FilterKind{k::BoxBlur{4.5f}}}) {
    const auto out = algo::apply_filter_tiled(src, kind, bounds, bounds, nullptr, bounds, {});
    ASSERT_TRUE(out);
    // The strip route repeats the clip's edge pixels, as the arm does over a source that is
    // exactly the bounds.
    const algo::FloatImage image{raster::read_rect_f32(src, bounds), bounds, 4};
    // The radii are repeated here by hand, so they must stay in step with the kinds listed in the
    // loop above.
    const std::vector<float> want = std::holds_alternative<k::GaussianBlur>(kind)
                                        ? algo::gaussian_blur(image, bounds, true, 8.0f)
                                        : algo::box_blur(image, bounds, true, 4.5f);
    const std::vector<float> got = raster::read_rect_f32(*out, bounds);
    ASSERT_EQ(got.size(), want.size());
    // Unlike the tile test, this one allows a small difference per sample. ASSERT stops at the
    // first bad sample, since a real mismatch could otherwise print up to 300 * 120 * 4 = 144000
    // failures.
    for (std::size_t i = 0; i < got.size(); ++i)
      ASSERT_NEAR(got[i], want[i], 2e-4) << i;
  }
}

TEST(FilterExecutor, EmptyTargetAndUnbuiltKinds) {
  const raster::Surface src = noise_surface(kRgb8, {0, 0, 40, 40}, 1);
  // The target has x0 equal to x1, so there is nothing to filter. That counts as success, and the
  // result carries the same tiles as the source.
  const auto empty = algo::run_filter_tiles(src, k::GaussianBlur{2}, {5, 5, 5, 9}, {0, 0, 40, 40},
                                            nullptr, 256, std::nullopt, {});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->tiles, src.tiles);
  // A kind whose arm is not in this build fails its pieces: no half-written result.
  EXPECT_FALSE(algo::apply_filter_tiled(src, k::Twirl{30}, {0, 0, 40, 40}, {0, 0, 40, 40}, nullptr,
                                        {0, 0, 40, 40}, {}));
  // The same request through apply_filter_in_rect returns a surface, not an optional, so the
  // failure shows up as the unchanged source tiles.
  const raster::Surface same = algo::apply_filter_in_rect(src, k::Twirl{30}, {0, 0, 40, 40},
                                                          {0, 0, 40, 40}, nullptr, {0, 0, 40, 40});
  EXPECT_EQ(same.tiles, src.tiles);
}

TEST(FilterExecutor, UnsharpMaskOutOfRangeIsRefused) {
  const raster::Surface src = noise_surface(kRgb8, {0, 0, 8, 8}, 1);
  const geom::IntRect r{0, 0, 8, 8};
  // NaN is listed on its own account: it compares false with any limit, so a range check written
  // as "too small or too large" would let it through.
  for (const float radius : {-1.0f, 20000.0f, std::nanf("")})
    EXPECT_FALSE(algo::run_filter_tiles(src, k::UnsharpMask{1, radius, 0}, r, r, nullptr, 256,
                                        std::nullopt, {}))
        << radius;
  // Here the mask settings are fine and the target is what gets refused. The checks below show
  // that size counts, not position: 300001 pixels wide or a negative width is out of range, while
  // a rect 1000 pixels wide that starts at -1000000 is accepted.
  EXPECT_FALSE(algo::run_filter_tiles(src, k::UnsharpMask{1, 2, 0}, {0, 0, 300001, 1}, r, nullptr,
                                      256, std::nullopt, {}));
  EXPECT_TRUE(algo::rect_out_of_range({0, 0, 300001, 1}));
  EXPECT_TRUE(algo::rect_out_of_range({0, 0, -1, 1}));
  EXPECT_FALSE(algo::rect_out_of_range({-1000000, 0, -999000, 5}));
}

TEST(FilterExecutor, CancelReturnsNothingAndLeavesTheSourceAlone) {
  const geom::IntRect bounds{0, 0, 600, 300};
  const raster::Surface src = noise_surface(kRgb8, bounds, 9);
  const raster::TileMap before = src.tiles;
  for (const algo::FilterKind &kind :
       {algo::FilterKind{k::GaussianBlur{2}}, algo::FilterKind{k::GaussianBlur{30}},
        algo::FilterKind{k::UnsharpMask{100, 3, 0}}}) {
    // The first member of the control is the cancel check and the second the progress callback,
    // left empty here. A check that is true from the start must give no result.
    EXPECT_FALSE(algo::apply_filter_tiled(src, kind, bounds, bounds, nullptr, bounds,
                                          {[] { return true; }, {}}));
    // Atomic so that the check can be called from several threads at once without losing counts.
    std::atomic<int> asked = 0;
    // Answers false to the first three questions and true from the fourth on, so the cancel
    // arrives after the run has begun asking.
    const algo::FilterControl later{[&] { return ++asked > 3; }, {}};
    EXPECT_FALSE(algo::apply_filter_tiled(src, kind, bounds, bounds, nullptr, bounds, later));
    // Once set, the check stops the run within a handful of further questions.
    EXPECT_LT(asked.load(), 200);
  }
  // The source is compared after all the cancelled runs, so a write into its tiles by any of them
  // would show here.
  EXPECT_EQ(src.tiles, before);
}

TEST(FilterExecutor, ProgressRisesToOne) {
  const geom::IntRect bounds{0, 0, 600, 300};
  const raster::Surface src = noise_surface(kRgb8, bounds, 9);
  for (const algo::FilterKind &kind :
       {algo::FilterKind{k::GaussianBlur{2}}, algo::FilterKind{k::GaussianBlur{30}}}) {
    std::mutex m;
    std::vector<float> seen;
    // The lock lets the callback run on several threads, since push_back on a shared vector is not
    // thread-safe.
    const algo::FilterControl control{{}, [&](float f) {
                                        std::lock_guard lock(m);
                                        seen.push_back(f);
                                      }};
    ASSERT_TRUE(algo::apply_filter_tiled(src, kind, bounds, bounds, nullptr, bounds, control));
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.back(), 1.0f);
    // Reports before the last may reach 0.98 at most; 1.0 is kept for the end. Their order is not
    // checked, only their ceiling and, below, that the largest of them gets to 0.98. The size
    // check above guarantees that the range without the last element is not empty.
    for (std::size_t i = 0; i + 1 < seen.size(); ++i)
      EXPECT_LE(seen[i], 0.98f);
    EXPECT_FLOAT_EQ(*std::max_element(seen.begin(), seen.end() - 1), 0.98f);
  }
}

TEST(FilterExecutor, SelectionMaskBlendsFilteredWithSource) {
  const geom::IntRect bounds{0, 0, 64, 32};
  const raster::Surface src =
      noise_surface({ColorMode::Grayscale, SampleFormat::F32, false}, bounds, 4);
  // The unmasked result supplies f in the blend formula below; a mask of full coverage has to
  // reproduce it, and one of zero coverage the source.
  const raster::Surface filtered =
      *algo::apply_filter_tiled(src, k::BoxBlur{2}, bounds, bounds, nullptr, bounds, {});
  const PixelFormat grey8{ColorMode::Grayscale, SampleFormat::U8, false};
  for (const float coverage : {0.0f, 1.0f, 0.6f}) {
    SCOPED_TRACE(coverage);
    const raster::Surface mask = raster::new_surface_filled(grey8, {&coverage, 1});
    const auto out =
        algo::apply_filter_tiled(src, k::BoxBlur{2}, bounds, bounds, &mask, bounds, {});
    ASSERT_TRUE(out);
    const std::vector<float> got = raster::read_rect_f32(*out, bounds);
    const std::vector<float> s = raster::read_rect_f32(src, bounds);
    const std::vector<float> f = raster::read_rect_f32(filtered, bounds);
    // The mask stores 8 bits per sample, so the weight has to go through the same encoding; using
    // coverage directly could differ by a rounding step far larger than the tolerance.
    const float m = static_cast<float>(color::encode_u8(coverage)) / 255.0f;
    for (std::size_t i = 0; i < got.size(); ++i)
      ASSERT_NEAR(got[i], (f[i] - s[i]) * m + s[i], 1e-6) << i;
  }
}

// With alpha, colours are mixed weighted by their alpha and then divided by the mixed alpha. In
// the first pixel red becomes 0.8 * 1 * 0.25 = 0.2 over alpha 0.25, which is 0.8 again. In the
// second both alphas are 0.5, so the weights cancel and a plain mix remains: red goes from 0.1 a
// quarter of the way to 0.5, giving 0.2.
TEST(TileBlend, AlphaAwareMix) {
  const raster::Surface mask = [] {
    const float quarter = 0.25f;
    return raster::new_surface_filled({ColorMode::Grayscale, SampleFormat::F32, false},
                                      {&quarter, 1});
  }();
  // Source transparent, filtered opaque: alpha 0.25 and the filtered colour unchanged.
  std::vector<float> piece{0.8f, 0.6f, 0.4f, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f};
  const algo::FloatImage source{{0.1f, 0.1f, 0.1f, 0.0f, 0.1f, 0.3f, 0.9f, 0.5f}, {0, 0, 2, 1}, 4};
  algo::blend_tile_by_mask(piece, {0, 0, 2, 1}, mask, source, true);
  EXPECT_THAT(piece, ElementsAre(FloatEq(0.8f), FloatEq(0.6f), FloatEq(0.4f), FloatEq(0.25f),
                                 FloatEq(0.4f * 0.25f + 0.1f), FloatEq(0.3f + 0.2f * 0.25f),
                                 FloatEq(0.9f - 0.4f * 0.25f), FloatEq(0.5f)));
  // Outside the source's rect the source counts as zeros.
  std::vector<float> lone{1.0f};
  // The piece at (5, 5) lies outside the one-pixel source, so the mix is 0 + (1 - 0) * 0.25. The
  // filled mask still supplies its 0.25 at that position.
  algo::blend_tile_by_mask(lone, {5, 5, 6, 6}, mask, algo::FloatImage{{0.0f}, {0, 0, 1, 1}, 1},
                           false);
  EXPECT_FLOAT_EQ(lone[0], 0.25f);
}

// A NaN radius must act as no blur and return the source exactly, while an infinite one must
// succeed with a flat result instead of failing.
TEST(FilterExecutor, NonFiniteRadiiGiveDefinedResults) {
  const geom::IntRect bounds{0, 0, 40, 30};
  const raster::Surface src = noise_surface(kRgb8, bounds, 2);
  const auto nan_blur = algo::apply_filter_tiled(src, k::GaussianBlur{std::nanf("")}, bounds,
                                                 bounds, nullptr, bounds, {});
  ASSERT_TRUE(nan_blur);
  EXPECT_EQ(raster::read_rect_f32(*nan_blur, bounds), raster::read_rect_f32(src, bounds));
  const auto inf_blur =
      algo::apply_filter_tiled(src, k::GaussianBlur{INFINITY}, bounds, bounds, nullptr, bounds, {});
  ASSERT_TRUE(inf_blur);
  // Spread over everything: a flat image of the mean.
  const std::vector<float> flat = raster::read_rect_f32(*inf_blur, bounds);
  // Samples are interleaved in threes, so i % 3 picks the same channel of the first pixel.
  // Starting at 3 skips comparing that pixel with itself; the tolerance is two steps of the 8-bit
  // format.
  for (std::size_t i = 3; i < flat.size(); ++i)
    ASSERT_NEAR(flat[i], flat[i % 3], 2.0f / 255) << i;
}

} // namespace
