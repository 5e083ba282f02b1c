// Radiance RGBE reading: a text header, a resolution line, then scanlines either flat or in the
// adaptive run-length form (each of the four byte planes coded separately).

#include "image_reader.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace codecs::detail {
namespace {

std::string_view line_at(Bytes bytes, std::size_t &pos, bool &ended) {
  const std::size_t start = pos;
  while (pos < bytes.size() && bytes[pos] != '\n')
    ++pos;
  ended = pos >= bytes.size();
  std::string_view line(reinterpret_cast<const char *>(bytes.data()) + start, pos - start);
  if (!ended)
    ++pos;
  return line;
}

bool parse_u32(std::string_view s, std::uint32_t &v) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

ReaderResult<ReaderHeader> parse(Bytes bytes, std::size_t &data_offset) {
  std::size_t pos = 0;
  bool ended = false;
  const std::string_view magic = line_at(bytes, pos, ended);
  if (magic != "#?RADIANCE" && magic != "#?RGBE")
    return reader_fail(ReaderError::other("Radiance HDR signature not found"));
  for (;;) {
    const std::string_view line = line_at(bytes, pos, ended);
    if (ended)
      return reader_fail(ReaderError::other("Radiance HDR header ends before the image size"));
    if (line.empty())
      break;
    if (line.starts_with("FORMAT=") && line != "FORMAT=32-bit_rle_rgbe")
      return reader_fail(
          ReaderError::unsupported("Radiance HDR pixel format " + std::string(line.substr(7))));
  }
  const std::string_view size = line_at(bytes, pos, ended);
  const std::size_t x = size.find(" +X ");
  std::uint32_t w = 0, h = 0;
  if (!size.starts_with("-Y ") || x == size.npos) {
    if (size.size() > 3 && (size[0] == '+' || size[0] == '-') && (size[1] == 'X' || size[1] == 'Y'))
      return reader_fail(ReaderError::unsupported("Radiance HDR orientation " + std::string(size)));
    return reader_fail(ReaderError::other("invalid Radiance HDR image size line"));
  }
  if (!parse_u32(size.substr(3, x - 3), h) || !parse_u32(size.substr(x + 4), w))
    return reader_fail(ReaderError::other("invalid Radiance HDR image size line"));
  data_offset = pos;
  ReaderHeader header;
  header.width = w;
  header.height = h;
  header.color = ReaderColor::Rgb32F;
  return header;
}

float rgbe_component(std::uint8_t mantissa, std::uint8_t exponent) {
  return exponent == 0 ? 0.0f : std::ldexp(static_cast<float>(mantissa), exponent - 136);
}

// One scanline of RGBE bytes into `rgbe` (width x 4); advances `pos`.
bool read_scanline(Bytes bytes, std::size_t &pos, std::uint32_t width, std::uint8_t *rgbe) {
  const std::size_t n = bytes.size();
  const bool adaptive = width >= 8 && width < 32768 && pos + 4 <= n && bytes[pos] == 2 &&
                        bytes[pos + 1] == 2 && (bytes[pos + 2] & 0x80) == 0;
  if (!adaptive) {
    // Flat RGBE pixels, with the old run form (1, 1, 1, count) repeating the previous one.
    int shift = 0;
    for (std::uint32_t x = 0; x < width;) {
      if (pos + 4 > n)
        return false;
      const std::uint8_t *p = bytes.data() + pos;
      pos += 4;
      if (p[0] == 1 && p[1] == 1 && p[2] == 1 && x > 0) {
        std::uint64_t run = std::uint64_t{p[3]} << shift;
        if (run > width - x)
          return false;
        for (; run > 0; --run, ++x)
          std::memcpy(rgbe + 4 * x, rgbe + 4 * (x - 1), 4);
        shift += 8;
        if (shift > 24)
          return false;
        continue;
      }
      shift = 0;
      std::memcpy(rgbe + 4 * x, p, 4);
      ++x;
    }
    return true;
  }
  if (((std::uint32_t{bytes[pos + 2]} << 8) | bytes[pos + 3]) != width)
    return false;
  pos += 4;
  for (int c = 0; c < 4; ++c)
    for (std::uint32_t x = 0; x < width;) {
      if (pos >= n)
        return false;
      std::uint32_t count = bytes[pos++];
      const bool run = count > 128;
      if (run)
        count -= 128;
      if (count == 0 || count > width - x || pos + (run ? 1 : count) > n)
        return false;
      for (std::uint32_t k = 0; k < count; ++k, ++x)
        rgbe[4 * x + c] = run ? bytes[pos] : bytes[pos + k];
      pos += run ? 1 : count;
    }
  return true;
}

} // namespace

ReaderResult<ReaderHeader> hdr_header(Bytes bytes) {
  std::size_t offset = 0;
  return parse(bytes, offset);
}

ReaderResult<ByteBlock> hdr_pixels(Bytes bytes, const ReaderHeader &header) {
  std::size_t pos = 0;
  if (auto h = parse(bytes, pos); !h)
    return reader_fail(h.error());
  const std::uint32_t w = header.width;
  auto out = reader_buffer(std::uint64_t{w} * header.height * 12);
  if (!out)
    return out;
  auto line = reader_buffer(std::uint64_t{w} * 4);
  if (!line)
    return line;
  for (std::uint32_t y = 0; y < header.height; ++y) {
    if (!read_scanline(bytes, pos, w, line->data()))
      return reader_fail(ReaderError::other("Radiance HDR scanline data is truncated or invalid"));
    float *dst = reinterpret_cast<float *>(out->data()) + std::size_t{y} * w * 3;
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t *p = line->data() + 4 * x;
      const float rgb[3] = {rgbe_component(p[0], p[3]), rgbe_component(p[1], p[3]),
                            rgbe_component(p[2], p[3])};
      std::memcpy(dst + 3 * x, rgb, sizeof rgb);
    }
  }
  return out;
}

} // namespace codecs::detail
