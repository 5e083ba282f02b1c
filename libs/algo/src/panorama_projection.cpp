/*
 * Bends flat images onto a cylinder or sphere around the viewer and back. to_panorama and
 * from_panorama are inverses of each other and share the placement: focal length, centre and
 * shift. warp_surface_panorama uses the forward map to find the output bounds and hands the
 * inverse to the warp, while project_luma resamples a luma plane and its weights through the
 * inverse alone, in a frame of unchanged size.
 */
#include "algo/panorama_projection.hpp"

#include "outline_bounds.hpp"

#include "base/parallel.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace algo {
namespace {

// Bilinear sample with pixel centres at half coordinates: x = 2.5 reads column 2 alone, x = 3
// mixes columns 2 and 3 equally. Taps past the border repeat the edge pixel, so the image must not
// be empty.
float luma_tap(const LumaImage &image, const std::vector<float> &plane, double x, double y) {
  const double fx = x - 0.5, fy = y - 0.5;
  const auto ix = std::int64_t(std::floor(fx)), iy = std::int64_t(std::floor(fy));
  const double tx = fx - double(ix), ty = fy - double(iy);
  const auto at = [&](std::int64_t px, std::int64_t py) {
    px = std::clamp<std::int64_t>(px, 0, std::int64_t(image.width) - 1);
    py = std::clamp<std::int64_t>(py, 0, std::int64_t(image.height) - 1);
    return double(plane[std::size_t(py) * image.width + std::size_t(px)]);
  };
  return float((at(ix, iy) * (1 - tx) + at(ix + 1, iy) * tx) * (1 - ty) +
               (at(ix, iy + 1) * (1 - tx) + at(ix + 1, iy + 1) * tx) * ty);
}

} // namespace

// The centre moves only by the shift (tx, ty). With a focal length of 1000, a point 1000 to the
// right of it has theta = pi / 4 and lands 785.4 to the right, before the shift.
std::array<double, 2> to_panorama(const PanoramaPlacement &p, double x, double y) noexcept {
  const double dx = x - p.cx, dy = y - p.cy;
  const double theta = std::atan2(dx, p.focal);
  const double radius = std::hypot(dx, p.focal);
  const double h = p.kind == PanoramaKind::Cylindrical ? dy / radius : std::atan2(dy, radius);
  return {p.focal * theta + p.cx + p.tx, p.focal * h + p.cy + p.ty};
}

std::optional<std::array<double, 2>> from_panorama(const PanoramaPlacement &p, double u,
                                                   double v) noexcept {
  const double theta = (u - p.tx - p.cx) / p.focal;
  const double h = (v - p.ty - p.cy) / p.focal;
  // The tangent has no finite value at pi / 2. Written as a negated comparison, the test also
  // turns away NaN.
  if (!(std::fabs(theta) < std::numbers::pi / 2 - 1e-6))
    return std::nullopt;
  if (p.kind == PanoramaKind::Spherical && !(std::fabs(h) < std::numbers::pi / 2 - 1e-6))
    return std::nullopt;
  const double dx = p.focal * std::tan(theta);
  const double radius = p.focal / std::cos(theta);
  const double dy = p.kind == PanoramaKind::Cylindrical ? h * radius : std::tan(h) * radius;
  return std::array<double, 2>{dx + p.cx, dy + p.cy};
}

std::expected<raster::Surface, raster::SurfaceAllocError>
warp_surface_panorama(const raster::Surface &source, const geom::IntRect &region,
                      const PanoramaPlacement &placement, WarpInterpolation interpolation) {
  // NaN fails the first comparison, so it is refused along with zero, negative and infinite focal
  // lengths.
  if (!(placement.focal > 0) || !std::isfinite(placement.focal))
    return std::unexpected(raster::SurfaceAllocError::too_large());
  const auto bounds = detail::outline_bounds(
      region, [&](double x, double y) { return to_panorama(placement, x, y); });
  if (!bounds)
    return std::unexpected(raster::SurfaceAllocError::too_large());
  return warp_surface_mapped(
      source, region, *bounds, [&](double u, double v) { return from_panorama(placement, u, v); },
      interpolation);
}

LumaImage project_luma(const LumaImage &image, PanoramaKind kind, double focal) {
  LumaImage out;
  out.width = image.width, out.height = image.height;
  out.luma.assign(std::size_t(image.width) * image.height, 0.0f);
  out.weight.assign(out.luma.size(), 0.0f);
  // Centred on the image and without shift, so the middle of the frame stays in place.
  const PanoramaPlacement p{kind, focal, image.width / 2.0, image.height / 2.0, 0, 0};
  (void)base::parallel_bands(0, image.height, 8, [&](std::int64_t r0, std::int64_t r1) {
    // A band writes only its own rows, so the bands share no output pixel.
    for (auto y = std::uint32_t(r0); y < std::uint32_t(r1); ++y)
      for (std::uint32_t x = 0; x < image.width; ++x) {
        // The halves address pixel centres. Where no source lies inside the image, luma and weight
        // keep their initial 0.
        const auto s = from_panorama(p, x + 0.5, y + 0.5);
        if (!s || (*s)[0] < 0 || (*s)[1] < 0 || (*s)[0] > image.width || (*s)[1] > image.height)
          continue;
        const std::size_t i = std::size_t(y) * image.width + x;
        // Luma is stored even where the weight comes out as 0, so it has meaning only together
        // with the weight.
        out.luma[i] = luma_tap(image, image.luma, (*s)[0], (*s)[1]);
        // Every tap must count, so that edges of the image never read as detail.
        out.weight[i] = luma_tap(image, image.weight, (*s)[0], (*s)[1]) >= 0.999f ? 1.0f : 0.0f;
      }
  });
  return out;
}

} // namespace algo
