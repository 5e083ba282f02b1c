#include "simple_writers.hpp"

#include "byte_order.hpp"
#include "codecs/png.hpp"
#include "writer_support.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <limits>

namespace codecs::detail {
namespace {

void put_le(ByteBlock &out, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i)
    out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

} // namespace

// 24-bit BGR with a BITMAPINFOHEADER, or 32-bit BGRA with a BITMAPV4HEADER and its channel
// masks; rows from the bottom, each padded to four bytes.
CodecResult<ByteBlock> encode_bmp(const FlatImage &source, SampleType type, ChannelLayout layout,
                                  const SaveOptions &) {
  std::optional<FlatImage> converted;
  const FlatImage &image = in_target(source, type, layout, converted);
  const bool alpha = image.layout == ChannelLayout::Rgba;
  const std::uint64_t bpp = alpha ? 4 : 3;
  const std::uint64_t stride = (image.width * bpp + 3) / 4 * 4;
  const std::uint64_t info = alpha ? 108 : 40;
  const std::uint64_t pixels = stride * image.height;
  const std::uint64_t total = 14 + info + pixels;
  if (total > std::numeric_limits<std::uint32_t>::max() || image.width > 0x7FFFFFFF ||
      image.height > 0x7FFFFFFF)
    return fail(CodecError::encode(ImageFormat::Bmp, "image too large for BMP"));
  ByteBlock out;
  out.reserve(total);
  out.push_back('B');
  out.push_back('M');
  put_le(out, total, 4);
  put_le(out, 0, 4);
  put_le(out, 14 + info, 4);
  put_le(out, info, 4);
  put_le(out, image.width, 4);
  put_le(out, image.height, 4); // positive: bottom-up
  put_le(out, 1, 2);
  put_le(out, bpp * 8, 2);
  put_le(out, alpha ? 3 : 0, 4); // BI_BITFIELDS or BI_RGB
  put_le(out, pixels, 4);
  put_le(out, 2835, 4);
  put_le(out, 2835, 4);
  put_le(out, 0, 4);
  put_le(out, 0, 4);
  if (alpha) {
    for (std::uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u})
      put_le(out, mask, 4);
    out.insert(out.end(), {'B', 'G', 'R', 's'}); // LCS_sRGB, stored little-endian
    out.resize(out.size() + 36 + 12, 0);         // endpoints and gamma, unused for sRGB
  }
  const std::size_t row = std::size_t{image.width} * bpp;
  for (std::uint32_t y = image.height; y-- > 0;) {
    const std::uint8_t *src = image.samples.data() + std::size_t{y} * row;
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const std::uint8_t *px = src + x * bpp;
      out.push_back(px[2]);
      out.push_back(px[1]);
      out.push_back(px[0]);
      if (alpha)
        out.push_back(px[3]);
    }
    out.resize(out.size() + (stride - row), 0);
  }
  return out;
}

// One icon entry holding the image as PNG.
CodecResult<ByteBlock> encode_ico(const FlatImage &source, SampleType type, ChannelLayout layout,
                                  const SaveOptions &options) {
  SaveOptions png_options = options;
  png_options.png_interlace = false;
  png_options.png_stereo = 2;
  png_options.keep_metadata = false;
  png_options.embed_icc = false;
  auto png = write_png(source, type, layout, png_options);
  if (!png)
    return fail(CodecError::encode(ImageFormat::Ico, png.error().message));
  ByteBlock out;
  put_le(out, 0, 2);
  put_le(out, 1, 2); // icon
  put_le(out, 1, 2); // one entry
  out.push_back(static_cast<std::uint8_t>(source.width >= 256 ? 0 : source.width));
  out.push_back(static_cast<std::uint8_t>(source.height >= 256 ? 0 : source.height));
  out.push_back(0); // no palette
  out.push_back(0);
  put_le(out, 1, 2);  // planes
  put_le(out, 32, 2); // bits per pixel
  put_le(out, png->size(), 4);
  put_le(out, 22, 4); // data offset
  out.insert(out.end(), png->begin(), png->end());
  return out;
}

// Radiance RGBE, flat scanlines (no run-length coding).
CodecResult<ByteBlock> encode_hdr(const FlatImage &source, SampleType type, ChannelLayout layout,
                                  const SaveOptions &) {
  std::optional<FlatImage> converted;
  const FlatImage &image = in_target(source, type, layout, converted);
  const std::string header =
      fmt::format("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y {} +X {}\n", image.height, image.width);
  ByteBlock out(header.begin(), header.end());
  out.reserve(out.size() + std::size_t{image.width} * image.height * 4);
  const std::size_t n = std::size_t{image.width} * image.height;
  for (std::size_t i = 0; i < n; ++i) {
    float rgb[3];
    std::memcpy(rgb, image.samples.data() + i * 12, 12);
    for (float &c : rgb)
      c = std::isfinite(c) ? std::max(c, 0.0f) : 0.0f;
    const float v = std::max({rgb[0], rgb[1], rgb[2]});
    if (v < 1e-32f) {
      out.insert(out.end(), {0, 0, 0, 0});
      continue;
    }
    int e = 0;
    const float scale = std::frexp(v, &e) * 256.0f / v;
    for (float c : rgb)
      out.push_back(static_cast<std::uint8_t>(std::min(255.0f, c * scale)));
    out.push_back(static_cast<std::uint8_t>(std::clamp(e + 128, 0, 255)));
  }
  return out;
}

} // namespace codecs::detail
