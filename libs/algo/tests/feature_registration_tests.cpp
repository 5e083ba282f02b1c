/*
 * Tests image alignment from feature detection to the final warp. Registration renders one
 * synthetic scene twice, straight and through a known matrix, detects features in both, matches
 * them, fits a model to the pairs and compares it with that matrix. The warps are tested
 * separately on a surface whose red and green encode x and y, so an output colour reveals the
 * source position it was sampled from. Pixel centres lie at half coordinates, which decides the
 * results of half-pixel shifts.
 */
#include "algo/feature_points.hpp"
#include "algo/panorama_projection.hpp"
#include "algo/projective_warp.hpp"
#include "algo/transform_fit.hpp"

#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"
#include "synthetic_scene.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>

namespace {

using algo::Matrix3;
using algo::TransformModel;

constexpr std::uint32_t kSceneWidth = 360, kSceneHeight = 280;

// The scene as seen through `view`: pixel p of the image shows the scene at view (p's centre).
algo::LumaImage scene_image(const algo_test::SyntheticScene &scene, const Matrix3 &view) {
  algo::LumaImage image;
  image.width = kSceneWidth, image.height = kSceneHeight;
  for (std::uint32_t y = 0; y < kSceneHeight; ++y)
    for (std::uint32_t x = 0; x < kSceneWidth; ++x) {
      const auto [sx, sy] = algo_test::map_point(view, x + 0.5, y + 0.5);
      image.luma.push_back(float(scene.at(sx, sy)));
      image.weight.push_back(1);
    }
  return image;
}

struct RegistrationCase {
  const char *name;
  TransformModel model;
  Matrix3 truth; // maps the moving image onto the reference
};

// GoogleTest finds this overload by argument-dependent lookup, so its name, signature and
// namespace matter; without it a failing case would be printed as raw bytes.
void PrintTo(const RegistrationCase &c, std::ostream *os) { *os << c.name; }

// Row-major, rotating and scaling first and then translating. With 4 degrees, 1.03, 9 and -6, the
// point (100, 0) goes to about (102.75 + 9, 7.18 - 6) = (111.75, 1.18).
Matrix3 rotation_scale(double degrees, double scale, double tx, double ty) {
  const double a = degrees * std::numbers::pi / 180;
  return {scale * std::cos(a),
          -scale * std::sin(a),
          tx,
          scale * std::sin(a),
          scale * std::cos(a),
          ty,
          0,
          0,
          1};
}

class FeatureRegistration : public ::testing::TestWithParam<RegistrationCase> {};

TEST_P(FeatureRegistration, RecoversTheKnownTransformWithinAFractionOfAPixel) {
  const RegistrationCase &c = GetParam();
  const algo_test::SyntheticScene scene(kSceneWidth, kSceneHeight);
  const algo::LumaImage reference = scene_image(scene, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  // Moving pixel p shows the scene at truth(p), and the reference shows that same spot at truth(p)
  // itself, so the matrix that renders the view is also the one the fit must recover.
  const algo::LumaImage moving = scene_image(scene, c.truth);
  const auto a = algo::detect_features(moving), b = algo::detect_features(reference);
  ASSERT_GT(a.size(), 50u);
  const auto matches = algo::match_features(a, b);
  std::vector<algo::PointPair> pairs;
  // Match indices refer to the lists in the order they were passed: moving into a, reference into
  // b. Keeping moving first in the pair makes the fitted matrix map the moving image onto the
  // reference; swapping them would yield the inverse.
  for (const auto &m : matches)
    pairs.push_back({a[m.moving].x, a[m.moving].y, b[m.reference].x, b[m.reference].y});
  const auto fit = algo::ransac_transform(pairs, c.model, 1.5, 12);
  ASSERT_TRUE(fit.has_value()) << pairs.size() << " matches";
  EXPECT_GT(fit->inliers.size(), 30u);
  EXPECT_LT(fit->rms, 1.0);
  // Mapped points are compared instead of coefficients, whose effect depends on position: losing
  // the perspective term 0.00008 changes the divisor by 0.024 at x = 300, a shift of about 7
  // pixels there.
  for (const auto &[x, y] : {std::pair{60.0, 50.0}, {300.0, 60.0}, {180.0, 140.0}, {80.0, 230.0}}) {
    const auto want = algo_test::map_point(c.truth, x, y);
    const auto got = algo_test::map_point(fit->matrix, x, y);
    EXPECT_NEAR(got[0], want[0], 0.5) << x << "," << y;
    EXPECT_NEAR(got[1], want[1], 0.5) << x << "," << y;
  }
}

// The case name becomes part of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    KnownTransforms, FeatureRegistration,
    ::testing::Values(
        RegistrationCase{"shift", TransformModel::Translation, {1, 0, 13.25, 0, 1, -7.5, 0, 0, 1}},
        RegistrationCase{"turnAndScale", TransformModel::Similarity,
                         rotation_scale(4, 1.03, 9, -6)},
        RegistrationCase{"perspective",
                         TransformModel::Homography,
                         {1.02, 0.03, -5, -0.02, 0.99, 4, 0.00008, -0.00005, 1}}),
    [](const auto &param_info) { return std::string(param_info.param.name); });

TEST(FeatureRegistration, FlatOrMaskedImagesGiveNoFeaturesAndRansacDeclines) {
  algo::LumaImage flat;
  flat.width = kSceneWidth, flat.height = kSceneHeight;
  flat.luma.assign(std::size_t(kSceneWidth) * kSceneHeight, 0.5f);
  flat.weight.assign(flat.luma.size(), 1.0f);
  EXPECT_TRUE(algo::detect_features(flat).empty());
  algo::LumaImage hidden = scene_image(algo_test::SyntheticScene(kSceneWidth, kSceneHeight),
                                       {1, 0, 0, 0, 1, 0, 0, 0, 1});
  // The picture is the textured reference from the test above, so the lack of features can come
  // only from the weight of 0.5.
  std::fill(hidden.weight.begin(), hidden.weight.end(), 0.5f);
  EXPECT_TRUE(algo::detect_features(hidden).empty());
  // Five points on one line, shifted by (1, 1). A homography needs four pairs with no three in
  // line, so it is undetermined here, while a single pair fixes a translation.
  const std::vector<algo::PointPair> line{
      {0, 0, 1, 1}, {10, 0, 11, 1}, {20, 0, 21, 1}, {30, 0, 31, 1}, {40, 0, 41, 1}};
  EXPECT_FALSE(algo::ransac_transform(line, TransformModel::Homography, 1, 4).has_value());
  EXPECT_TRUE(algo::ransac_transform(line, TransformModel::Translation, 1, 4).has_value());
}

constexpr color::PixelFormat kWarpRgba{color::ColorMode::Rgb, color::SampleFormat::F32, true};

// Red is x / 64 and green y / 64, both exact in float for these sizes, so a red value times 64
// gives back the source column. Alpha is 1 inside the rect, which lets tests tell moved content
// from empty space.
raster::Surface ramp_surface(const geom::IntRect &rect) {
  std::vector<float> values;
  for (std::int32_t y = rect.y0; y < rect.y1; ++y)
    for (std::int32_t x = rect.x0; x < rect.x1; ++x)
      values.insert(values.end(), {float(x) / 64, float(y) / 64, 0.5f, 1});
  raster::Surface s = raster::new_surface(kWarpRgba);
  raster::write_rect_f32(s, rect, values);
  return s;
}

TEST(ProjectiveWarp, InterpolationsOfASubPixelShift) {
  const geom::IntRect rect{0, 0, 300, 40};
  const raster::Surface source = ramp_surface(rect);
  const Matrix3 shift{1, 0, 10.5, 0, 1, 0, 0, 0, 1};
  struct Case {
    algo::WarpInterpolation interpolation;
    float red_at_100; // output pixel 100 shows the source around x = 89.5 + 0.5
  };
  // The centre of output pixel 100 is 100.5, which maps back to 90.0, the border between source
  // pixels 89 and 90. Nearest takes 90; bilinear averages the two to 89.5, and bicubic gives the
  // same on a linear ramp.
  for (const Case c : {Case{algo::WarpInterpolation::Nearest, 90.0f / 64},
                       Case{algo::WarpInterpolation::Bilinear, 89.5f / 64},
                       Case{algo::WarpInterpolation::Bicubic, 89.5f / 64}}) {
    const auto out = algo::warp_surface_projective(source, rect, shift, c.interpolation);
    ASSERT_TRUE(out.has_value());
    std::vector<float> px(4);
    raster::read_pixel_f32(*out, 100, 20, px);
    EXPECT_NEAR(px[0], c.red_at_100, 1e-5) << int(c.interpolation);
    EXPECT_NEAR(px[3], 1.0f, 1e-6);
    raster::read_pixel_f32(*out, 5, 20, px); // left of the moved content
    EXPECT_EQ(px[3], 0.0f);
    // The last source column reaches half into pixel 310: a nearest tap there falls outside.
    const std::int32_t right = c.interpolation == algo::WarpInterpolation::Nearest ? 310 : 311;
    // The content moves to 10.5 up to 310.5. Pixel 10 maps back to 0.0, where a nearest tap still
    // hits column 0; pixel 310 maps back to 300.0, one past the last column, while the blending
    // modes still pick up column 299.
    EXPECT_EQ(raster::content_bounds(*out), (geom::IntRect{10, 0, right, 40}));
  }
}

TEST(ProjectiveWarp, IdentityKeepsPixelsAndBadMatricesAreRefused) {
  const geom::IntRect rect{3, 4, 70, 50};
  const raster::Surface source = ramp_surface(rect);
  for (const auto interpolation :
       {algo::WarpInterpolation::Nearest, algo::WarpInterpolation::Bilinear,
        algo::WarpInterpolation::Bicubic}) {
    const auto same =
        algo::warp_surface_projective(source, rect, {1, 0, 0, 0, 1, 0, 0, 0, 1}, interpolation);
    ASSERT_TRUE(same.has_value());
    // The compared area is larger than the source rect, so the empty margin is checked as well and
    // content spilling over the edge would show.
    const std::vector<float> a = raster::read_rect_f32(source, {0, 0, 80, 60});
    const std::vector<float> b = raster::read_rect_f32(*same, {0, 0, 80, 60});
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
      ASSERT_NEAR(a[i], b[i], 1e-5) << i;
  }
  // The second row doubles the first, so the determinant is 1 * 4 - 2 * 2 = 0 and there is no
  // inverse to sample through.
  const auto singular = algo::warp_surface_projective(source, rect, {1, 2, 0, 2, 4, 0, 0, 0, 1},
                                                      algo::WarpInterpolation::Bilinear);
  EXPECT_FALSE(singular.has_value());
  // The divisor is 1 - 0.1 * x, which reaches zero at x = 10, inside the rect's columns 3 to 69,
  // so part of the image would be thrown to infinity and flipped.
  const auto folded = algo::warp_surface_projective(source, rect, {1, 0, 0, 0, 1, 0, -0.1, 0, 1},
                                                    algo::WarpInterpolation::Bilinear);
  EXPECT_FALSE(folded.has_value());
}

TEST(PanoramaProjection, LayerAndPanoramaPositionsMapBackAndForth) {
  for (const auto kind : {algo::PanoramaKind::Cylindrical, algo::PanoramaKind::Spherical}) {
    // The optical centre is (200, 150) at a focal length of 300, and the offset is (12.5, -4),
    // which sends the centre to (212.5, 146).
    const algo::PanoramaPlacement p{kind, 300, 200, 150, 12.5, -4};
    for (const auto &[x, y] : {std::pair{200.0, 150.0}, {0.0, 0.0}, {390.0, 20.0}, {35.5, 290.0}}) {
      const auto [u, v] = algo::to_panorama(p, x, y);
      const auto back = algo::from_panorama(p, u, v);
      ASSERT_TRUE(back.has_value());
      EXPECT_NEAR((*back)[0], x, 1e-9);
      EXPECT_NEAR((*back)[1], y, 1e-9);
    }
    // The optical centre only moves by the offset; nothing behind the camera maps back.
    EXPECT_EQ(algo::to_panorama(p, 200, 150), (std::array<double, 2>{212.5, 146}));
    // Horizontal distance from the moved centre is focal length times angle, so this asks for 1.6
    // radians, just beyond the quarter turn of about 1.571 where a flat image ends.
    EXPECT_FALSE(algo::from_panorama(p, 200 + 12.5 + 300 * 1.6, 150).has_value());
  }
  const raster::Surface source = ramp_surface({0, 0, 120, 80});
  const auto laid = algo::warp_surface_panorama(
      source, {0, 0, 120, 80}, {algo::PanoramaKind::Cylindrical, 120, 60, 40, 5, 0},
      algo::WarpInterpolation::Bilinear);
  ASSERT_TRUE(laid.has_value());
  std::vector<float> px(4);
  raster::read_pixel_f32(*laid, 65, 40, px); // the centre pixel, moved right by 5
  // The tolerance of 0.02 is about 1.3 columns on the ramp, enough for the half-pixel sampling
  // position and the slight curvature near the centre.
  EXPECT_NEAR(px[0], 60.0f / 64, 0.02);
  EXPECT_NEAR(px[3], 1.0f, 1e-5);
}

} // namespace
