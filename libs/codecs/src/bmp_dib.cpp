#include "bmp_dib.hpp"

#include "byte_order.hpp"

#include <bit>
#include <cstring>

namespace codecs::detail {
namespace {

ReaderError bad(const char *text) { return ReaderError::other(text); }

struct Channel {
  int shift = 0;
  std::uint32_t max = 0;
};

Channel channel_of(std::uint32_t mask) {
  if (mask == 0)
    return {};
  const int shift = std::countr_zero(mask);
  return {shift, mask >> shift};
}

std::uint8_t scaled(std::uint32_t v, const Channel &c) {
  if (c.max == 0)
    return 0;
  const std::uint32_t x = (v >> c.shift) & c.max;
  return static_cast<std::uint8_t>((std::uint64_t{x} * 255 + c.max / 2) / c.max);
}

void put_index(const DibInfo &dib, std::uint32_t index, std::uint8_t *p) {
  const std::size_t at = std::size_t{index} * 3;
  if (at + 3 <= dib.palette.size())
    std::memcpy(p, dib.palette.data() + at, 3);
}

ReaderResult<void> decode_rle(Bytes bytes, const DibInfo &dib, int channels, std::uint8_t *out) {
  const bool four = dib.compression == 2;
  std::size_t pos = dib.pixels_at;
  std::uint32_t x = 0, y = 0; // y counts rows in file order
  auto pixel = [&](std::uint32_t index) {
    if (x < dib.width && y < dib.height) {
      const std::uint32_t row = dib.top_down ? y : dib.height - 1 - y;
      put_index(dib, index, out + (std::size_t{row} * dib.width + x) * channels);
    }
    ++x;
  };
  while (y < dib.height) {
    if (pos + 2 > bytes.size())
      return reader_fail(bad("BMP RLE data is truncated"));
    const std::uint8_t count = bytes[pos], value = bytes[pos + 1];
    pos += 2;
    if (count > 0) {
      for (int k = 0; k < count && x <= dib.width; ++k)
        pixel(four ? (k % 2 ? value & 15 : value >> 4) : value);
      continue;
    }
    if (value == 0) {
      x = 0, ++y;
    } else if (value == 1) {
      return {};
    } else if (value == 2) {
      if (pos + 2 > bytes.size())
        return reader_fail(bad("BMP RLE data is truncated"));
      x += bytes[pos], y += bytes[pos + 1];
      pos += 2;
    } else {
      const std::size_t n = four ? (value + 1u) / 2 : value;
      if (pos + n > bytes.size())
        return reader_fail(bad("BMP RLE data is truncated"));
      for (int k = 0; k < value && x <= dib.width; ++k)
        pixel(four ? (k % 2 ? bytes[pos + k / 2] & 15 : bytes[pos + k / 2] >> 4) : bytes[pos + k]);
      pos += (n + 1) & ~std::size_t{1};
    }
  }
  return {};
}

} // namespace

ReaderResult<DibInfo> read_dib(Bytes bytes, std::size_t dib_at,
                               std::optional<std::size_t> pixels_at, bool ico) {
  const ByteView v{bytes, false};
  const auto size = v.u32(dib_at);
  if (!size)
    return reader_fail(bad("BMP header is truncated"));
  DibInfo dib;
  std::int64_t w = 0, h = 0;
  std::size_t entry = 4;
  const std::size_t header = *size;
  if (header == 12) {
    if (!v.fits(dib_at, 12))
      return reader_fail(bad("BMP header is truncated"));
    w = *v.u16(dib_at + 4), h = *v.u16(dib_at + 6), dib.bits = *v.u16(dib_at + 10);
    entry = 3;
  } else if (header >= 40 && header <= 124) {
    if (!v.fits(dib_at, header))
      return reader_fail(bad("BMP header is truncated"));
    w = static_cast<std::int32_t>(*v.u32(dib_at + 4));
    h = static_cast<std::int32_t>(*v.u32(dib_at + 8));
    dib.bits = *v.u16(dib_at + 14);
    dib.compression = *v.u32(dib_at + 16);
  } else {
    return reader_fail(ReaderError::unsupported("BMP header size " + std::to_string(header)));
  }
  if (ico)
    h /= 2;
  dib.top_down = h < 0;
  if (w <= 0 || h == 0 || w > 0x7fffffff || h < -0x7fffffff)
    return reader_fail(bad("BMP image has an invalid size"));
  dib.width = static_cast<std::uint32_t>(w);
  dib.height = static_cast<std::uint32_t>(h < 0 ? -h : h);
  const std::uint32_t c = dib.compression;
  const int bits = dib.bits;
  const bool palette_bits = bits == 1 || bits == 2 || bits == 4 || bits == 8;
  const bool ok = (c == 0 && (palette_bits || bits == 16 || bits == 24 || bits == 32)) ||
                  (c == 1 && bits == 8) || (c == 2 && bits == 4) ||
                  ((c == 3 || c == 6) && (bits == 16 || bits == 32));
  if (!ok)
    return reader_fail(ReaderError::unsupported("BMP compression " + std::to_string(c) + " with " +
                                                std::to_string(bits) + " bits"));
  if (dib.top_down && (c == 1 || c == 2))
    return reader_fail(bad("top-down BMP images cannot be run-length coded"));
  std::size_t after = dib_at + header;
  if (c == 3 || c == 6) {
    const std::size_t masks_at = dib_at + 40;
    const int n = c == 6 ? 4 : 3;
    if (!v.fits(masks_at, 4u * n))
      return reader_fail(bad("BMP channel masks are truncated"));
    for (int i = 0; i < n; ++i)
      dib.masks[i] = *v.u32(masks_at + 4u * i);
    if (header >= 56)
      dib.masks[3] = *v.u32(dib_at + 52);
    if (header == 40)
      after += 4u * n;
  } else if (bits == 16) {
    dib.masks = {0x7C00, 0x03E0, 0x001F, 0};
  } else if (bits >= 24) {
    dib.masks = {0xFF0000, 0xFF00, 0xFF, 0};
    if (bits == 32 && (ico || (header >= 56 && *v.u32(dib_at + 52) == 0xFF000000u)))
      dib.masks[3] = 0xFF000000u;
  }
  for (std::uint32_t m : dib.masks)
    if (const std::uint32_t run = m == 0 ? 0 : m >> std::countr_zero(m); (run & (run + 1)) != 0)
      return reader_fail(bad("BMP channel mask is not contiguous"));
  if (palette_bits) {
    std::uint64_t count = header >= 40 ? *v.u32(dib_at + 32) : 0;
    if (count == 0 || count > (1u << bits))
      count = 1u << bits;
    if (!v.fits(after, count * entry)) {
      // A short table keeps the entries present.
      count = after < bytes.size() ? (bytes.size() - after) / entry : 0;
    }
    if (count == 0)
      return reader_fail(bad("BMP colour table is missing"));
    dib.palette.resize(count * 3);
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint8_t *p = bytes.data() + after + i * entry;
      dib.palette[3 * i] = p[2], dib.palette[3 * i + 1] = p[1], dib.palette[3 * i + 2] = p[0];
    }
    after += count * entry;
  }
  dib.pixels_at = pixels_at.value_or(after);
  if (header == 124 && *v.u32(dib_at + 56) == 0x4D424544u) {
    const std::uint64_t at = dib_at + std::uint64_t{*v.u32(dib_at + 112)};
    const std::uint64_t n = *v.u32(dib_at + 116);
    if (n > 0 && v.fits(at, n))
      dib.icc = ByteBlock(bytes.begin() + at, bytes.begin() + at + n);
  }
  return dib;
}

ReaderResult<void> decode_dib(Bytes bytes, const DibInfo &dib, int channels, std::uint8_t *out) {
  if (dib.compression == 1 || dib.compression == 2)
    return decode_rle(bytes, dib, channels, out);
  const std::uint64_t stride = (std::uint64_t{dib.width} * dib.bits + 31) / 32 * 4;
  if (dib.pixels_at > bytes.size() || (bytes.size() - dib.pixels_at) / stride < dib.height)
    return reader_fail(bad("BMP pixel data is truncated"));
  const Channel ch[4] = {channel_of(dib.masks[0]), channel_of(dib.masks[1]),
                         channel_of(dib.masks[2]), channel_of(dib.masks[3])};
  const int bytes_pp = dib.bits / 8;
  for (std::uint32_t y = 0; y < dib.height; ++y) {
    const std::uint8_t *row = bytes.data() + dib.pixels_at + y * stride;
    const std::uint32_t oy = dib.top_down ? y : dib.height - 1 - y;
    std::uint8_t *dst = out + std::size_t{oy} * dib.width * channels;
    for (std::uint32_t x = 0; x < dib.width; ++x, dst += channels) {
      if (dib.bits < 16) {
        const std::uint32_t bit = x * dib.bits;
        const std::uint32_t index =
            (row[bit / 8] >> (8 - dib.bits - bit % 8)) & ((1u << dib.bits) - 1);
        put_index(dib, index, dst);
        continue;
      }
      std::uint32_t value = 0;
      for (int k = 0; k < bytes_pp; ++k)
        value |= std::uint32_t{row[x * bytes_pp + k]} << (8 * k);
      for (int k = 0; k < 3; ++k)
        dst[k] = scaled(value, ch[k]);
      if (channels == 4)
        dst[3] = dib.has_alpha() ? scaled(value, ch[3]) : 255;
    }
  }
  return {};
}

} // namespace codecs::detail
