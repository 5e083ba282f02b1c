#pragma once
// The one in-memory record every flat codec reads into and writes from: an untiled, interleaved
// pixel buffer (rows from the top, channels in the order of the layout's name, multi-byte
// samples little-endian) with its metadata, load warnings and ICC profile.
//
// Invariant: samples.size() == width x height x channels(layout) x bytes(sample type). Only
// `new_flat_image` fails (on a buffer that breaks it); the conversions never fail.

#include "codecs/codec_error.hpp"
#include "codecs/image_format.hpp"
#include "codecs/image_metadata.hpp"
#include "codecs/load_warning.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace codecs {

struct FlatImage {
  std::vector<std::uint8_t> samples;
  ImageMetadata metadata;
  std::vector<LoadWarning> warnings;
  std::optional<ByteBlock> icc;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  SampleType sample_type = SampleType::U8;
  ChannelLayout layout = ChannelLayout::Rgb;

  std::size_t bytes_per_pixel() const {
    return static_cast<std::size_t>(channel_count(layout)) * bytes_per_sample(sample_type);
  }
};

struct FlatSamples {
  SampleType type = SampleType::U8;
  std::vector<std::uint8_t> bytes;
};

[[nodiscard]] CodecResult<FlatImage> new_flat_image(std::uint32_t width, std::uint32_t height,
                                                    ChannelLayout layout, FlatSamples samples);
[[nodiscard]] CodecResult<FlatImage> flat_image_from_u16(std::uint32_t width, std::uint32_t height,
                                                         ChannelLayout layout,
                                                         std::span<const std::uint16_t> values);
// Binary16 values given as their bit patterns.
[[nodiscard]] CodecResult<FlatImage> flat_image_from_f16(std::uint32_t width, std::uint32_t height,
                                                         ChannelLayout layout,
                                                         std::span<const std::uint16_t> values);
[[nodiscard]] CodecResult<FlatImage> flat_image_from_f32_samples(std::uint32_t width,
                                                                 std::uint32_t height,
                                                                 ChannelLayout layout,
                                                                 std::span<const float> values);
[[nodiscard]] CodecResult<FlatImage> flat_image_from_f32(std::uint32_t width, std::uint32_t height,
                                                         ChannelLayout layout, SampleType type,
                                                         std::span<const float> values);

// U8 / 255, U16 / 65535, F16 exactly, F32 as stored.
std::vector<float> samples_to_f32(const FlatImage &image);
float sample_as_f32(const FlatImage &image, std::size_t index);
// U8 and U16 clamp to [0, 1] and round half away from zero (NaN gives 0); F16 rounds to nearest
// even; F32 copies.
std::vector<std::uint8_t> f32_to_sample_bytes(std::span<const float> values, SampleType type);

float half_to_float(std::uint16_t h);
std::uint16_t float_to_half(float f);

// A new image in the target layout and sample type; the source is only read.
FlatImage convert_flat_image(const FlatImage &image, ChannelLayout layout, SampleType type);

} // namespace codecs
