// ICO and CUR files: a directory of images, each a PNG file or a bitmap with an AND mask; the
// largest entry (then the deepest) is the one decoded.

#include "bmp_dib.hpp"
#include "byte_order.hpp"

#include "codecs/png.hpp"

#include <cstring>

namespace codecs::detail {
namespace {

struct IcoEntry {
  std::size_t offset = 0;
  std::size_t size = 0;
};

bool is_png(Bytes data) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  return data.size() >= 24 && std::memcmp(data.data(), kSignature, 8) == 0;
}

ReaderResult<IcoEntry> choose_entry(Bytes bytes) {
  const ByteView v{bytes, false};
  if (bytes.size() < 6 || *v.u16(0) != 0 || (*v.u16(2) != 1 && *v.u16(2) != 2))
    return reader_fail(ReaderError::other("ICO directory header is invalid"));
  const std::uint16_t count = *v.u16(4);
  if (count == 0)
    return reader_fail(ReaderError::other("ICO file holds no image"));
  IcoEntry best;
  std::uint64_t best_rank = 0;
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::size_t at = 6 + 16u * i;
    if (!v.fits(at, 16))
      return reader_fail(ReaderError::other("ICO directory is truncated"));
    const std::uint64_t w = bytes[at] == 0 ? 256 : bytes[at];
    const std::uint64_t h = bytes[at + 1] == 0 ? 256 : bytes[at + 1];
    const std::uint64_t rank = (w * h) << 16 | *v.u16(at + 6);
    if (rank >= best_rank + (i == 0 ? 0 : 1)) {
      best_rank = rank;
      best = {*v.u32(at + 12), *v.u32(at + 8)};
    }
  }
  if (best.offset > bytes.size() || best.size > bytes.size() - best.offset)
    return reader_fail(ReaderError::other("ICO image data lies outside the file"));
  return best;
}

} // namespace

ReaderResult<ReaderHeader> ico_header(Bytes bytes) {
  auto entry = choose_entry(bytes);
  if (!entry)
    return reader_fail(entry.error());
  const Bytes data = bytes.subspan(entry->offset, entry->size);
  ReaderHeader h;
  h.color = ReaderColor::Rgba8;
  if (is_png(data)) {
    h.width = be32(data.data() + 16);
    h.height = be32(data.data() + 20);
    return h;
  }
  auto dib = read_dib(data, 0, std::nullopt, true);
  if (!dib)
    return reader_fail(dib.error());
  h.width = dib->width;
  h.height = dib->height;
  return h;
}

ReaderResult<ByteBlock> ico_pixels(Bytes bytes, const ReaderHeader &header) {
  auto entry = choose_entry(bytes);
  if (!entry)
    return reader_fail(entry.error());
  const Bytes data = bytes.subspan(entry->offset, entry->size);
  if (is_png(data)) {
    DecodeLimits limits;
    limits.max_width = header.width;
    limits.max_height = header.height;
    auto png = decode_png(data, limits);
    if (!png)
      return reader_fail(ReaderError::other(png.error().display()));
    if (png->width != header.width || png->height != header.height)
      return reader_fail(ReaderError::other("ICO entry size does not match its PNG image"));
    return convert_flat_image(*png, ChannelLayout::Rgba, SampleType::U8).samples;
  }
  auto dib = read_dib(data, 0, std::nullopt, true);
  if (!dib)
    return reader_fail(dib.error());
  auto out = reader_buffer(std::uint64_t{header.width} * header.height * 4);
  if (!out)
    return out;
  if (auto ok = decode_dib(data, *dib, 4, out->data()); !ok)
    return reader_fail(ok.error());
  if (dib->bits == 32)
    return out;
  // The AND mask: one bit per pixel, rows padded to 32 bits, set bits transparent.
  const std::uint64_t stride = (std::uint64_t{dib->width} * dib->bits + 31) / 32 * 4;
  const std::uint64_t mask_at = dib->pixels_at + stride * dib->height;
  const std::uint64_t mask_stride = (std::uint64_t{dib->width} + 31) / 32 * 4;
  if (mask_at > data.size() || (data.size() - mask_at) / mask_stride < dib->height)
    return out; // no mask: every pixel stays opaque
  for (std::uint32_t y = 0; y < dib->height; ++y) {
    const std::uint8_t *row = data.data() + mask_at + y * mask_stride;
    std::uint8_t *dst = out->data() + std::size_t{dib->height - 1 - y} * dib->width * 4;
    for (std::uint32_t x = 0; x < dib->width; ++x)
      if ((row[x / 8] >> (7 - x % 8)) & 1)
        dst[4 * x + 3] = 0;
  }
  return out;
}

} // namespace codecs::detail
