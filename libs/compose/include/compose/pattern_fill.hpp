#pragma once
// Patterns filling regions: a document pattern prepared as a repeating premultiplied tile, placed
// by phase, link, scale and angle, and sampled over a rectangle. Serves pattern fill layers, the
// paint bucket, the fill command and the pattern stamp. Nothing fails: an empty or oversized
// pattern gives no tile.

#include "compose/pattern_sample.hpp"
#include "doc/pattern.hpp"
#include "geom/rect.hpp"

#include <optional>
#include <utility>
#include <vector>

namespace compose {

// None for a pattern with no pixels or more than 64 Mi pixels.
[[nodiscard]] std::optional<Tile> pattern_source(const doc::Pattern &pattern);

// Origin at the phase (moved by the rect's corner when linked and the rect is not empty).
[[nodiscard]] Placement pattern_transform(const geom::IntRect &rect, bool link,
                                          std::pair<float, float> phase, float scale,
                                          float angle) noexcept;

// Straight-alpha RGBA over `rect`, four floats per pixel row by row.
[[nodiscard]] std::vector<float> pattern_fill(const Tile &tile, const Placement &placement,
                                              const geom::IntRect &rect);

} // namespace compose
