#pragma once
// The picture the segmentation reads: a layer's own pixel surface or a composited image that
// the command prepared. Both reads answer RGB composited over mid grey (c * a + 0.5 * (1 - a),
// colour and alpha clamped to 0..1), never fail, and may be called from several pool workers
// at once; the source is only read.

#include "algo/surface_copies.hpp"

#include "geom/rect.hpp"
#include "raster/surface.hpp"

#include <cstdint>
#include <span>

namespace algo {

class SegmentSource {
public:
  virtual ~SegmentSource() = default;
  // Exactly the rectangle, one pixel per document pixel, row-major.
  [[nodiscard]] virtual RgbImage read_full(const geom::IntRect &rect) const = 0;
  // ceil(w / f) x ceil(h / f) block means (edge blocks cut at the rectangle); f <= 1 is the
  // full read. Read and reduced in parallel bands of ceil(64 / f) output rows.
  [[nodiscard]] RgbImage read_reduced(const geom::IntRect &rect, std::int64_t factor) const;
};

// Over a pixel surface (its display RGBA).
class SurfaceSegmentSource final : public SegmentSource {
public:
  explicit SurfaceSegmentSource(const raster::Surface &surface) : surface_(surface) {}
  [[nodiscard]] RgbImage read_full(const geom::IntRect &rect) const override;

private:
  const raster::Surface &surface_;
};

// Over straight-alpha display RGBA floats covering `bounds`; outside it reads transparent.
class RgbaSegmentSource final : public SegmentSource {
public:
  RgbaSegmentSource(std::span<const float> rgba, const geom::IntRect &bounds)
      : rgba_(rgba), bounds_(bounds) {}
  [[nodiscard]] RgbImage read_full(const geom::IntRect &rect) const override;

private:
  std::span<const float> rgba_;
  geom::IntRect bounds_;
};

// Block means by an integer factor; f < 2 copies.
[[nodiscard]] RgbImage box_reduce(const RgbImage &image, std::int64_t factor);

} // namespace algo
