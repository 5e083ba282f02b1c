#pragma once
// Fill layers outside the RGB gradient evaluation: solid and gradient fills rendered into CMYK
// surfaces, and the render rectangle of a layer narrowed by its masks (also the frame of aligned
// gradient fills). Neither fails; a pattern fill gives no surface.

#include "doc/fill.hpp"
#include "doc/layer.hpp"
#include "geom/rect.hpp"
#include "pixel/pixel_format.hpp"
#include "raster/surface.hpp"

#include <optional>

namespace compose {

// A new CMYK-with-alpha surface of `sample` holding the fill over `rect` (`frame` places a
// gradient); none for a pattern fill.
[[nodiscard]] std::optional<raster::Surface> render_fill_surface(const doc::Fill &fill,
                                                                 const geom::IntRect &rect,
                                                                 const geom::IntRect &frame,
                                                                 color::SampleFormat sample);

// `rect` narrowed to the painted bounds of a hide-outside layer mask and to the bounds of an
// enabled, non-inverted vector mask; unchanged for gradient fills that are not aligned, and
// wherever the narrowing would leave nothing.
[[nodiscard]] geom::IntRect mask_clip_rect(const doc::Layer &layer, const geom::IntRect &rect);

} // namespace compose
