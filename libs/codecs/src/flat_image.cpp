#include "codecs/flat_image.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <limits>

namespace codecs {
namespace {

bool mul_overflows(std::uint64_t a, std::uint64_t b, std::uint64_t &out) {
  return __builtin_mul_overflow(a, b, &out);
}

template <class T>
CodecResult<FlatImage> from_values(std::uint32_t w, std::uint32_t h, ChannelLayout layout,
                                   SampleType type, std::span<const T> values) {
  FlatSamples s{type, std::vector<std::uint8_t>(values.size() * sizeof(T))};
  for (std::size_t i = 0; i < values.size(); ++i) {
    const T v = values[i];
    std::memcpy(s.bytes.data() + i * sizeof(T), &v, sizeof(T)); // little-endian host
  }
  return new_flat_image(w, h, layout, std::move(s));
}

} // namespace

CodecResult<FlatImage> new_flat_image(std::uint32_t width, std::uint32_t height,
                                      ChannelLayout layout, FlatSamples samples) {
  std::uint64_t expected = 0;
  if (mul_overflows(width, height, expected) ||
      mul_overflows(expected, static_cast<std::uint64_t>(channel_count(layout)), expected) ||
      mul_overflows(expected, static_cast<std::uint64_t>(bytes_per_sample(samples.type)), expected))
    return fail(CodecError::invalid("image size overflows usize"));
  if (samples.bytes.size() != expected)
    return fail(CodecError::invalid(
        fmt::format("buffer has {} bytes, expected {} for {}x{} {} {}", samples.bytes.size(),
                    expected, width, height, layout_name(layout), sample_type_name(samples.type))));
  FlatImage image;
  image.samples = std::move(samples.bytes);
  image.width = width;
  image.height = height;
  image.layout = layout;
  image.sample_type = samples.type;
  return image;
}

CodecResult<FlatImage> flat_image_from_u16(std::uint32_t w, std::uint32_t h, ChannelLayout l,
                                           std::span<const std::uint16_t> v) {
  return from_values(w, h, l, SampleType::U16, v);
}
CodecResult<FlatImage> flat_image_from_f16(std::uint32_t w, std::uint32_t h, ChannelLayout l,
                                           std::span<const std::uint16_t> v) {
  return from_values(w, h, l, SampleType::F16, v);
}
CodecResult<FlatImage> flat_image_from_f32_samples(std::uint32_t w, std::uint32_t h,
                                                   ChannelLayout l, std::span<const float> v) {
  return from_values(w, h, l, SampleType::F32, v);
}
CodecResult<FlatImage> flat_image_from_f32(std::uint32_t w, std::uint32_t h, ChannelLayout l,
                                           SampleType type, std::span<const float> v) {
  return new_flat_image(w, h, l, FlatSamples{type, f32_to_sample_bytes(v, type)});
}

float half_to_float(std::uint16_t h) {
  const std::uint32_t sign = (h & 0x8000u) << 16;
  const std::uint32_t exp = (h >> 10) & 0x1F;
  std::uint32_t mant = h & 0x3FF;
  std::uint32_t bits = 0;
  if (exp == 0) {
    if (mant == 0) {
      bits = sign;
    } else { // subnormal: normalise
      int e = -1;
      do {
        ++e;
        mant <<= 1;
      } while ((mant & 0x400) == 0);
      bits = sign | ((127 - 15 - e) << 23) | ((mant & 0x3FF) << 13);
    }
  } else if (exp == 31) {
    bits = sign | 0x7F800000u | (mant << 13);
  } else {
    bits = sign | ((exp + 127 - 15) << 23) | (mant << 13);
  }
  return std::bit_cast<float>(bits);
}

std::uint16_t float_to_half(float f) {
  const std::uint32_t x = std::bit_cast<std::uint32_t>(f);
  const std::uint16_t sign = static_cast<std::uint16_t>((x >> 16) & 0x8000);
  const std::uint32_t abs = x & 0x7FFFFFFF;
  if (abs >= 0x7F800000) // inf or NaN
    return static_cast<std::uint16_t>(sign | 0x7C00 | (abs > 0x7F800000 ? 0x200 : 0));
  if (abs >= 0x477FF000) // rounds to beyond the largest half
    return static_cast<std::uint16_t>(sign | 0x7C00);
  if (abs < 0x38800000) { // subnormal half or zero
    if (abs < 0x33000000)
      return sign;
    const std::uint32_t e = abs >> 23;
    const std::uint32_t m = (abs & 0x7FFFFF) | 0x800000;
    const int shift = static_cast<int>(126 - e); // 14..24 bits to drop past the 10 kept
    const std::uint32_t kept = m >> (shift);
    const std::uint32_t rest = m & ((1u << shift) - 1);
    const std::uint32_t half = 1u << (shift - 1);
    std::uint32_t r = kept;
    if (rest > half || (rest == half && (kept & 1)))
      ++r;
    return static_cast<std::uint16_t>(sign | r);
  }
  std::uint32_t r = abs - 0x38000000; // rebias exponent
  const std::uint32_t rest = r & 0x1FFF;
  r >>= 13;
  if (rest > 0x1000 || (rest == 0x1000 && (r & 1)))
    ++r;
  return static_cast<std::uint16_t>(sign | r);
}

float sample_as_f32(const FlatImage &image, std::size_t i) {
  const std::uint8_t *p = image.samples.data();
  switch (image.sample_type) {
  case SampleType::U8:
    return p[i] / 255.0f;
  case SampleType::U16:
    return static_cast<float>(p[2 * i] | (p[2 * i + 1] << 8)) / 65535.0f;
  case SampleType::F16:
    return half_to_float(static_cast<std::uint16_t>(p[2 * i] | (p[2 * i + 1] << 8)));
  case SampleType::F32: {
    float f;
    std::memcpy(&f, p + 4 * i, 4);
    return f;
  }
  }
  return 0;
}

std::vector<float> samples_to_f32(const FlatImage &image) {
  const std::size_t n = image.samples.size() / bytes_per_sample(image.sample_type);
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i)
    out[i] = sample_as_f32(image, i);
  return out;
}

std::vector<std::uint8_t> f32_to_sample_bytes(std::span<const float> values, SampleType type) {
  std::vector<std::uint8_t> out(values.size() * bytes_per_sample(type));
  auto quantise = [](float v, float max) -> std::uint32_t {
    if (std::isnan(v))
      return 0;
    const float c = std::clamp(v, 0.0f, 1.0f);
    return static_cast<std::uint32_t>(std::round(c * max));
  };
  for (std::size_t i = 0; i < values.size(); ++i) {
    const float v = values[i];
    switch (type) {
    case SampleType::U8:
      out[i] = static_cast<std::uint8_t>(quantise(v, 255.0f));
      break;
    case SampleType::U16: {
      const auto q = quantise(v, 65535.0f);
      out[2 * i] = static_cast<std::uint8_t>(q);
      out[2 * i + 1] = static_cast<std::uint8_t>(q >> 8);
      break;
    }
    case SampleType::F16: {
      const auto h = float_to_half(v);
      out[2 * i] = static_cast<std::uint8_t>(h);
      out[2 * i + 1] = static_cast<std::uint8_t>(h >> 8);
      break;
    }
    case SampleType::F32:
      std::memcpy(out.data() + 4 * i, &v, 4);
      break;
    }
  }
  return out;
}

} // namespace codecs
