/*
 * Maps points between one source image and the panorama canvas. The forward path subtracts the
 * centre, applies the radial lens scale, wraps the point onto a cylinder or sphere unless the
 * projection is a plane, and ends with the homography. pano_canvas_to_source inverts the
 * homography and leaves the remaining steps, undone in reverse order, to pano_local_to_source. A
 * change to a forward step needs the matching change in the inverse, which returns nothing where
 * no source point is found.
 */
#include "algo/pano_camera.hpp"

#include <algorithm>
#include <cmath>

namespace algo {
namespace {

// In radians, a little under pi / 2 (about 1.5708), where the tangent grows without bound;
// tan(1.55) is about 48.
constexpr double kHorizon = 1.55;

// The radius m whose lens image lies at r: m (1 + k m^2 / f^2) = r.
std::optional<double> undistorted_radius(double r, double k, double f) noexcept {
  double m = r;
  // Newton steps starting from m = r. With k = 0.1, f = 1000 and r = 1100, the first step gives
  // about 1002, closing in on 1000, since 1000 * 1.1 = 1100.
  for (int step = 0; step < 8; ++step) {
    const double slope = 1 + 3 * k * m * m / (f * f);
    if (std::fabs(slope) < 1e-9)
      break;
    m -= (m * (1 + k * m * m / (f * f)) - r) / slope;
  }
  // Beyond the lens's fold no radius reaches r; the steps then end anywhere, so only a radius
  // that solves the equation counts.
  const double miss = m * (1 + k * m * m / (f * f)) - r;
  if (!(std::isfinite(m) && m > 0) || !(std::fabs(miss) <= 1e-6 * std::max(1.0, r)))
    return std::nullopt;
  return m;
}

} // namespace

std::array<double, 2> pano_source_to_canvas(const PanoCamera &camera, double x, double y) noexcept {
  double dx = x - camera.center[0], dy = y - camera.center[1];
  if (camera.radial_k != 0) {
    // Dividing by the squared focal length makes radial_k independent of image size, which is why
    // scale_pano_camera leaves it alone.
    const double scale = 1 + camera.radial_k * (dx * dx + dy * dy) / (camera.focal * camera.focal);
    dx *= scale, dy *= scale;
  }
  const double f = camera.focal;
  double u = dx, v = dy;
  if (camera.projection == PanoProjection::Cylindrical) {
    u = f * std::atan2(dx, f);
    // With f = 1000, the offset (1000, 500) gives u = 785.4 and v = 353.6.
    v = f * dy / std::hypot(dx, f);
  } else if (camera.projection != PanoProjection::Plane) {
    u = f * std::atan2(dx, f);
    v = f * std::atan2(dy, std::hypot(dx, f));
  }
  const Matrix3 &h = camera.homography;
  const double w = h[6] * u + h[7] * v + h[8];
  return {(h[0] * u + h[1] * v + h[2]) / w, (h[3] * u + h[4] * v + h[5]) / w};
}

std::optional<std::array<double, 2>> pano_local_to_source(const PanoCamera &camera, double x,
                                                          double y) noexcept {
  const double f = camera.focal;
  if (camera.projection == PanoProjection::Cylindrical) {
    const double theta = x / f;
    if (std::fabs(theta) >= kHorizon)
      return std::nullopt;
    // The forward step divided by hypot(dx, f), which equals f / cos(theta), so dividing by the
    // cosine restores y.
    x = f * std::tan(theta), y = y / std::cos(theta);
  } else if (camera.projection != PanoProjection::Plane) {
    const double theta = x / f, phi = y / f;
    if (std::fabs(theta) >= kHorizon || std::fabs(phi) >= kHorizon)
      return std::nullopt;
    x = f * std::tan(theta), y = f * std::tan(phi) / std::cos(theta);
  }
  if (camera.radial_k != 0) {
    const double r = std::hypot(x, y);
    // At the centre the ratio m / r would divide by zero, and the point would not move anyway.
    if (r > 1e-9) {
      const auto m = undistorted_radius(r, camera.radial_k, f);
      if (!m)
        return std::nullopt;
      x *= *m / r, y *= *m / r;
    }
  }
  return std::array<double, 2>{camera.center[0] + x, camera.center[1] + y};
}

std::optional<std::array<double, 2>> pano_canvas_to_source(const PanoCamera &camera, double x,
                                                           double y) noexcept {
  const Matrix3 &h = camera.homography;
  const double det = h[0] * (h[4] * h[8] - h[5] * h[7]) - h[1] * (h[3] * h[8] - h[5] * h[6]) +
                     h[2] * (h[3] * h[7] - h[4] * h[6]);
  if (std::fabs(det) < 1e-12)
    return std::nullopt;
  const double u = ((h[4] * h[8] - h[5] * h[7]) * x + (h[2] * h[7] - h[1] * h[8]) * y +
                    (h[1] * h[5] - h[2] * h[4])) /
                   det;
  const double v = ((h[5] * h[6] - h[3] * h[8]) * x + (h[0] * h[8] - h[2] * h[6]) * y +
                    (h[2] * h[3] - h[0] * h[5])) /
                   det;
  const double w = ((h[3] * h[7] - h[4] * h[6]) * x + (h[1] * h[6] - h[0] * h[7]) * y +
                    (h[0] * h[4] - h[1] * h[3])) /
                   det;
  // This w is the reciprocal of the forward denominator, so the test turns away canvas points that
  // could only come from a negative one.
  if (w <= 1e-12)
    return std::nullopt;
  return pano_local_to_source(camera, u / w, v / w);
}

// Gives the camera for source and canvas both resized by s, which must not be 0. With s = 0.5, a
// focal length of 1000 becomes 500 and a shift of 200 becomes 100, while the perspective terms
// double because they multiply halved coordinates.
PanoCamera scale_pano_camera(const PanoCamera &camera, double s) noexcept {
  PanoCamera out = camera;
  out.focal *= s;
  out.center[0] *= s, out.center[1] *= s;
  out.homography[2] *= s, out.homography[5] *= s;
  out.homography[6] /= s, out.homography[7] /= s;
  return out;
}

} // namespace algo
