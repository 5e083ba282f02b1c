#pragma once
// One frame of an animated GIF from display RGBA floats (four per pixel, rows of `width`
// pixels): alpha below 0.5 is transparent, colours are rounded to 8 bits and reduced to one
// palette of at most 256 entries. The delay is in hundredths of a second, 1 to 65,535.

#include "engine/engine_error.hpp"

#include "codecs/web_export.hpp"

#include <cstdint>
#include <span>

namespace engine {

[[nodiscard]] EngineResult<codecs::IndexedGifFrame>
gif_frame_from_rgba(std::span<const float> rgba, std::uint32_t width, std::uint32_t delay_cs);

} // namespace engine
