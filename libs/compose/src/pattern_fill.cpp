#include "compose/pattern_fill.hpp"

#include "compose/render_context.hpp"

#include "base/parallel.hpp"

#include <cmath>
#include <numbers>

namespace compose {

std::optional<Tile> pattern_source(const doc::Pattern &pattern) {
  if (pattern.width == 0 || pattern.height == 0 ||
      std::uint64_t{pattern.width} * pattern.height > kMaxPatternPixels)
    return std::nullopt;
  std::vector<std::array<float, 4>> pixels = pattern_display_pixels(pattern, color::ColorMode::Rgb);
  if (pixels.empty())
    return std::nullopt;
  for (auto &p : pixels)
    for (std::size_t c = 0; c < 3; ++c)
      p[c] *= p[3];
  return Tile{std::move(pixels), pattern.width, pattern.height};
}

Placement pattern_transform(const geom::IntRect &rect, bool link, std::pair<float, float> phase,
                            float scale, float angle) noexcept {
  Placement p;
  p.origin_x = phase.first;
  p.origin_y = phase.second;
  if (link && !rect.empty()) {
    p.origin_x += rect.x0;
    p.origin_y += rect.y0;
  }
  const double a = double{angle} * std::numbers::pi / 180;
  p.cos = std::cos(a);
  p.sin = std::sin(a);
  p.inverse_scale = inverse_pattern_scale(scale);
  return p;
}

std::vector<float> pattern_fill(const Tile &tile, const Placement &placement,
                                const geom::IntRect &rect) {
  if (rect.empty())
    return {};
  const auto w = static_cast<std::size_t>(rect.width());
  std::vector<float> out(w * static_cast<std::size_t>(rect.height()) * 4, 0.0f);
  // No cancel check, so every band runs: the result is always true.
  (void)base::parallel_bands(rect.y0, rect.y1, 16, [&](std::int64_t y0, std::int64_t y1) {
    for (std::int64_t y = y0; y < y1; ++y) {
      float *row = out.data() + static_cast<std::size_t>(y - rect.y0) * w * 4;
      for (std::size_t i = 0; i < w; ++i) {
        const auto [u, v] =
            placement.tile_point(static_cast<double>(rect.x0 + static_cast<std::int64_t>(i)) + 0.5,
                                 static_cast<double>(y) + 0.5);
        const auto px = pattern_sample(tile, u, v);
        std::copy(px.begin(), px.end(), row + 4 * i);
      }
    }
  });
  return out;
}

} // namespace compose
