#pragma once
// The camera of one image of a registration: where each of its pixels lands on the shared
// canvas, and back.
//
// A source position p is taken relative to the optical centre, d = p - center; a non-zero
// radial_k moves it along its radius to d (1 + radial_k |d|^2 / focal^2) (radial_k is relative
// to focal^2, so it does not change when the image is scaled); the plane keeps it, the cylinder
// and the sphere map it to (focal theta, height) seen from the centre with `focal` (see
// panorama_projection.hpp); the homography then places it on the canvas. Positions are
// continuous pixel coordinates.
//
// The mappings never fail loudly: the forward one may give infinite or NaN coordinates where
// the homography's divisor is 0, the backward ones give none where a point has no source
// position. Neither allocates.

#include "algo/projective_warp.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace algo {

// Unplaced marks an image the registration could not join; the forward mapping treats every
// value other than Plane and Cylindrical as Spherical.
enum class PanoProjection : std::uint8_t {
  Plane = 0,
  Cylindrical = 1,
  Spherical = 2,
  Unplaced = 255
};

struct PanoCamera {
  double focal = 1; // pixels
  std::array<double, 2> center{0, 0};
  double radial_k = 0;
  Matrix3 homography{1, 0, 0, 0, 1, 0, 0, 0, 1}; // projected local position to the canvas
  PanoProjection projection = PanoProjection::Plane;
};

std::array<double, 2> pano_source_to_canvas(const PanoCamera &camera, double x, double y) noexcept;

// A position of the camera's projected local frame back to its source position: the inverse
// projection (none at or beyond 1.55 rad of longitude, or of latitude on the sphere), then the
// radial model undone by Newton's method (none where it has no positive solution).
std::optional<std::array<double, 2>> pano_local_to_source(const PanoCamera &camera, double x,
                                                          double y) noexcept;

// None where the homography is singular or the point lies on or behind its horizon.
std::optional<std::array<double, 2>> pano_canvas_to_source(const PanoCamera &camera, double x,
                                                           double y) noexcept;

// The same camera for its image enlarged by s.
PanoCamera scale_pano_camera(const PanoCamera &camera, double s) noexcept;

} // namespace algo
