#pragma once
// Cylindrical and spherical panorama projections of a layer taken by a camera turning about
// its centre: a layer position (x, y) is seen at angles from the optical centre (cx, cy) with
// focal length f (pixels) and lands on the panorama at (f theta + cx + tx, f h + cy + ty), h
// being the height on the unit cylinder (cylindrical) or the elevation angle (spherical). Only
// the half-space in front of the camera (|theta| below a right angle) maps back.

#include "algo/align_translation.hpp"
#include "algo/projective_warp.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace algo {

enum class PanoramaKind : std::uint8_t { Cylindrical, Spherical };

struct PanoramaPlacement {
  PanoramaKind kind = PanoramaKind::Cylindrical;
  double focal = 1;
  double cx = 0, cy = 0; // the optical centre, in layer pixels
  double tx = 0, ty = 0; // the layer's offset on the panorama
};

std::array<double, 2> to_panorama(const PanoramaPlacement &p, double x, double y) noexcept;
std::optional<std::array<double, 2>> from_panorama(const PanoramaPlacement &p, double u,
                                                   double v) noexcept;

// The surface's pixels within `region` laid onto the panorama.
[[nodiscard]] std::expected<raster::Surface, raster::SurfaceAllocError>
warp_surface_panorama(const raster::Surface &source, const geom::IntRect &region,
                      const PanoramaPlacement &placement, WarpInterpolation interpolation);

// The image seen on the panorama with no offset, bilinearly, same size; weight 0 where nothing
// of the image lands.
LumaImage project_luma(const LumaImage &image, PanoramaKind kind, double focal);

} // namespace algo
