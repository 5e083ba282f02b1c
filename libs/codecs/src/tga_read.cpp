// Targa reading: true colour, grey and colour-mapped images, raw or run-length coded, in any of
// the four origin corners.

#include "byte_order.hpp"
#include "image_reader.hpp"

#include <cstring>

namespace codecs::detail {
namespace {

struct TgaInfo {
  std::uint8_t id_length, map_type, image_type, map_entry_bits, pixel_bits, descriptor;
  std::uint16_t map_first, map_length, width, height;

  bool mapped() const { return (image_type & 7) == 1; }
  bool gray() const { return (image_type & 7) == 3; }
  bool rle() const { return image_type & 8; }
  int alpha_bits() const { return descriptor & 15; }
  // The bits of one colour: the map entry for colour-mapped images, else the pixel.
  int color_bits() const { return mapped() ? map_entry_bits : pixel_bits; }
};

ReaderResult<TgaInfo> read_info(Bytes bytes) {
  if (bytes.size() < 18)
    return reader_fail(ReaderError::other("Targa header is truncated"));
  const ByteView v{bytes, false};
  TgaInfo t{bytes[0],  bytes[1],  bytes[2],  bytes[7],   bytes[16],
            bytes[17], *v.u16(3), *v.u16(5), *v.u16(12), *v.u16(14)};
  const int kind = t.image_type & 7;
  if ((t.image_type & ~8) > 3 || kind == 0)
    return reader_fail(
        ReaderError::unsupported("Targa image type " + std::to_string(t.image_type)));
  if (t.width == 0 || t.height == 0)
    return reader_fail(ReaderError::other("Invalid empty image"));
  if (t.mapped() && t.map_type != 1)
    return reader_fail(ReaderError::other("Color map type must be 1 for color mapped images"));
  if (t.mapped() && t.pixel_bits != 8 && t.pixel_bits != 16)
    return reader_fail(ReaderError::other("Color map must use 1 or 2 byte indexes"));
  if (t.alpha_bits() > t.pixel_bits || (t.mapped() && t.alpha_bits() > t.map_entry_bits))
    return reader_fail(ReaderError::other("More alpha bits than pixel bits"));
  if (t.mapped() && t.map_entry_bits < t.pixel_bits)
    return reader_fail(ReaderError::other("Indices larger than pixel values"));
  const int bits = t.color_bits();
  const bool known =
      t.gray() ? bits == 8 || bits == 16 : bits == 15 || bits == 16 || bits == 24 || bits == 32;
  if (!known)
    return reader_fail(t.mapped() ? ReaderError::unsupported("Unsupported color map entry size")
                                  : ReaderError::unsupported("Unsupported Targa pixel depth " +
                                                             std::to_string(bits)));
  return t;
}

ReaderColor color_of(const TgaInfo &t) {
  if (t.gray())
    return t.pixel_bits == 8 ? ReaderColor::L8 : ReaderColor::La8;
  const int bits = t.color_bits();
  if (bits == 32 || (bits == 16 && t.alpha_bits() > 0))
    return ReaderColor::Rgba8;
  return ReaderColor::Rgb8;
}

// One stored colour (little-endian, B G R A order) into the output's channels.
void expand(const TgaInfo &t, const std::uint8_t *p, std::uint8_t *out, int channels) {
  const int bits = t.color_bits();
  if (t.gray()) {
    out[0] = p[0];
    if (channels == 2)
      out[1] = p[1];
  } else if (bits == 15 || bits == 16) {
    const int v = p[0] | (p[1] << 8);
    const auto five = [](int c) { return static_cast<std::uint8_t>((c << 3) | (c >> 2)); };
    out[0] = five((v >> 10) & 31);
    out[1] = five((v >> 5) & 31);
    out[2] = five(v & 31);
    if (channels == 4)
      out[3] = (v & 0x8000) ? 255 : 0;
  } else {
    out[0] = p[2];
    out[1] = p[1];
    out[2] = p[0];
    if (channels == 4)
      out[3] = p[3];
  }
}

} // namespace

ReaderResult<ReaderHeader> tga_header(Bytes bytes) {
  auto t = read_info(bytes);
  if (!t)
    return reader_fail(t.error());
  ReaderHeader h;
  h.width = t->width;
  h.height = t->height;
  h.color = color_of(*t);
  return h;
}

ReaderResult<ByteBlock> tga_pixels(Bytes bytes, const ReaderHeader &header) {
  auto t = read_info(bytes);
  if (!t)
    return reader_fail(t.error());
  const std::size_t pixel_bytes = (t->pixel_bits + 7) / 8;
  const std::size_t entry_bytes = (t->map_entry_bits + 7) / 8;
  std::size_t pos = 18 + std::size_t{t->id_length};
  const std::uint8_t *map = nullptr;
  if (t->map_type == 1) {
    const std::size_t map_size = std::size_t{t->map_length} * entry_bytes;
    if (pos + map_size > bytes.size())
      return reader_fail(ReaderError::other("Targa colour map is truncated"));
    map = bytes.data() + pos;
    pos += map_size;
  }
  if (t->mapped() && map == nullptr)
    return reader_fail(ReaderError::other("Color map type must be 1 for color mapped images"));
  const int channels = channel_count(reader_layout(header.color));
  const std::size_t count = std::size_t{header.width} * header.height;
  auto out = reader_buffer(count * channels);
  if (!out)
    return out;
  // Pixels in file order; rows are put in place afterwards.
  auto put = [&](std::size_t i, const std::uint8_t *p) -> bool {
    std::uint8_t *dst = out->data() + i * channels;
    if (!t->mapped()) {
      expand(*t, p, dst, channels);
      return true;
    }
    const std::size_t index = (pixel_bytes == 1 ? p[0] : p[0] | (p[1] << 8));
    if (index < t->map_first || index - t->map_first >= t->map_length)
      return false;
    expand(*t, map + (index - t->map_first) * entry_bytes, dst, channels);
    return true;
  };
  const auto bad_index = [] {
    return reader_fail(ReaderError::other("Targa colour index out of range"));
  };
  const auto truncated = [] {
    return reader_fail(ReaderError::other("Targa pixel data is truncated"));
  };
  for (std::size_t i = 0; i < count;) {
    if (!t->rle()) {
      if (pos + pixel_bytes > bytes.size())
        return truncated();
      if (!put(i++, bytes.data() + pos))
        return bad_index();
      pos += pixel_bytes;
      continue;
    }
    if (pos >= bytes.size())
      return truncated();
    const std::uint8_t packet = bytes[pos++];
    const std::size_t n = std::min<std::size_t>((packet & 0x7f) + 1, count - i);
    const bool run = packet & 0x80;
    if (pos + (run ? 1 : n) * pixel_bytes > bytes.size())
      return truncated();
    for (std::size_t k = 0; k < n; ++k)
      if (!put(i++, bytes.data() + pos + (run ? 0 : k * pixel_bytes)))
        return bad_index();
    pos += (run ? 1 : n) * pixel_bytes;
  }
  const bool bottom_up = !(t->descriptor & 0x20);
  const bool right_to_left = t->descriptor & 0x10;
  const std::size_t row = std::size_t{header.width} * channels;
  if (bottom_up)
    for (std::size_t y = 0; y < header.height / 2; ++y)
      std::swap_ranges(out->begin() + y * row, out->begin() + (y + 1) * row,
                       out->begin() + (header.height - 1 - y) * row);
  if (right_to_left)
    for (std::size_t y = 0; y < header.height; ++y)
      for (std::size_t x = 0; x < header.width / 2; ++x)
        std::swap_ranges(out->begin() + y * row + x * channels,
                         out->begin() + y * row + (x + 1) * channels,
                         out->begin() + y * row + (header.width - 1 - x) * channels);
  return out;
}

} // namespace codecs::detail
