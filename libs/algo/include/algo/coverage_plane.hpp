#pragma once
// Coverage planes: one float per pixel over a rectangle (row-major, nominally 0..1), the form in
// which selections, channels and type masks reach algorithms and come back. A plane shorter than
// its rectangle reads as 0 past its end.
//
// Masks written here are Grayscale U8 surfaces without alpha, default pixel 0. Tiles that would
// be all 0 are not stored; fully covered tiles share one all-255 tile per call. A value v is
// stored as the byte of min(1, max(0, v)) * 255 + 0.5, truncated.

#include "geom/rect.hpp"
#include "raster/surface.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace algo {

// How a new plane meets the mask that existed before. Values of 3 and above act as Intersect.
enum class MaskCombine : std::uint8_t { Replace = 0, Add = 1, Subtract = 2, Intersect = 3 };

// The first channel of the surface over rect; zeros without a surface.
std::vector<float> coverage_plane_from_surface(const raster::Surface *surface,
                                               const geom::IntRect &rect);

// A new mask covering rect only; none for an empty rect or when no pixel ends up covered.
std::optional<raster::Surface> float_plane_to_surface(const raster::Surface *existing,
                                                      std::span<const float> plane,
                                                      const geom::IntRect &rect, MaskCombine kind);

// The plane as a mask (Replace), always a surface: without tiles when nothing is covered.
raster::Surface float_plane_to_mask(std::span<const float> plane, const geom::IntRect &rect);

} // namespace algo
