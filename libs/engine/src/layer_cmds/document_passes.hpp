#pragma once
// Small passes that whole-document commands hand to the layer-surface walker or the GIF frame
// decoder: resampling one surface, checking and making a whole-document move, collecting
// decoded frames, and the grey ramp of the "grayscale" colour table. Each refers to values the
// command owns and lives for that command's run; none fails.

#include "geom/rect.hpp"
#include "pixel/pixel_format.hpp"
#include "raster/surface.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace doc {
struct Document;
}

namespace engine {

// Replaces the surface by its resampling; masks always bilinearly.
struct ResampleSurfacePass {
  double x_scale = 1;
  double y_scale = 1;
  std::uint8_t method = 1;
  geom::IntRect region;
  void operator()(raster::Surface &surface, bool mask) const;
};

// Clears `fits` when moving the surface's painted area by (dx, dy) would leave the 32-bit range.
struct MoveBoundsCheckPass {
  bool &fits;
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  void operator()(const raster::Surface &surface, bool mask) const;
};

// Replaces the surface by its painted content moved by (dx, dy).
struct MoveSurfacePass {
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  void operator()(raster::Surface &surface, bool mask) const;
};

// Appends the frame's composite in `format` and its display time.
struct CollectFramePass {
  std::vector<raster::Surface> &frames;
  color::PixelFormat format;
  std::vector<std::uint32_t> &times;
  bool operator()(doc::Document frame, std::uint32_t time_ms) const;
};

std::array<float, 3> gray_ramp(float t) noexcept;

} // namespace engine
