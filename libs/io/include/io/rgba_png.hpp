#pragma once
// RGBA PNG pictures from straight-alpha float pixels, as the OpenRaster writer stores its layers
// and merged image: every sample clamped to 0..1, scaled by 255 (or 65535 with `sixteen_bit`),
// increased by 0.5 and truncated. No colour profile and no metadata are written.

#include "io/io_error.hpp"

#include "codecs/flat_image.hpp"
#include "compose/rgba_image.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace io {

// `pixels` holds width x height pixels, row by row. An encoder failure is a Codec error.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, IoError>
encode_rgba_png(std::uint32_t width, std::uint32_t height, std::span<const compose::Pixel> pixels,
                bool sixteen_bit);

// A PNG of samples already quantised: RGBA, 8- or 16-bit, row by row.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, IoError>
encode_rgba_samples_png(std::uint32_t width, std::uint32_t height, codecs::FlatSamples samples);

} // namespace io
