// PCX reading: run-length coded planes of 1, 2, 4 or 8 bits into RGB through the header's
// 16-colour palette, the trailing 256-colour palette, grey, or three colour planes.

#include "codecs/pcx.hpp"

#include "alloc.hpp"
#include "byte_order.hpp"
#include "format_sniffs.hpp"

#include <vector>

namespace codecs {
namespace {

struct PcxHeader {
  int bits = 0, planes = 0;
  std::uint32_t width = 0, height = 0, line = 0;
  std::uint16_t dpi_x = 0, dpi_y = 0, palette_info = 0;
};

CodecError pcx_error(const char *text) { return CodecError::malformed(ImageFormat::Pcx, text); }

// Shared by sniffing and decoding, so a file is recognised only with a pixel layout the decoder
// handles. The 128-byte minimum is what lets the fixed offsets below be read without further
// checks.
CodecResult<PcxHeader> read_header(Bytes bytes) {
  const auto refuse = [] {
    return fail(pcx_error("invalid PCX header or unsupported pixel layout"));
  };
  if (bytes.size() < 128 || bytes[0] != 0x0A)
    return refuse();
  const int version = bytes[1];
  if ((version != 0 && version != 2 && version != 3 && version != 5) || bytes[2] != 1)
    return refuse();
  const detail::ByteView v{bytes, false};
  PcxHeader h;
  h.bits = bytes[3];
  h.planes = bytes[65];
  const std::uint16_t x0 = *v.u16(4), y0 = *v.u16(6), x1 = *v.u16(8), y1 = *v.u16(10);
  if (x1 < x0 || y1 < y0)
    return refuse();
  // Both corners are inclusive: x0 = 0 and x1 = 639 give a width of 640.
  h.width = x1 - x0 + 1u;
  h.height = y1 - y0 + 1u;
  h.dpi_x = *v.u16(12);
  h.dpi_y = *v.u16(14);
  h.line = *v.u16(66);
  h.palette_info = *v.u16(68);
  // At most 4 bits per pixel over all planes keeps the index at 15 or less, within the 16 header
  // colours.
  const bool small =
      (h.bits == 1 || h.bits == 2 || h.bits == 4) && h.planes >= 1 && h.planes * h.bits <= 4;
  const bool byte = h.bits == 8 && (h.planes == 1 || h.planes == 3);
  if (!small && !byte)
    return refuse();
  // Each plane's line must hold the whole width: 10 pixels of 1 bit need (10 + 7) / 8 = 2 bytes.
  // The pixel loop in decode_pcx relies on this to stay inside scan.
  if (h.line == 0 || h.line < (std::uint64_t{h.width} * h.bits + 7) / 8)
    return refuse();
  return h;
}

} // namespace

bool detail::sniff_pcx(Bytes bytes) { return read_header(bytes).has_value(); }

CodecResult<FlatImage> decode_pcx(Bytes bytes, const DecodeLimits &limits) {
  auto header = read_header(bytes);
  if (!header)
    return fail(header.error());
  const PcxHeader &h = *header;
  if (auto ok = check_decode_limits(limits, h.width, h.height, 3); !ok)
    return fail(ok.error());
  std::size_t data_end = bytes.size();
  const std::uint8_t *palette256 = nullptr;
  if (h.bits == 8 && h.planes == 1) {
    // The palette is a 0x0C marker and 256 * 3 = 768 bytes at the very end; 897 is 128 + 769, so
    // it cannot overlap the header. Ending the pixel data at the marker keeps the RLE loop from
    // reading palette bytes as pixels.
    if (bytes.size() >= 897 && bytes[bytes.size() - 769] == 0x0C) {
      palette256 = bytes.data() + bytes.size() - 768;
      data_end = bytes.size() - 769;
    } else if (h.palette_info != 2) {
      return fail(pcx_error("8-bit indexed PCX has no 256-colour palette"));
    }
  }
  // Holds one row at a time, its planes one after another, h.line bytes each.
  std::vector<std::uint8_t> scan(std::size_t{h.line} * h.planes);
  auto out = detail::alloc_image(std::uint64_t{h.width} * h.height * 3);
  if (!out)
    return fail(out.error());
  std::size_t pos = 128;
  for (std::uint32_t y = 0; y < h.height; ++y) {
    for (int p = 0; p < h.planes; ++p) {
      std::uint8_t *line = scan.data() + std::size_t{h.line} * p;
      for (std::uint32_t x = 0; x < h.line;) {
        if (pos >= data_end)
          return fail(pcx_error("truncated pixel RLE"));
        std::uint8_t b = bytes[pos++];
        std::uint32_t count = 1;
        // Two set top bits mark a run: 0xC5 0x07 writes five bytes of 7. Any other byte stands for
        // itself, so a value of 0xC0 or more has to come as a run.
        if ((b & 0xC0) == 0xC0) {
          count = b & 0x3F;
          if (pos >= data_end)
            return fail(pcx_error("truncated RLE packet"));
          b = bytes[pos++];
          if (count == 0 || count > h.line - x)
            return fail(pcx_error("RLE packet crosses a scanline or has zero length"));
        }
        for (; count > 0; --count)
          line[x++] = b;
      }
    }
    std::uint8_t *dst = out->data() + std::size_t{y} * h.width * 3;
    for (std::uint32_t x = 0; x < h.width; ++x, dst += 3) {
      if (h.bits < 8) {
        std::uint32_t index = 0;
        for (int p = 0; p < h.planes; ++p) {
          const std::uint32_t bit = x * h.bits;
          const std::uint8_t byte = scan[std::size_t{h.line} * p + bit / 8];
          // Pixels are packed from the high bits down: with 2 bits, x = 5 gives bit 10, so byte 1
          // is shifted right by 8 - 2 - 2 = 4. Plane 0 supplies the lowest bits of the index.
          const std::uint32_t value = (byte >> (8 - h.bits - bit % 8)) & ((1u << h.bits) - 1);
          index |= value << (p * h.bits);
        }
        const std::uint8_t *c = bytes.data() + 16 + 3 * index;
        dst[0] = c[0], dst[1] = c[1], dst[2] = c[2];
      } else if (h.planes == 3) {
        dst[0] = scan[x], dst[1] = scan[h.line + x], dst[2] = scan[2 * std::size_t{h.line} + x];
      } else if (palette256 != nullptr) {
        const std::uint8_t *c = palette256 + 3 * scan[x];
        dst[0] = c[0], dst[1] = c[1], dst[2] = c[2];
      } else {
        // Reached only with a palette_info of 2 and no trailing palette: the sample itself is the
        // grey level.
        dst[0] = dst[1] = dst[2] = scan[x];
      }
    }
  }
  auto image = new_flat_image(h.width, h.height, ChannelLayout::Rgb,
                              FlatSamples{SampleType::U8, std::move(*out)});
  if (image && h.dpi_x != 0 && h.dpi_y != 0)
    image->metadata.resolution = Resolution{float(h.dpi_x), float(h.dpi_y)};
  return image;
}

} // namespace codecs
