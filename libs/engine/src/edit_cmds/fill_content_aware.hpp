#pragma once
// The content-aware contents of Fill: the selected part of a pixel layer synthesised from the
// pixels around it. The synthesis reads a window of the layer around the selection (its
// sampling window, shared with the content-aware fill job), fills the selected pixels (every
// pixel whose selection value is above 0) from the unselected ones, and hands the window back
// as display RGBA for the blend, which still paints through the selection only.

#include "edit_cmds/fill_blend.hpp"

#include "engine/engine_error.hpp"

#include "geom/rect.hpp"

#include <cstdint>

namespace raster {
struct Surface;
}

namespace engine::edit_cmds {

// The window a content-aware fill samples from around `area` (already cut to `bounds`): a
// square about four times the geometric mean of the area's sides (sides of 50 or less count
// as 50), at least as large as the area, centred on it and moved inside the bounds; a side
// that would not fit spans the bounds. Empty for an empty area.
geom::IntRect content_aware_sampling_rect(const geom::IntRect &area, const geom::IntRect &bounds);

// The layer's pixels over the sampling window with the selected ones synthesised, or the
// refusal: "the selection is outside the canvas", "the selection is too large for Content-Aware
// fill", "Content-Aware fill needs pixels outside the area to fill to sample from", or the
// checked-allocation message for "Content-Aware fill". Colour adaptation lets darker or
// brighter texture match.
[[nodiscard]] EngineResult<PixelSource>
content_aware_fill_region(const raster::Surface &layer, const raster::Surface &selection,
                          const geom::IntRect &canvas, bool colour_adaptation, std::uint64_t seed);

} // namespace engine::edit_cmds
