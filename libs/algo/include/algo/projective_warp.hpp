#pragma once
// Resampling a surface through a projective transform (a 3 x 3 matrix, row-major).
//
// Coordinates are continuous pixel coordinates: pixel (x, y) covers [x, x + 1) x [y, y + 1), its
// centre at (x + 0.5, y + 0.5). The matrix maps a source position to the position it takes in
// the result, so result pixel q shows the source at M^-1 (q's centre). Only the source pixels
// inside `source_region` are carried over: taps outside it read the default pixel, and the
// result covers the transformed region (its pixels elsewhere are the default pixel). Colour is
// interpolated premultiplied by alpha in formats with alpha; bicubic is Keys' cubic (a = -0.5).
//
// Fails with TooLarge when the transformed region leaves the int32 plane, is more than 2^31
// pixels, or the transform folds the region through infinity, and with OutOfMemory when its
// tiles cannot be had. Tiles are written side by side on the pool; the source is only read.

#include "raster/surface.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

namespace algo {

enum class WarpInterpolation : std::uint8_t { Nearest = 0, Bilinear = 1, Bicubic = 2 };

using Matrix3 = std::array<double, 9>;

// The inverse, or none for a singular matrix.
std::optional<Matrix3> invert_matrix(const Matrix3 &m) noexcept;
Matrix3 multiply_matrices(const Matrix3 &a, const Matrix3 &b) noexcept;

// The general form: result pixels of `bounds` show the source at to_source(centre), or the
// default pixel where it gives none. The same taps, premultiplication and failures.
using PositionMap = std::function<std::optional<std::array<double, 2>>(double x, double y)>;
[[nodiscard]] std::expected<raster::Surface, raster::SurfaceAllocError>
warp_surface_mapped(const raster::Surface &source, const geom::IntRect &source_region,
                    const geom::IntRect &bounds, const PositionMap &to_source,
                    WarpInterpolation interpolation);

[[nodiscard]] std::expected<raster::Surface, raster::SurfaceAllocError>
warp_surface_projective(const raster::Surface &source, const geom::IntRect &source_region,
                        const Matrix3 &matrix, WarpInterpolation interpolation);

} // namespace algo
