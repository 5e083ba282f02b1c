/*
 * Turns Base64 text into bytes and shrinks a PNG whose longer side exceeds a limit. The two
 * functions share no state; the bytes from the first can be given to fit_png_to_side, which
 * decodes the image, picks one source pixel for each target pixel through rgba_at and encodes the
 * result as 8-bit RGBA. Both report failure as text, and an image is never enlarged.
 */
#include "mcp/png_fit.hpp"

#include "codecs/decode.hpp"
#include "codecs/save.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace automation {
namespace {

constexpr codecs::DecodeLimits kScreenshotLimits{16777216, 67108864, 8192, 8192, false};

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '+')
    return 62;
  if (c == '/')
    return 63;
  return -1;
}

// One pixel of the decoded image as 8-bit RGBA; 16-bit samples keep their high byte.
std::array<std::uint8_t, 4> rgba_at(const codecs::FlatImage &image, std::size_t pixel) {
  const std::size_t step = codecs::bytes_per_sample(image.sample_type);
  const std::size_t channels = image.bytes_per_pixel() / step;
  const std::uint8_t *p = image.samples.data() + pixel * image.bytes_per_pixel();
  // The high byte is the second of each pair, so 16-bit samples are taken as little-endian.
  const auto sample = [&](std::size_t c) {
    return image.sample_type == codecs::SampleType::U16 ? p[c * 2 + 1] : p[c * step];
  };
  const bool gray =
      image.layout == codecs::ChannelLayout::Gray || image.layout == codecs::ChannelLayout::GrayA;
  const std::uint8_t r = sample(0);
  const std::uint8_t g = gray ? r : sample(1);
  const std::uint8_t b = gray ? r : sample(2);
  // With two or four channels the last one is alpha; with one or three there is none, and the
  // pixel counts as opaque.
  const bool alpha = channels == 2 || channels == 4;
  return {r, g, b, alpha ? sample(channels - 1) : std::uint8_t{255}};
}

} // namespace

std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text) {
  // Empty text passes this test and gives no bytes.
  if (text.size() % 4 != 0)
    return std::unexpected(fmt::format("invalid length {}", text.size()));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // Padding counts only in the last group, so an earlier `=` is looked up as a symbol and
    // refused.
    const std::size_t pad =
        last ? static_cast<std::size_t>(std::count(text.end() - 2, text.end(), '=')) : 0;
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      const int value = k >= 4 - pad ? 0 : base64_value(c);
      if (value < 0 || (k >= 4 - pad && c != '='))
        return std::unexpected(
            fmt::format("invalid symbol {}, offset {}", static_cast<int>(c), i + k));
      group = (group << 6) | static_cast<std::uint32_t>(value);
    }
    // Bits that the padding leaves unused must be zero, so each byte sequence has one spelling.
    // `TWE=` gives 0x4D6100 and yields 0x4D and 0x61; `TWF=` gives 0x4D6140, whose low byte is not
    // zero, and fails.
    if ((pad == 1 && (group & 0xFF)) || (pad == 2 && (group & 0xFFFF)))
      return std::unexpected(std::string("invalid last symbol"));
    bytes.push_back(static_cast<std::uint8_t>(group >> 16));
    if (pad < 2)
      bytes.push_back(static_cast<std::uint8_t>(group >> 8));
    if (pad < 1)
      bytes.push_back(static_cast<std::uint8_t>(group));
  }
  return bytes;
}

std::expected<std::optional<std::vector<std::uint8_t>>, std::string>
fit_png_to_side(std::span<const std::uint8_t> png, std::uint32_t side) {
  auto image = codecs::decode_image(png, codecs::ImageFormat::Png, kScreenshotLimits);
  if (!image)
    return std::unexpected(image.error().display());
  const std::uint32_t larger = std::max(image->width, image->height);
  // Tested after decoding, so a broken PNG is an error even when no scaling is needed.
  if (side == 0 || larger <= side)
    return std::optional<std::vector<std::uint8_t>>{};
  const float scale = static_cast<float>(side) / static_cast<float>(larger);
  // Fractions are cut off, but a side never drops to zero: 4096 x 2 fitted to 1024 has scale 0.25
  // and becomes 1024 x 1.
  const auto fitted = [&](std::uint32_t length) {
    return std::max<std::uint32_t>(1,
                                   static_cast<std::uint32_t>(static_cast<float>(length) * scale));
  };
  const std::uint32_t width = fitted(image->width);
  const std::uint32_t height = fitted(image->height);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    // Samples at the centre of the target pixel. At scale 0.25 row 0 maps to 0.5 / 0.25 = 2, which
    // is past the end of a source 2 rows high, so the clamp takes row 1.
    const auto sy = std::min<std::uint32_t>(
        image->height - 1, static_cast<std::uint32_t>((static_cast<float>(y) + 0.5F) / scale));
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto sx = std::min<std::uint32_t>(
          image->width - 1, static_cast<std::uint32_t>((static_cast<float>(x) + 0.5F) / scale));
      const auto rgba = rgba_at(*image, static_cast<std::size_t>(sy) * image->width + sx);
      std::copy(rgba.begin(), rgba.end(),
                out.begin() + (static_cast<std::size_t>(y) * width + x) * 4);
    }
  }
  auto flat = codecs::new_flat_image(width, height, codecs::ChannelLayout::Rgba,
                                     {codecs::SampleType::U8, std::move(out)});
  if (!flat)
    return std::unexpected(flat.error().display());
  auto encoded = codecs::save_image(*flat, codecs::ImageFormat::Png, codecs::SaveOptions{});
  if (!encoded)
    return std::unexpected(encoded.error().display());
  return std::optional<std::vector<std::uint8_t>>{std::move(*encoded)};
}

} // namespace automation
