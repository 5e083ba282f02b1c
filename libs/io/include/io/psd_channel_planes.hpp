#pragma once
// Between the interleaved little-endian pixel bytes of surfaces and the planar big-endian
// channel planes of PSD files: each plane one channel's samples, row after row. Channels stored
// inverted (CMYK inks) are complemented on the way; 16-bit Lab a and b move between the
// document's neutral 32896 and the file's 32768.

#include "pixel/pixel_format.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace io {

using Plane = std::vector<std::uint8_t>;

// One plane per channel (none for 0 channels), pixel_count = bytes / (channels x sample bytes)
// samples each; a trailing partial pixel is ignored. `invert` holds a flag per channel.
std::vector<Plane> surface_to_planes_parallel(std::span<const std::uint8_t> bytes,
                                              std::size_t channels, color::SampleFormat sample,
                                              std::span<const bool> invert);

// One component value (nominally 0..1) appended as a big-endian PSD sample: 8 and 16 bits
// clamped and rounded, 32-bit floats as they are.
void push_psd_sample(float value, color::SampleFormat sample, std::vector<std::uint8_t> &out);
// The same sample written at `out` (sample-bytes long).
void store_psd_sample(float value, color::SampleFormat sample, std::uint8_t *out);

// Samples 1 and 2 of every whole pixel of 16-bit interleaved bytes scaled by 257/256 (to the
// document) or 256/257 (to the file), halves away from zero, clamped to 0..65535.
void rescale_lab_ab_u16(std::span<std::uint8_t> bytes, std::size_t channels, bool to_internal);

} // namespace io
