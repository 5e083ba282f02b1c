#pragma once
// Between the interleaved little-endian pixel bytes of surfaces and the planar big-endian
// channel planes of PSD files: each plane one channel's samples, row after row. Channels stored
// inverted (CMYK inks) are complemented on the way; 16-bit Lab a and b move between the
// document's neutral 32896 and the file's 32768.

#include "pixel/pixel_format.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace io {

using Plane = std::vector<std::uint8_t>;

// Interleaved bytes of pixel_count pixels, one channel per plane. An absent plane, or the part
// of a plane past its end, gives that channel's default sample (little-endian, never inverted);
// samples read from a plane are complemented where `invert` is set. `defaults` and `invert` hold
// one entry per plane.
std::vector<std::uint8_t>
planes_to_surface_parallel(std::span<const std::optional<std::span<const std::uint8_t>>> planes,
                           std::span<const std::vector<std::uint8_t>> defaults,
                           std::size_t pixel_count, color::SampleFormat sample,
                           std::span<const bool> invert);
// The default sample of an opaque alpha channel, and of a channel that reads zero.
std::vector<std::uint8_t> opaque_sample(color::SampleFormat sample);
std::vector<std::uint8_t> zero_sample(color::SampleFormat sample);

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
