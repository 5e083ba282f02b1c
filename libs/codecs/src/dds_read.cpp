// DDS reading: the top mip level of a single 2-D texture, masked uncompressed pixels or
// BC1 / BC2 / BC3 blocks, into 8-bit samples.

#include "codecs/dds.hpp"
#include "codecs/decode_limits.hpp"

#include "alloc.hpp"
#include "dds_format.hpp"

#include <cstring>

namespace codecs {
namespace {

using namespace detail;

ChannelLayout layout_of(const DdsPixelFormat &format) {
  if (const auto *m = std::get_if<DdsMasked>(&format)) {
    const bool alpha = m->channels[3].present;
    if (m->luminance)
      return alpha ? ChannelLayout::GrayA : ChannelLayout::Gray;
    return alpha ? ChannelLayout::Rgba : ChannelLayout::Rgb;
  }
  return ChannelLayout::Rgba;
}

std::uint8_t to8(std::uint32_t v, const DdsChannel &c) {
  if (!c.present || c.max == 0)
    return 0;
  const std::uint64_t x = (v >> c.shift) & c.max;
  return static_cast<std::uint8_t>((x * 255 + c.max / 2) / c.max);
}

void decode_masked(const DdsMasked &m, const std::uint8_t *src, std::size_t pixels, int channels,
                   std::uint8_t *out) {
  const int order[4][4] = {{0}, {0, 3}, {0, 1, 2}, {0, 1, 2, 3}};
  for (std::size_t i = 0; i < pixels; ++i, src += m.bytes_per_pixel, out += channels) {
    std::uint32_t v = 0;
    for (int k = 0; k < m.bytes_per_pixel; ++k)
      v |= std::uint32_t{src[k]} << (8 * k);
    for (int k = 0; k < channels; ++k)
      out[k] = to8(v, m.channels[order[channels - 1][k]]);
  }
}

void decode_blocks(DdsBlocks kind, const std::uint8_t *src, std::uint32_t w, std::uint32_t h,
                   std::uint8_t *out) {
  const std::uint32_t across = (w + 3) / 4, down = (h + 3) / 4;
  const std::size_t block_bytes = kind == DdsBlocks::Dxt1 ? 8 : 16;
  for (std::uint32_t by = 0; by < down; ++by)
    for (std::uint32_t bx = 0; bx < across; ++bx, src += block_bytes) {
      std::array<Rgba8, 16> px;
      if (kind == DdsBlocks::Dxt1) {
        px = bc1_decode_block(src, true);
      } else {
        px = bc1_decode_block(src + 8, false);
        const auto alpha = kind == DdsBlocks::Dxt3 ? bc2_alpha_block(src) : bc3_alpha_block(src);
        for (int k = 0; k < 16; ++k)
          px[k][3] = alpha[k];
      }
      for (int k = 0; k < 16; ++k) {
        const std::uint32_t x = bx * 4 + k % 4, y = by * 4 + k / 4;
        if (x < w && y < h)
          std::memcpy(out + (std::size_t{y} * w + x) * 4, px[k].data(), 4);
      }
    }
}

} // namespace

CodecResult<FlatImage> decode_dds(Bytes bytes, const DecodeLimits &limits) {
  const auto malformed = [](const char *t) { return CodecError::malformed(ImageFormat::Dds, t); };
  if (bytes.size() < 4 || std::memcmp(bytes.data(), "DDS ", 4) != 0)
    return fail(malformed("missing the `DDS ` signature"));
  auto header_size = dds_read_u32(bytes, 4);
  if (!header_size)
    return fail(header_size.error());
  if (*header_size != 124)
    return fail(malformed("header size is not 124"));
  std::uint32_t field[5];
  constexpr std::size_t kAt[] = {8, 12, 16, 24, 112};
  for (int i = 0; i < 5; ++i) {
    auto v = dds_read_u32(bytes, kAt[i]);
    if (!v)
      return fail(v.error());
    field[i] = *v;
  }
  const auto [flags, height, width, depth, caps2] = field;
  if (caps2 & 0x200)
    return fail(CodecError::decode(ImageFormat::Dds, "cubemaps are not supported"));
  if ((caps2 & 0x200000) || ((flags & 0x800000) && depth >= 2))
    return fail(CodecError::decode(ImageFormat::Dds, "volume textures are not supported"));
  auto pf_flags = dds_read_u32(bytes, 80);
  if (!pf_flags)
    return fail(pf_flags.error());
  bool dx10 = false;
  if (*pf_flags & 0x4) {
    auto code = dds_read_u32(bytes, 84);
    if (!code)
      return fail(code.error());
    dx10 = *code == 0x30315844u; // "DX10"
  }
  auto format = dx10 ? dds_dx10_pixel_format(bytes) : dds_legacy_pixel_format(bytes);
  if (!format)
    return fail(format.error());
  const std::size_t offset = dx10 ? 148 : 128;
  const ChannelLayout layout = layout_of(*format);
  const int channels = channel_count(layout);
  if (auto ok = check_decode_limits_for(limits, width, height, layout, SampleType::U8); !ok)
    return fail(ok.error());
  std::uint64_t size = 0;
  const auto *m = std::get_if<DdsMasked>(&*format);
  const bool overflow =
      m != nullptr
          ? __builtin_mul_overflow(std::uint64_t{width} * m->bytes_per_pixel, height, &size)
          : __builtin_mul_overflow((std::uint64_t{width} + 3) / 4 * ((height + 3) / 4),
                                   std::get<DdsBlocks>(*format) == DdsBlocks::Dxt1 ? 8 : 16, &size);
  if (overflow)
    return fail(malformed("pixel data size overflow"));
  if (bytes.size() < offset || bytes.size() - offset < size)
    return fail(dds_truncated_data_error(size));
  auto out = alloc_image(std::uint64_t{width} * height * channels);
  if (!out)
    return fail(out.error());
  if (m != nullptr)
    decode_masked(*m, bytes.data() + offset, std::size_t{width} * height, channels, out->data());
  else
    decode_blocks(std::get<DdsBlocks>(*format), bytes.data() + offset, width, height, out->data());
  return new_flat_image(width, height, layout, FlatSamples{SampleType::U8, std::move(*out)});
}

} // namespace codecs
