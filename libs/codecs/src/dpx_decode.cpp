#include "codecs/decode_limits.hpp"
#include "codecs/dpx.hpp"

#include "dpx_words.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace codecs {
namespace {

constexpr std::uint32_t kUndefined = 0xFFFFFFFF;

CodecError malformed(std::string text) {
  return CodecError::malformed(ImageFormat::Dpx, std::move(text));
}
CodecError unsupported(std::string text) {
  return CodecError::decode(ImageFormat::Dpx, std::move(text));
}
CodecError header_ends(std::string_view field) {
  return malformed(fmt::format("the header ends before {}", field));
}
CodecError too_large() { return CodecError::limit("image too large"); }

struct Reader {
  Bytes bytes;
  bool little_endian = false;

  std::uint32_t u32(std::size_t at) const { return detail::dpx_u32(bytes, at, little_endian); }
  std::uint16_t u16(std::size_t at) const { return detail::dpx_u16(bytes, at, little_endian); }
};

struct Element {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t elements = 1;
  std::uint64_t data_offset = 0;
  std::uint64_t padding = 0;
  std::uint8_t descriptor = 0;
  std::uint8_t transfer = 255;
  std::uint8_t colorimetric = 255;
  unsigned bits = 0;
  unsigned packing = 0;
  ChannelLayout layout = ChannelLayout::Gray;
};

CodecResult<Element> read_dpx_header(const Reader &r) {
  const std::size_t size = r.bytes.size();
  if (size < 8)
    return fail(header_ends("the image data offset"));
  if (size < 770)
    return fail(header_ends("the orientation"));
  if (size < 772)
    return fail(header_ends("the element count"));
  Element e;
  e.elements = r.u16(770);
  if (e.elements < 1 || e.elements > 8)
    return fail(malformed(fmt::format("invalid number of image elements {}", e.elements)));
  if (size < 776)
    return fail(header_ends("the line length"));
  e.width = r.u32(772);
  if (size < 780)
    return fail(header_ends("the line count"));
  e.height = r.u32(776);
  if (size < 816)
    return fail(header_ends("image element 1"));
  const std::uint32_t sign = r.u32(780);
  const std::uint32_t element_offset = r.u32(808);
  const std::uint32_t padding = r.u32(812);
  e.data_offset = element_offset == 0 || element_offset == kUndefined ? r.u32(4) : element_offset;
  e.padding = padding == kUndefined ? 0 : padding;
  e.descriptor = r.bytes[800];
  e.transfer = r.bytes[801];
  e.colorimetric = r.bytes[802];
  e.bits = r.bytes[803];
  e.packing = r.u16(804);
  const std::uint16_t encoding = r.u16(806);

  switch (e.descriptor) {
  case 6:
    e.layout = ChannelLayout::Gray;
    break;
  case 50:
    e.layout = ChannelLayout::Rgb;
    break;
  case 51:
    e.layout = ChannelLayout::Rgba;
    break;
  default:
    return fail(unsupported(fmt::format(
        "descriptor {} is not supported (only 6 luma, 50 RGB and 51 RGBA)", e.descriptor)));
  }
  if (sign == 1)
    return fail(unsupported("data sign 1 (signed samples) is not supported"));
  if (encoding != 0)
    return fail(unsupported(
        fmt::format("encoding {} (run-length encoded data) is not supported", encoding)));
  if (e.bits != 8 && e.bits != 10 && e.bits != 12 && e.bits != 16)
    return fail(
        unsupported(fmt::format("bit size {} is not supported (only 8, 10, 12 and 16)", e.bits)));
  const bool packing_ok =
      e.packing == 0 || (e.bits == 10 && e.packing <= 2) || (e.bits == 12 && e.packing == 1);
  if (!packing_ok)
    return fail(
        unsupported(fmt::format("packing {} is not supported at {} bits", e.packing, e.bits)));
  return e;
}

struct RowPlan {
  std::uint64_t samples = 0; // per row
  std::uint64_t row_bytes = 0;
  std::uint64_t stride = 0;
};

bool span_fits(const RowPlan &p, std::uint32_t height, std::uint64_t available,
               std::uint64_t &needed) {
  return !__builtin_mul_overflow(p.stride, std::uint64_t{height} - 1, &needed) &&
         !__builtin_add_overflow(needed, p.row_bytes, &needed) && needed <= available;
}

CodecResult<std::vector<std::uint16_t>> unpack_rows(const Reader &r, std::uint64_t data_offset,
                                                    const RowPlan &plan, std::uint32_t height,
                                                    unsigned bits, unsigned packing) {
  std::uint64_t count = 0;
  if (__builtin_mul_overflow(plan.samples, std::uint64_t{height}, &count) || count > SIZE_MAX / 2)
    return fail(too_large());
  std::vector<std::uint16_t> values(static_cast<std::size_t>(count));
  for (std::uint32_t y = 0; y < height; ++y) {
    const auto start = static_cast<std::size_t>(data_offset + y * plan.stride);
    auto row = std::span(values).subspan(static_cast<std::size_t>(y * plan.samples),
                                         static_cast<std::size_t>(plan.samples));
    if (auto ok = dpx_unpack_row(r.bytes.subspan(start), r.little_endian, bits, packing, row); !ok)
      return fail(ok.error());
  }
  return values;
}

CodecResult<FlatImage> build_image(const Element &e, std::vector<std::uint16_t> values) {
  if (e.bits == 8)
    return new_flat_image(e.width, e.height, e.layout, {SampleType::U8, narrow_to_u8(values)});
  if (e.bits == 16)
    return flat_image_from_u16(e.width, e.height, e.layout, values);
  return flat_image_from_u16(e.width, e.height, e.layout,
                             dpx_scale_to_u16(values, (1u << e.bits) - 1));
}

} // namespace

CodecResult<FlatImage> decode_dpx(Bytes bytes, const DecodeLimits &limits) {
  if (bytes.size() < 4 || !(std::equal(bytes.begin(), bytes.begin() + 4, "SDPX") ||
                            std::equal(bytes.begin(), bytes.begin() + 4, "XPDS")))
    return fail(malformed("missing SDPX/XPDS magic number"));
  const Reader r{bytes, bytes[0] == 'X'};
  auto e = read_dpx_header(r);
  if (!e)
    return fail(e.error());
  const std::uint64_t channels = channel_count(e->layout);
  const std::uint64_t sample_bytes = e->bits == 8 ? 1 : 2;
  if (auto ok = check_decode_limits(limits, e->width, e->height, channels * sample_bytes); !ok)
    return fail(ok.error());
  if (e->data_offset > bytes.size())
    return fail(malformed("the image data offset is past the end of the file"));
  const std::uint64_t available = bytes.size() - e->data_offset;

  RowPlan plan;
  plan.samples = std::uint64_t{e->width} * channels;
  auto row_bytes = dpx_row_bytes(plan.samples, e->bits, e->packing);
  if (!row_bytes)
    return fail(row_bytes.error());
  plan.row_bytes = *row_bytes;
  if (__builtin_add_overflow(plan.row_bytes, e->padding, &plan.stride))
    return fail(too_large());
  std::uint64_t needed = 0;
  const std::uint64_t tight = plan.samples * e->bits / 8;
  if ((e->bits == 8 || e->bits == 16) && e->padding == 0 && plan.row_bytes != tight &&
      !span_fits(plan, e->height, available, needed))
    plan.row_bytes = plan.stride = tight;
  if (__builtin_mul_overflow(plan.stride, std::uint64_t{e->height} - 1, &needed) ||
      __builtin_add_overflow(needed, plan.row_bytes, &needed))
    return fail(too_large());
  if (needed > available)
    return fail(malformed("truncated image data"));

  auto values = unpack_rows(r, e->data_offset, plan, e->height, e->bits, e->packing);
  if (!values)
    return fail(values.error());
  auto image = build_image(*e, std::move(*values));
  if (!image)
    return image;
  if (e->elements >= 2) {
    LoadWarning w;
    w.kind = LoadWarning::Kind::ImageElements;
    w.values[0] = e->elements;
    image->warnings.push_back(w);
  }
  if (e->transfer != 255 || e->colorimetric != 255) {
    LoadWarning w;
    w.kind = LoadWarning::Kind::DpxTransfer;
    w.values[0] = e->transfer;
    w.values[1] = e->colorimetric;
    image->warnings.push_back(w);
  }
  image->metadata.text = dpx_text_entries(bytes, r.little_endian, e->transfer, e->colorimetric);
  return image;
}

CodecResult<FlatImage> decode_cineon(Bytes bytes, const DecodeLimits &limits) {
  static constexpr std::uint8_t kMagic[] = {0x80, 0x2A, 0x5F, 0xD7};
  if (bytes.size() < 4 || !std::equal(bytes.begin(), bytes.begin() + 4, kMagic))
    return fail(malformed("missing the Cineon magic number (802A5FD7)"));
  const Reader r{bytes, false};
  if (bytes.size() < 8)
    return fail(header_ends("the image data offset"));
  const std::uint64_t data_offset = r.u32(4);
  if (bytes.size() < 194)
    return fail(header_ends("the channel count"));
  if (bytes.size() < 199)
    return fail(header_ends("the bits per pixel"));
  const unsigned channels = bytes[193];
  const unsigned bits = bytes[198];
  if (bits != 10)
    return fail(unsupported(fmt::format("{}-bit samples (Cineon frames are 10-bit)", bits)));
  if (channels != 1 && channels != 3)
    return fail(unsupported(fmt::format("{} channels (Cineon frames have 1 or 3)", channels)));
  if (bytes.size() < 204)
    return fail(header_ends("the pixels per line"));
  const std::uint32_t width = r.u32(200);
  if (bytes.size() < 208)
    return fail(header_ends("the lines per image"));
  const std::uint32_t height = r.u32(204);
  const ChannelLayout layout = channels == 1 ? ChannelLayout::Gray : ChannelLayout::Rgb;
  if (auto ok = check_decode_limits_for(limits, width, height, layout, SampleType::U16); !ok)
    return fail(ok.error());
  if (data_offset > bytes.size())
    return fail(malformed("the image data offset is past the end of the file"));

  RowPlan plan;
  plan.samples = std::uint64_t{width} * channels;
  plan.row_bytes = plan.stride = (plan.samples + 2) / 3 * 4;
  std::uint64_t total = 0;
  if (__builtin_mul_overflow(plan.row_bytes, std::uint64_t{height}, &total))
    return fail(too_large());
  if (total > bytes.size() - data_offset)
    return fail(malformed("truncated image data"));
  auto values = unpack_rows(r, data_offset, plan, height, 10, 1);
  if (!values)
    return fail(values.error());
  return flat_image_from_u16(width, height, layout, cineon_scale_to_u16(*values));
}

} // namespace codecs
