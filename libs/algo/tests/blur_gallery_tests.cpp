/*
 * Runs the tilt-shift, iris, field, spin and path blurs on small seeded images and compares chosen
 * pixels with values that can be known independently. Where a pixel should have one known sigma,
 * the reference is a single Gaussian blur of the whole plane; where nothing should change, it is
 * the source itself, compared exactly. Later tests go through the tile executor and the
 * dispatcher, to show that tiling does not alter the result and that undefined parameters still
 * give a buffer of the right size.
 */
#include "algo/blur_gallery.hpp"
#include "algo/filter_dispatch.hpp"
#include "algo/filter_executor.hpp"
#include "algo/image_sampling.hpp"
#include "algo/multi_box_blur.hpp"

#include "blur_test_images.hpp"
#include "raster/region.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace k = algo::kinds;
using color::ColorMode;

// The short side is 48, so pin and band sizes given as fractions are multiplied by 48, while
// centres use 64 across and 48 down.
const geom::IntRect kGalleryRect{0, 0, 64, 48};

algo::FilterContext gallery_ctx(bool alpha) { return {kGalleryRect, ColorMode::Rgb, alpha}; }

// Reads channel ch of pixel (x, y) from a row-major, interleaved buffer with c channels that
// covers exactly r. The coordinates are absolute and must lie inside r, since nothing is checked.
float sample_at(const std::vector<float> &v, const geom::IntRect &r, std::int32_t x, std::int32_t y,
                std::size_t c, std::size_t ch) {
  return v[(static_cast<std::size_t>(y - r.y0) * r.width() + (x - r.x0)) * c + ch];
}

// Gives the reference for one uniform sigma. The blur works in place, so it runs on a copy and img
// stays usable as the unblurred reference.
std::vector<float> plane_blurred(const algo::FloatImage &img, float sigma) {
  std::vector<float> copy = img.data;
  algo::gaussian_blur_plane(copy, img.width(), img.height(), img.channels, sigma);
  return copy;
}

TEST(BlurGallery, LevelWeightsFormATent) {
  const float levels[7] = {0, 0.5f, 1, 2, 4, 8, 16};
  // 12 lies midway between levels 5 (8) and 6 (16), so each takes half and level 4 takes nothing.
  // Beyond the top level, as with 40, level 6 takes everything.
  EXPECT_FLOAT_EQ(algo::gallery_level_weight(5, 12, levels), 0.5f);
  EXPECT_FLOAT_EQ(algo::gallery_level_weight(6, 12, levels), 0.5f);
  EXPECT_FLOAT_EQ(algo::gallery_level_weight(4, 12, levels), 0.0f);
  EXPECT_FLOAT_EQ(algo::gallery_level_weight(6, 40, levels), 1.0f);
  EXPECT_FLOAT_EQ(algo::gallery_level_weight(0, 0, levels), 1.0f);
  // Whatever the sigma, the weights must add up to 1; otherwise mixing the levels would brighten
  // or darken even a flat area.
  for (float s : {0.0f, 0.3f, 1.7f, 9.0f, 16.0f}) {
    float total = 0;
    for (int i = 0; i < 7; ++i)
      total += algo::gallery_level_weight(i, s, levels);
    EXPECT_NEAR(total, 1.0f, 1e-6) << s;
  }
}

TEST(BlurGallery, TiltShiftKeepsTheBandAndBlursFullyBeyondIt) {
  const algo::FloatImage img = algo_test::noise_image(kGalleryRect, 3, 4);
  // The sigma is 0.6 times the blur setting: 10 gives 6. The sharp band reaches 0.1 x 48 = 4.8
  // rows from the line at y = 24.
  const k::TiltShift tilt{10, 0.5f, 0.5f, 0, 0.1f, 0.15f}; // sigma 6, S = 48
  const std::vector<float> out = algo::tilt_shift_blur(img, kGalleryRect, gallery_ctx(false), tilt);
  const std::vector<float> full = plane_blurred(img, 6);
  for (std::int32_t x : {3, 30, 60}) {
    // Row centres 24.5 and 26.5 are 0.5 and 2.5 from the line, inside the band. The comparison is
    // exact because only the unblurred level may contribute there.
    EXPECT_EQ(sample_at(out, kGalleryRect, x, 24, 3, 0),
              sample_at(img.data, kGalleryRect, x, 24, 3, 0));
    EXPECT_EQ(sample_at(out, kGalleryRect, x, 26, 3, 1),
              sample_at(img.data, kGalleryRect, x, 26, 3, 1));
    // (0.1 + 0.15) x 48 = 12 rows from the line and beyond: level 6 alone.
    EXPECT_NEAR(sample_at(out, kGalleryRect, x, 40, 3, 2),
                sample_at(full, kGalleryRect, x, 40, 3, 2), 1e-6);
  }
  // Blur 0.4 means sigma 0.24, which is too faint to act on, so the source has to come back bit
  // for bit.
  const k::TiltShift faint{0.4f, 0.5f, 0.5f, 0, 0.1f, 0.15f};
  EXPECT_EQ(algo::tilt_shift_blur(img, kGalleryRect, gallery_ctx(false), faint), img.data);
}

TEST(BlurGallery, IrisPinsUniteTheirSharpAreas) {
  const algo::FloatImage img = algo_test::noise_image(kGalleryRect, 1, 8);
  const algo::FilterContext ctx{kGalleryRect, ColorMode::Grayscale, false};
  // With no pins there is no focus area to measure from, and the image is returned unchanged
  // instead of being blurred everywhere.
  EXPECT_EQ(algo::iris_blur(img, kGalleryRect, ctx, {}), img.data);
  const std::vector<k::IrisPin> pins{{0.25f, 0.5f, 0.2f, 0.2f, 0, 0, 0.5f, 20},
                                     {0.75f, 0.5f, 0.2f, 0.2f, 0, 0, 0.5f, 20}};
  const std::vector<float> out = algo::iris_blur(img, kGalleryRect, ctx, pins);
  // Blur 20 gives sigma 20 x 0.6 = 12, the level that applies outside both pins, as at (32, 5)
  // below.
  const std::vector<float> full = plane_blurred(img, 12);
  // Centres (16.5, 24) and (48.5, 24) lie 9.6 pixels across; the inner half stays sharp.
  for (std::int32_t x : {15, 16, 19, 47, 50})
    EXPECT_EQ(sample_at(out, kGalleryRect, x, 24, 1, 0),
              sample_at(img.data, kGalleryRect, x, 24, 1, 0))
        << x;
  EXPECT_NEAR(sample_at(out, kGalleryRect, 32, 5, 1, 0), sample_at(full, kGalleryRect, 32, 5, 1, 0),
              1e-6);
}

TEST(BlurGallery, FieldPinsInterpolateSigma) {
  const algo::FloatImage img = algo_test::noise_image(kGalleryRect, 2, 5);
  const algo::FilterContext ctx{kGalleryRect, ColorMode::Grayscale, true};
  // A lone pin sets the same sigma everywhere, wherever it stands, so one plain blur serves as the
  // reference.
  const std::vector<k::FieldPin> one{{0.1f, 0.1f, 25}};
  // The blur runs on colour multiplied by alpha, so the reference must start from the same
  // premultiplied samples and not from img.
  const std::vector<float> work = algo::float_image_crop_padded(img, kGalleryRect, true);
  algo::FloatImage premultiplied{work, kGalleryRect, 2};
  const std::vector<float> uniform = algo::field_blur(img, kGalleryRect, ctx, one);
  const std::vector<float> full = plane_blurred(premultiplied, 25 * 0.6f);
  for (std::int32_t x : {0, 20, 63}) {
    const float a = sample_at(full, kGalleryRect, x, 30, 2, 1);
    EXPECT_NEAR(sample_at(uniform, kGalleryRect, x, 30, 2, 1), a, 1e-6);
    // The result holds straight colour again, so the reference is divided by its blurred alpha.
    // That division enlarges rounding errors, hence the wider tolerance than for alpha.
    EXPECT_NEAR(sample_at(uniform, kGalleryRect, x, 30, 2, 0),
                sample_at(full, kGalleryRect, x, 30, 2, 0) / a, 1e-5);
  }
  // Blur 0 and 100 (sigma 60): sigma 30 halfway, which is level 5 exactly.
  const std::vector<k::FieldPin> two{{16.5f / 64, 0.5f, 0}, {48.5f / 64, 0.5f, 100}};
  const algo::FloatImage grey = algo_test::noise_image(kGalleryRect, 1, 6);
  const algo::FilterContext grey_ctx{kGalleryRect, ColorMode::Grayscale, false};
  const std::vector<float> mixed = algo::field_blur(grey, kGalleryRect, grey_ctx, two);
  // The centre of pixel (32, 24) is (32.5, 24.5), which is 16 across and 0.5 down from either pin.
  // Equal distances give equal weights: (0 + 100) / 2 = 50, or sigma 30.
  EXPECT_NEAR(sample_at(mixed, kGalleryRect, 32, 24, 1, 0),
              sample_at(plane_blurred(grey, 100 * 0.6f / 2), kGalleryRect, 32, 24, 1, 0), 1e-5);
}

TEST(BlurGallery, TransparentAreasStayClearAndEdgesKeepTheirColour) {
  // The left half is opaque colour and the right half is zero in colour and alpha, so any colour
  // that bleeds in unweighted shows up as darkening.
  algo::FloatImage img{std::vector<float>(64 * 48 * 4, 0.0f), kGalleryRect, 4};
  for (std::int32_t y = 0; y < 48; ++y)
    for (std::int32_t x = 0; x < 32; ++x) {
      float *p = img.data.data() + img.index(x, y);
      p[0] = 0.8f, p[1] = 0.4f, p[2] = 0.1f, p[3] = 1.0f;
    }
  const std::vector<k::FieldPin> pin{{0.5f, 0.5f, 10}};
  const std::vector<float> out = algo::field_blur(img, kGalleryRect, gallery_ctx(true), pin);
  // Column 63 is 32 columns from the last painted one, further than sigma 6 reaches. Alpha is then
  // exactly 0, and colour must be 0 too, not the outcome of dividing 0 by 0.
  EXPECT_EQ(sample_at(out, kGalleryRect, 63, 10, 4, 3), 0.0f);
  EXPECT_EQ(sample_at(out, kGalleryRect, 63, 10, 4, 0), 0.0f);
  const float a = sample_at(out, kGalleryRect, 33, 10, 4, 3);
  EXPECT_GT(a, 0.0f);
  EXPECT_LT(a, 1.0f);
  // Just past the edge alpha is partial but colour keeps its full 0.8 and 0.1. Blurring straight
  // colour would mix in the black of the empty half.
  EXPECT_NEAR(sample_at(out, kGalleryRect, 33, 10, 4, 0), 0.8f, 1e-5);
  EXPECT_NEAR(sample_at(out, kGalleryRect, 33, 10, 4, 2), 0.1f, 1e-5);
}

TEST(SpinBlur, NoArcKeepsPixelsAndTheFirstPinWins) {
  const algo::FloatImage img = algo_test::noise_image(kGalleryRect, 3, 12);
  // The last value is the arc in degrees. With 0 all samples fall on the pixel itself, and only
  // rounding in the resampling separates the result from the source.
  const std::vector<k::SpinPin> still{{0.5f, 0.5f, 0.4f, 0.3f, 20, 0}};
  const std::vector<float> same = algo::spin_blur(img, kGalleryRect, gallery_ctx(false), still);
  for (std::size_t i = 0; i < same.size(); ++i)
    ASSERT_NEAR(same[i], img.data[i], 1e-5) << i;
  const std::vector<k::SpinPin> spin{{0.5f, 0.5f, 0.4f, 0.3f, 0, 90}};
  const std::vector<float> out = algo::spin_blur(img, kGalleryRect, gallery_ctx(false), spin);
  // The pixel at the centre (32.5, 24.5)... is pixel (32, 24): rho 0, two samples at itself.
  const std::vector<k::SpinPin> centred{{32.5f / 64, 24.5f / 48, 0.4f, 0.3f, 0, 90}};
  const std::vector<float> c = algo::spin_blur(img, kGalleryRect, gallery_ctx(false), centred);
  EXPECT_NEAR(sample_at(c, kGalleryRect, 32, 24, 3, 0),
              sample_at(img.data, kGalleryRect, 32, 24, 3, 0), 1e-6);
  EXPECT_NE(sample_at(out, kGalleryRect, 40, 30, 3, 0),
            sample_at(img.data, kGalleryRect, 40, 30, 3, 0));
  // Outside the ellipse (19.2 x 14.4 pixels) nothing changes.
  EXPECT_EQ(sample_at(out, kGalleryRect, 1, 1, 3, 1),
            sample_at(img.data, kGalleryRect, 1, 1, 3, 1));
  std::vector<k::SpinPin> both = spin;
  // The second pin has a different arc, so if it touched or blended with any pixel of the first,
  // the exact comparison below would fail.
  both.push_back({0.52f, 0.5f, 0.2f, 0.15f, 0, 200}); // inside the first
  EXPECT_EQ(algo::spin_blur(img, kGalleryRect, gallery_ctx(false), both), out);
}

TEST(PathBlur, ShortStreaksAndTaper) {
  const algo::FloatImage img = algo_test::noise_image(kGalleryRect, 1, 3);
  const algo::FilterContext ctx{kGalleryRect, ColorMode::Grayscale, false};
  // The path runs along y = 24, yet row 10 is checked: the direction of the path applies to pixels
  // away from it as well.
  const std::vector<k::BlurPath> one{{{{0.2f, 0.5f}, {0.8f, 0.5f}}, 1, 0}};
  const std::vector<float> out = algo::path_blur(img, kGalleryRect, ctx, one);
  // Two samples at +-0.5 pixel: a 1-2-1 blend of the row.
  for (std::int32_t x : {5, 30, 50}) {
    // Each sample falls between two pixels and averages them: (a + b)/2 and (b + c)/2, whose mean
    // is a/4 + b/2 + c/4.
    const float want = 0.25f * sample_at(img.data, kGalleryRect, x - 1, 10, 1, 0) +
                       0.5f * sample_at(img.data, kGalleryRect, x, 10, 1, 0) +
                       0.25f * sample_at(img.data, kGalleryRect, x + 1, 10, 1, 0);
    EXPECT_NEAR(sample_at(out, kGalleryRect, x, 10, 1, 0), want, 1e-6) << x;
  }
  // Taper 100 shortens the streak to nothing at the path's end.
  const std::vector<k::BlurPath> tapered{{{{0.2f, 0.5f}, {0.8f, 0.5f}}, 20, 100}};
  const std::vector<float> t = algo::path_blur(img, kGalleryRect, ctx, tapered);
  // The path ends at 0.8 x 64 = 51.2 and pixel 51 has its centre at 51.5, so its streak has length
  // 0 and it is copied exactly. Pixel 14, close to the start at 12.8, keeps nearly the full
  // length.
  EXPECT_EQ(sample_at(t, kGalleryRect, 51, 24, 1, 0),
            sample_at(img.data, kGalleryRect, 51, 24, 1, 0));
  EXPECT_NE(sample_at(t, kGalleryRect, 14, 24, 1, 0),
            sample_at(img.data, kGalleryRect, 14, 24, 1, 0));
  EXPECT_EQ(algo::path_blur(img, kGalleryRect, ctx, {}), img.data);
}

TEST(BlurGallery, ExecutorTilesAgreeWithOneTile) {
  raster::Surface s = raster::new_surface({ColorMode::Rgb, color::SampleFormat::F32, true});
  const geom::IntRect rect{0, 0, 160, 120};
  raster::write_rect_f32(s, rect, algo_test::noise_image(rect, 4, 21).data);
  const std::vector<std::pair<const char *, algo::FilterKind>> kinds_to_try{
      {"tilt", k::TiltShift{8, 0.4f, 0.6f, 30, 0.1f, 0.2f}},
      {"iris", k::IrisBlur{{{0.4f, 0.5f, 0.3f, 0.2f, 15, 40, 0.5f, 9}}}},
      {"field", k::FieldBlur{{{0.2f, 0.2f, 2}, {0.8f, 0.7f, 12}}}},
      {"spin", k::SpinBlur{{{0.5f, 0.5f, 0.4f, 0.3f, 10, 40}}}},
      {"path", k::PathBlur{{{{{0.1f, 0.2f}, {0.5f, 0.6f}, {0.9f, 0.4f}}, 15, 30}}}}};
  // Size 512 takes the 160 x 120 rect in one piece, while 48 cuts it up. Exact agreement requires
  // positions measured from the whole image, not from the tile, and enough source around each tile
  // for the blur to read.
  for (const auto &[what, kind] : kinds_to_try) {
    const auto small = algo::run_filter_tiles(s, kind, rect, rect, nullptr, 48, std::nullopt, {});
    const auto big = algo::run_filter_tiles(s, kind, rect, rect, nullptr, 512, std::nullopt, {});
    ASSERT_TRUE(small && big) << what;
    const std::vector<float> a = raster::read_rect_f32(*small, rect);
    const std::vector<float> b = raster::read_rect_f32(*big, rect);
    EXPECT_EQ(a, b) << what;
    // A filter that did nothing would also agree with itself, so the result must differ from the
    // source.
    EXPECT_NE(a, raster::read_rect_f32(s, rect)) << what;
  }
}

} // namespace

namespace {

// Feeds NaN and infinity into the parameters. Comparisons with NaN are false, so it can slip
// through a clamp, and converting it to an integer is undefined in C++. Only the size of the
// result is checked, not its values.
TEST(BlurArms, UndefinedParametersAndEmptyTilesGiveDefinedResults) {
  const geom::IntRect rect{0, 0, 24, 20};
  const algo::FloatImage img = algo_test::noise_image(rect, 4, 31);
  const algo::FilterContext ctx{rect, ColorMode::Rgb, true};
  const float n = NAN, inf = INFINITY;
  const std::vector<std::pair<const char *, algo::FilterKind>> kinds_to_try{
      {"radial", k::RadialBlur{n, 1, 2, n, inf}},
      {"tilt", k::TiltShift{n, n, inf, n, n, n}},
      {"iris", k::IrisBlur{{{n, inf, n, n, n, n, n, 30}}}},
      {"field", k::FieldBlur{{{n, n, 20}, {0.5f, 0.5f, n}}}},
      {"spin", k::SpinBlur{{{0.5f, 0.5f, 0.4f, 0.4f, n, n}, {n, n, inf, n, n, 30}}}},
      {"path", k::PathBlur{{{{{n, 0.5f}, {0.8f, inf}}, n, n}, {{{0.1f, 0.1f}}, 20, 0}}}}};
  for (const auto &[what, kind] : kinds_to_try) {
    // The tile is 16 x 12 inside a 24 x 20 image; the buffer must cover the tile alone, with 4
    // channels.
    EXPECT_EQ(algo::dispatch_filter(kind, img, {4, 4, 20, 16}, ctx).size(), 16u * 12u * 4u) << what;
    EXPECT_TRUE(algo::dispatch_filter(kind, img, {4, 4, 4, 16}, ctx).empty()) << what;
  }
}

} // namespace
