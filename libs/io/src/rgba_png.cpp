/*
 * Turns floating-point RGBA pixels into an 8-bit or 16-bit PNG held in memory. Rows are quantised
 * in parallel bands into one interleaved buffer, which then goes through the same encoder that
 * callers with ready-made samples can use directly.
 */
#include "io/rgba_png.hpp"

#include "base/parallel.hpp"
#include "codecs/flat_image.hpp"
#include "codecs/save.hpp"

#include <algorithm>
#include <cstring>

namespace io {
namespace {

constexpr std::int64_t kRowsPerBand = 64;

// `out` is the start of the whole picture, not of the band. Each band writes only rows from
// `first` up to `last`, so bands never overlap and need no lock.
template <class Sample>
void quantise_rows(std::span<const compose::Pixel> pixels, std::size_t width, std::int64_t first,
                   std::int64_t last, float scale, std::uint8_t *out) {
  for (std::int64_t y = first; y < last; ++y) {
    const std::size_t start = static_cast<std::size_t>(y) * width;
    for (std::size_t x = 0; x < width; ++x) {
      const compose::Pixel &pixel = pixels[start + x];
      for (std::size_t c = 0; c < 4; ++c) {
        // NaN clamps to 0: std::clamp would pass it through.
        const float value = pixel[c] > 0 ? std::min(pixel[c], 1.0f) : 0.0f;
        // Adding a half before truncation rounds to nearest: at 8 bits 0.5 becomes 128, and 1.0
        // gives 255.5, cut to 255.
        const auto sample = static_cast<Sample>(value * scale + 0.5f);
        // Copies the sample in the machine's byte order, and works whatever the alignment of the
        // byte buffer.
        std::memcpy(out + ((start + x) * 4 + c) * sizeof(Sample), &sample, sizeof(Sample));
      }
    }
  }
}

} // namespace

std::expected<std::vector<std::uint8_t>, IoError>
encode_rgba_png(std::uint32_t width, std::uint32_t height, std::span<const compose::Pixel> pixels,
                bool sixteen_bit) {
  // Widened before multiplying, so large sides don't wrap at 32 bits. Pixels beyond this count are
  // ignored, while too few are an error.
  const std::size_t count = std::size_t(width) * height;
  if (pixels.size() < count)
    return std::unexpected(IoError::codec("the picture holds fewer pixels than its size"));
  const codecs::SampleType type = sixteen_bit ? codecs::SampleType::U16 : codecs::SampleType::U8;
  std::vector<std::uint8_t> bytes(count * 4 * (sixteen_bit ? 2 : 1));
  std::uint8_t *out = bytes.data();
  (void)base::parallel_bands(0, height, kRowsPerBand, [&](std::int64_t first, std::int64_t last) {
    if (sixteen_bit)
      quantise_rows<std::uint16_t>(pixels, width, first, last, 65535.0f, out);
    else
      quantise_rows<std::uint8_t>(pixels, width, first, last, 255.0f, out);
  });
  return encode_rgba_samples_png(width, height, {type, std::move(bytes)});
}

// Takes over the sample buffer. A failure to build the image or to encode it comes back as a codec
// error with the codec's own text.
std::expected<std::vector<std::uint8_t>, IoError>
encode_rgba_samples_png(std::uint32_t width, std::uint32_t height, codecs::FlatSamples samples) {
  auto image =
      codecs::new_flat_image(width, height, codecs::ChannelLayout::Rgba, std::move(samples));
  if (!image)
    return std::unexpected(IoError::codec(image.error().display()));
  auto png = codecs::save_image(*image, codecs::ImageFormat::Png, codecs::SaveOptions{});
  if (!png)
    return std::unexpected(IoError::codec(png.error().display()));
  return std::move(*png);
}

} // namespace io
