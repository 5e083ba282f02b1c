#pragma once
// A pattern as the effect paints sample it: premultiplied RGBA floats, immutable once built and
// shared between the render context's cache and its users, sampled bilinearly with wrap-around.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace compose {

struct Tile {
  std::vector<std::array<float, 4>> pixels; // premultiplied RGBA, row by row
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Where a pattern tile lies over the document: the origin (document pixels), the cosine and sine
// of its angle and the inverse scale (tile pixels per document pixel).
struct Placement {
  double origin_x = 0, origin_y = 0;
  double cos = 1, sin = 0;
  double inverse_scale = 1;

  // Tile coordinates of the document point (x, y).
  [[nodiscard]] std::array<double, 2> tile_point(double x, double y) const noexcept {
    const double dx = x - origin_x, dy = y - origin_y;
    return {(cos * dx - sin * dy) * inverse_scale, (sin * dx + cos * dy) * inverse_scale};
  }
};

// 1 / scale for a finite scale above 0.001, else 1.
[[nodiscard]] double inverse_pattern_scale(float scale) noexcept;

// A pattern at `phase`, moved to `origin` when linked to the layer, without rotation.
[[nodiscard]] Placement anchored_placement(std::pair<float, float> phase, bool link,
                                           std::pair<double, double> origin, float scale) noexcept;

// Straight-alpha RGBA of the tile at (x, y) tile pixels, interpolated between the four texels
// around (x - 0.5, y - 0.5) and wrapping in both directions; all zero where the alpha is not
// above 0. An empty tile gives all zero.
[[nodiscard]] std::array<float, 4> pattern_sample(const Tile &tile, double x, double y) noexcept;

} // namespace compose
