// Resampling through a registration camera: a lens moves a pixel to where the camera's forward
// mapping says, and a camera that places nothing is refused.

#include "algo/camera_warp.hpp"

#include "raster/region.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(CameraWarp, ALensMovesPixelsWhereTheCameraMapsThem) {
  const color::PixelFormat grey{color::ColorMode::Grayscale, color::SampleFormat::F32, true};
  raster::Surface source = raster::new_surface(grey);
  raster::fill_rect(source, {0, 0, 200, 100}, std::vector<float>{0, 1});
  // The bright square sits near the corner because the lens shift grows with the distance from the
  // centre; here it has to exceed two pixels to be told apart from the original position.
  raster::fill_rect(source, {180, 80, 184, 84}, std::vector<float>{1, 1});
  algo::PanoCamera camera;
  camera.focal = 200;
  camera.center = {100, 50};
  camera.radial_k = -0.2;
  // A plain shift by (100, 50), equal to the centre, so that only the lens term moves pixels.
  camera.homography = {1, 0, 100, 0, 1, 50, 0, 0, 1};
  const auto warped = algo::warp_surface_camera(source, {0, 0, 200, 100}, camera,
                                                algo::WarpInterpolation::Bilinear);
  ASSERT_TRUE(warped.has_value());
  // (182, 82) is the middle of the 4 x 4 square, so bilinear sampling at its new place still reads
  // almost pure white.
  const auto [x, y] = algo::pano_source_to_canvas(camera, 182, 82);
  EXPECT_LT(x, 180) << "pulled towards the centre";
  std::vector<float> pixel(2);
  raster::read_pixel_f32(*warped, std::int32_t(std::floor(x)), std::int32_t(std::floor(y)), pixel);
  EXPECT_GT(pixel[0], 0.9f);
  raster::read_pixel_f32(*warped, 181, 81, pixel);
  EXPECT_LT(pixel[0], 0.1f) << "nothing is left where the lens put it";

  // Such a camera has no mapping, and the refusal is reported with the same text as a surface that
  // is too large.
  camera.projection = algo::PanoProjection::Unplaced;
  const auto refused =
      algo::warp_surface_camera(source, {0, 0, 200, 100}, camera, algo::WarpInterpolation::Nearest);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().display(), raster::SurfaceAllocError::too_large().display());
}

} // namespace
