#pragma once
// Applying a ColorTransform to pixels. Buffers are interleaved: one pixel is `stride`
// consecutive samples, its first I (the transform's inputs) the source colour and its first O
// (outputs) the destination colour. Samples after the colour are extra samples (alpha, spots):
// copied across with `copy_extra`, left as they were otherwise. 8-bit codes decode as c/255,
// 16-bit as c/65535 (native 16-bit values here; byte buffers hold them low byte first); float
// samples pass unclamped. Only whole pixels are converted, the smaller count of the two buffers.
//
// Bad values are not errors; strides below the channel counts are caller errors that stop the
// program. The parallel routines run 16,384 pixels or more on the worker pool in chunks of
// 8,192 pixels and return when all are done; nothing is allocated per pixel. A transform is
// only read, so any number of threads may apply it at once.

#include "cms/transform.hpp"
#include "pixel/pixel_format.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace cms {

inline constexpr std::size_t kParallelMinPixels = 16'384;
inline constexpr std::size_t kParallelChunkPixels = 8'192;

// One pixel of floats through the evaluation form: reads I values, writes O.
void transform_pixel(const ColorTransform &t, std::span<const float> source,
                     std::span<float> destination) noexcept;

void transform_u8_parallel(const ColorTransform &t, std::span<const std::uint8_t> source,
                           std::size_t source_stride, std::span<std::uint8_t> destination,
                           std::size_t destination_stride, bool copy_extra);

void transform_f32_parallel(const ColorTransform &t, std::span<const float> source,
                            std::size_t source_stride, std::span<float> destination,
                            std::size_t destination_stride, bool copy_extra);

void transform_f32_in_place(const ColorTransform &t, std::span<float> samples, std::size_t stride);

// One source and one destination byte buffer, typically a tile each.
struct BufferPair {
  std::span<const std::uint8_t> source;
  std::span<std::uint8_t> destination;
};

// Converts every item, the items in parallel, each serially within itself.
void transform_buffers_parallel(const ColorTransform &t, color::SampleFormat sample,
                                std::vector<BufferPair> items, std::size_t source_stride,
                                std::size_t destination_stride, bool copy_extra);

// Serial cores; `extra` samples after the colour are copied. They expect a source stride of at
// least I + extra and a destination stride of at least O + extra.
void transform_u8(const ColorTransform &t, std::span<const std::uint8_t> source,
                  std::size_t source_stride, std::span<std::uint8_t> destination,
                  std::size_t destination_stride, std::size_t extra);
void transform_u16(const ColorTransform &t, std::span<const std::uint16_t> source,
                   std::size_t source_stride, std::span<std::uint16_t> destination,
                   std::size_t destination_stride, std::size_t extra);
void transform_f32(const ColorTransform &t, std::span<const float> source,
                   std::size_t source_stride, std::span<float> destination,
                   std::size_t destination_stride, std::size_t extra);

} // namespace cms
