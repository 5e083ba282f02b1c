/*
 * Converts between interleaved little-endian surface bytes and separate big-endian PSD planes, for
 * samples of 1, 2 or 4 bytes. Both directions cut the pixels into bands that run in parallel, and
 * a band writes just its own bytes of the shared output, so no lock is needed. Each sample passes
 * through a 32-bit value between the two byte orders, which is where inversion happens. The
 * remaining functions encode single samples and rescale Lab a and b codes in place.
 */
#include "io/psd_channel_planes.hpp"

#include "base/parallel.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace io {
namespace {

constexpr std::int64_t kPixelGrain = 1 << 16;

// Goes from the highest byte down, so {0x34, 0x12} gives 0x1234. Bits above the sample width stay
// zero, which the subtraction in inverted needs.
std::uint32_t read_le(const std::uint8_t *at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t b = width; b-- > 0;)
    value = (value << 8) | at[b];
  return value;
}

void write_be(std::uint8_t *at, std::uint32_t value, std::size_t width) {
  for (std::size_t b = 0; b < width; ++b)
    at[b] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - b)));
}

// The value holds the sample in its low bits: an 8-bit 16 becomes 239. A 32-bit value is the bit
// pattern of a float, so 0.25 becomes 0.75; nothing is clamped there, and 1.5 becomes -0.5.
std::uint32_t inverted(std::uint32_t value, color::SampleFormat sample) {
  switch (sample) {
  case color::SampleFormat::U8:
    return 255 - value;
  case color::SampleFormat::U16:
    return 65535 - value;
  case color::SampleFormat::F32:
    break;
  }
  return std::bit_cast<std::uint32_t>(1.0F - std::bit_cast<float>(value));
}

std::uint32_t read_be(const std::uint8_t *at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t b = 0; b < width; ++b)
    value = (value << 8) | at[b];
  return value;
}

void write_le(std::uint8_t *at, std::uint32_t value, std::size_t width) {
  for (std::size_t b = 0; b < width; ++b)
    at[b] = static_cast<std::uint8_t>(value >> (8 * b));
}

// One channel of a band of pixels; the sample width is a constant so the loop is unrolled.
template <std::size_t Width>
void interleave_channel(std::span<const std::uint8_t> plane, const std::uint8_t *fallback,
                        bool invert, color::SampleFormat sample, std::size_t channels,
                        std::size_t first, std::size_t last, std::uint8_t *at) {
  const std::size_t stride = channels * Width;
  // A plane may be shorter than the image. One of 100 samples stops the band 0..65536 at 100, and
  // a band that starts beyond the data gets read_end equal to first, so it reads nothing.
  const std::size_t read_end = std::clamp(plane.size() / Width, first, last);
  for (std::size_t p = first; p < read_end; ++p, at += stride) {
    std::uint32_t value = read_be(plane.data() + p * Width, Width);
    if (invert)
      value = inverted(value, sample);
    write_le(at, value, Width);
  }
  // The fallback is copied as it is, neither inverted nor byte-swapped, so it must already be one
  // little-endian surface sample of Width bytes.
  for (std::size_t p = read_end; p < last; ++p, at += stride)
    std::memcpy(at, fallback, Width);
}

} // namespace

// A plane that is absent counts as an empty one and is filled wholly from its default. defaults
// and invert need an entry for each plane, as they are indexed by channel without a check.
std::vector<std::uint8_t>
planes_to_surface_parallel(std::span<const std::optional<std::span<const std::uint8_t>>> planes,
                           std::span<const std::vector<std::uint8_t>> defaults,
                           std::size_t pixel_count, color::SampleFormat sample,
                           std::span<const bool> invert) {
  const std::size_t width = color::sample_bytes(sample);
  const std::size_t channels = planes.size();
  std::vector<std::uint8_t> out(pixel_count * channels * width);
  if (out.empty())
    return out;
  // The width is chosen once per call, so the pixel loops work with a constant and need no test
  // per sample.
  const auto kernel = width == 1   ? &interleave_channel<1>
                      : width == 2 ? &interleave_channel<2>
                                   : &interleave_channel<4>;
  (void)base::parallel_bands(0, static_cast<std::int64_t>(pixel_count), kPixelGrain,
                             [&](std::int64_t begin, std::int64_t end) {
                               const auto first = static_cast<std::size_t>(begin);
                               const auto last = static_cast<std::size_t>(end);
                               // Channel c starts at its own sample within pixel first. With 4
                               // channels of 2 bytes, channel 1 of a band starting at pixel 65536
                               // begins at byte (65536 * 4 + 1) * 2 = 524290.
                               for (std::size_t c = 0; c < channels; ++c)
                                 kernel(planes[c].value_or(std::span<const std::uint8_t>{}),
                                        defaults[c].data(), invert[c], sample, channels, first,
                                        last, out.data() + (first * channels + c) * width);
                             });
  return out;
}

std::vector<std::uint8_t> opaque_sample(color::SampleFormat sample) {
  switch (sample) {
  case color::SampleFormat::U8:
    return {0xFF};
  case color::SampleFormat::U16:
    return {0xFF, 0xFF};
  case color::SampleFormat::F32:
    break;
  }
  // The float 1.0 is 0x3F800000, lowest byte first, as surfaces store it.
  return {0x00, 0x00, 0x80, 0x3F};
}

std::vector<std::uint8_t> zero_sample(color::SampleFormat sample) {
  return std::vector<std::uint8_t>(color::sample_bytes(sample), 0);
}

// One band of pixels split into the planes, for one sample width known at compile time.
template <std::size_t Width>
void split_band(std::span<const std::uint8_t> bytes, std::size_t channels,
                color::SampleFormat sample, std::span<const bool> invert,
                std::vector<Plane> &planes, std::size_t begin, std::size_t end) {
  // Takes one channel at a time: the output runs on without gaps while the input jumps a whole
  // pixel per step.
  for (std::size_t c = 0; c < channels; ++c) {
    std::uint8_t *out = planes[c].data() + begin * Width;
    const std::uint8_t *in = bytes.data() + (begin * channels + c) * Width;
    const std::size_t stride = channels * Width;
    for (std::size_t p = begin; p < end; ++p, in += stride, out += Width) {
      std::uint32_t v = read_le(in, Width);
      if (invert[c])
        v = inverted(v, sample);
      write_be(out, v, Width);
    }
  }
}

// Returns the planes in channel order. The division drops trailing bytes that do not fill a whole
// pixel, and zero channels must return before it.
std::vector<Plane> surface_to_planes_parallel(std::span<const std::uint8_t> bytes,
                                              std::size_t channels, color::SampleFormat sample,
                                              std::span<const bool> invert) {
  if (channels == 0)
    return {};
  const std::size_t width = color::sample_bytes(sample);
  const std::size_t pixels = bytes.size() / (channels * width);
  // All planes get their final size before the bands start, because the bands write through raw
  // pointers into them.
  std::vector<Plane> planes(channels, Plane(pixels * width));
  (void)base::parallel_bands(0, static_cast<std::int64_t>(pixels), kPixelGrain,
                             [&](std::int64_t begin, std::int64_t end) {
                               const auto b = static_cast<std::size_t>(begin);
                               const auto e = static_cast<std::size_t>(end);
                               if (width == 1)
                                 split_band<1>(bytes, channels, sample, invert, planes, b, e);
                               else if (width == 2)
                                 split_band<2>(bytes, channels, sample, invert, planes, b, e);
                               else
                                 split_band<4>(bytes, channels, sample, invert, planes, b, e);
                             });
  return planes;
}

// Integer samples are clamped and rounded by adding a half, so 0.5 becomes 128 in 8 bits. NaN
// passes through std::clamp and has no defined integer cast, so it is stored as 0. Float samples
// keep the value unclamped, NaN included. The caller provides room for one sample at out.
void store_psd_sample(float value, color::SampleFormat sample, std::uint8_t *out) {
  const float clamped = std::clamp(value, 0.0F, 1.0F);
  switch (sample) {
  case color::SampleFormat::U8:
    out[0] = static_cast<std::uint8_t>(std::isnan(value) ? 0.0F : clamped * 255.0F + 0.5F);
    return;
  case color::SampleFormat::U16:
    write_be(out, static_cast<std::uint16_t>(std::isnan(value) ? 0.0F : clamped * 65535.0F + 0.5F),
             2);
    return;
  case color::SampleFormat::F32:
    write_be(out, std::bit_cast<std::uint32_t>(value), 4);
    return;
  }
}

void push_psd_sample(float value, color::SampleFormat sample, std::vector<std::uint8_t> &out) {
  // The old size is kept as an index, since resize may move the storage and leave an earlier
  // pointer dangling.
  const std::size_t at = out.size();
  out.resize(at + color::sample_bytes(sample));
  store_psd_sample(value, sample, &out[at]);
}

// Works on samples 1 and 2 of each pixel in little-endian order, so it belongs on the surface side
// of the plane conversion. 32896 becomes 32768 on the way out and 32896 again on the way in;
// inward, 65535 would grow to 65791 and is clamped back to 65535.
void rescale_lab_ab_u16(std::span<std::uint8_t> bytes, std::size_t channels, bool to_internal) {
  if (channels < 3)
    return;
  const double factor = to_internal ? 257.0 / 256.0 : 256.0 / 257.0;
  const std::size_t pixel = channels * 2;
  for (std::size_t start = 0; start + pixel <= bytes.size(); start += pixel)
    for (std::size_t c = 1; c <= 2; ++c) {
      std::uint8_t *at = &bytes[start + 2 * c];
      const double scaled = std::round(read_le(at, 2) * factor);
      const auto code = static_cast<std::uint32_t>(std::clamp(scaled, 0.0, 65535.0));
      at[0] = static_cast<std::uint8_t>(code);
      at[1] = static_cast<std::uint8_t>(code >> 8);
    }
}

} // namespace io
