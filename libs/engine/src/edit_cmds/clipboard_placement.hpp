#pragma once
// Where a paste puts the clipboard's pixels: the whole-pixel offset added to the clipboard's
// bounds, and the shifted copy of a surface. Neither fails.
//
// The offset is (0, 0) in place, and also when the bounds lie wholly inside the canvas and no
// "center" is given; otherwise the bounds' centre moves onto "center" ([x, y], numbers) or, when
// that is missing or malformed, onto the canvas centre, rounded half away from zero and held to
// the int32 range.

#include "engine/clipboard.hpp"

#include "geom/rect.hpp"
#include "raster/surface.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>

namespace engine {

struct PasteOffset {
  std::int32_t dx = 0;
  std::int32_t dy = 0;
};

PasteOffset paste_offset(const ClipboardContent &clipboard, const geom::IntRect &canvas,
                         const nlohmann::json &params, bool in_place);

// The surface moved by (dx, dy); by (0, 0) a copy sharing every tile.
raster::Surface shift_surface(const raster::Surface &surface, std::int32_t dx, std::int32_t dy);

} // namespace engine
