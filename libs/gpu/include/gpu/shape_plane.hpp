#pragma once
// Planes: one 32-bit float per pixel of an integer rectangle, row by row, the form in which the
// effect maps hold a layer's shape and its CPU fields. The shape is computed exactly as the CPU
// layer-effects renderer takes it, in bands of rows on the worker pool; the caller owns the
// planes it is given.

#include "doc/document.hpp"
#include "doc/layer.hpp"
#include "geom/rect.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace gpu::fx {

using Plane = std::vector<float>;

inline constexpr std::int32_t kShapeBandRows = 128;

// The full-width bands of at most `rows` rows that cover `rect`, top to bottom.
[[nodiscard]] std::vector<geom::IntRect> row_bands(const geom::IntRect &rect, std::int32_t rows);

// The layer's effect shape over `rect`; empty for an empty rectangle. Blocks until every band
// is done.
[[nodiscard]] Plane shape_plane(const doc::Layer &layer, const doc::Document &document,
                                const geom::IntRect &rect);

// The values of `sub` from a plane over `source_rect`. Callers clip `sub` to the source first;
// pixels of `sub` outside it read 0 rather than beyond the plane.
[[nodiscard]] Plane crop_plane(std::span<const float> source, const geom::IntRect &source_rect,
                               const geom::IntRect &sub);

} // namespace gpu::fx
