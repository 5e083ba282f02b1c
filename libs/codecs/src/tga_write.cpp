// Targa writing: run-length coded grey or true colour, bottom-left origin, with the version 2
// footer.

#include "codecs/tga.hpp"

#include "byte_order.hpp"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>

namespace codecs {
namespace {

void encode_row(ByteBlock &out, const std::uint8_t *row, std::size_t n, std::size_t bpp) {
  auto same = [&](std::size_t a, std::size_t b) {
    return std::memcmp(row + a * bpp, row + b * bpp, bpp) == 0;
  };
  for (std::size_t k = 0; k < n;) {
    std::size_t run = 1;
    while (k + run < n && run < 128 && same(k, k + run))
      ++run;
    if (run >= 2) {
      out.push_back(static_cast<std::uint8_t>(0x80 + run - 1));
      out.insert(out.end(), row + k * bpp, row + (k + 1) * bpp);
      k += run;
      continue;
    }
    std::size_t count = 1;
    while (count < 128 && k + count < n && !(k + count + 1 < n && same(k + count, k + count + 1)))
      ++count;
    out.push_back(static_cast<std::uint8_t>(count - 1));
    out.insert(out.end(), row + k * bpp, row + (k + count) * bpp);
    k += count;
  }
}

} // namespace

CodecResult<ByteBlock> encode_tga(const FlatImage &image) {
  constexpr ImageFormat kTga = ImageFormat::Tga;
  if (image.sample_type != SampleType::U8)
    return fail(CodecError::encode(kTga, fmt::format("{} samples (Targa stores 8 bits)",
                                                     sample_type_name(image.sample_type))));
  const ChannelLayout l = image.layout;
  if (l != ChannelLayout::Gray && l != ChannelLayout::GrayA && l != ChannelLayout::Rgb &&
      l != ChannelLayout::Rgba)
    return fail(CodecError::encode(kTga, fmt::format("no Targa layout for {}", layout_name(l))));
  if (image.width > 65535 || image.height > 65535)
    return fail(CodecError::encode(
        kTga, fmt::format("dimensions exceed 65535x65535: {}x{}", image.width, image.height)));
  const std::size_t bpp = image.bytes_per_pixel();
  const std::size_t row = std::size_t{image.width} * bpp;
  if (image.samples.size() != row * image.height)
    return fail(CodecError::invalid("buffer size mismatch"));
  const bool gray = color_family(l) == ColorFamily::Gray;
  ByteBlock out(18, 0);
  out[2] = gray ? 11 : 10;
  detail::write_bytes(out.data() + 12, image.width, 2, false);
  detail::write_bytes(out.data() + 14, image.height, 2, false);
  out[16] = static_cast<std::uint8_t>(8 * bpp);
  out[17] = has_alpha(l) ? 8 : 0;
  std::vector<std::uint8_t> line(row);
  for (std::uint32_t y = image.height; y-- > 0;) {
    std::memcpy(line.data(), image.samples.data() + y * row, row);
    if (!gray)
      for (std::size_t i = 0; i < row; i += bpp)
        std::swap(line[i], line[i + 2]);
    encode_row(out, line.data(), image.width, bpp);
  }
  out.insert(out.end(), 8, 0);
  constexpr char kSignature[] = "TRUEVISION-XFILE.";
  out.insert(out.end(), kSignature, kSignature + sizeof kSignature);
  return out;
}

} // namespace codecs
