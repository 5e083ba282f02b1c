#include "dds_format.hpp"

#include <bit>
#include <fmt/format.h>

namespace codecs::detail {
namespace {

constexpr ImageFormat kDds = ImageFormat::Dds;

CodecError malformed(std::string text) { return CodecError::malformed(kDds, std::move(text)); }
CodecError refused(std::string text) { return CodecError::decode(kDds, std::move(text)); }

std::string four_cc(std::uint32_t code) {
  std::string s;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>(code >> (8 * i));
    if (c < 0x20 || c > 0x7e)
      return std::to_string(code);
    s += c;
  }
  return s;
}

constexpr std::uint32_t cc(const char (&s)[5]) {
  return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
         std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

CodecResult<DdsChannel> channel(std::uint32_t mask, int bits) {
  if (mask == 0)
    return DdsChannel{};
  const int shift = std::countr_zero(mask);
  const std::uint32_t run = mask >> shift;
  if ((run & (run + 1)) != 0 || (bits < 32 && (mask >> bits) != 0))
    return fail(malformed(
        fmt::format("channel mask {:#x} is not a contiguous field of a {}-bit pixel", mask, bits)));
  return DdsChannel{true, shift, run};
}

CodecResult<DdsPixelFormat> masked(bool luminance, std::uint32_t bits,
                                   const std::array<std::uint32_t, 4> &masks) {
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return fail(malformed(fmt::format("{} bits per pixel is not 8, 16, 24 or 32", bits)));
  DdsMasked m;
  m.luminance = luminance;
  m.bytes_per_pixel = static_cast<int>(bits / 8);
  for (int i = 0; i < 4; ++i) {
    auto c = channel(masks[i], static_cast<int>(bits));
    if (!c)
      return fail(c.error());
    m.channels[i] = *c;
  }
  return m;
}

Rgba8 expand565(std::uint16_t v) {
  const int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
  return {static_cast<std::uint8_t>((r * 255 + 15) / 31),
          static_cast<std::uint8_t>((g * 255 + 31) / 63),
          static_cast<std::uint8_t>((b * 255 + 15) / 31), 255};
}

} // namespace

CodecResult<std::uint32_t> dds_read_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
  if (bytes.size() < 4 || at > bytes.size() - 4)
    return fail(malformed("truncated header"));
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
         std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

CodecResult<DdsPixelFormat> dds_legacy_pixel_format(std::span<const std::uint8_t> bytes) {
  std::uint32_t f[7];
  for (int i = 0; i < 7; ++i) {
    auto v = dds_read_u32(bytes, 80 + 4u * i);
    if (!v)
      return fail(v.error());
    f[i] = *v;
  }
  const std::uint32_t flags = f[0], code = f[1], bits = f[2];
  if (flags & 0x4) {
    if (code == cc("DXT1"))
      return DdsBlocks::Dxt1;
    if (code == cc("DXT3"))
      return DdsBlocks::Dxt3;
    if (code == cc("DXT5"))
      return DdsBlocks::Dxt5;
    if (code == cc("DXT2") || code == cc("DXT4"))
      return fail(refused("premultiplied-alpha DXT2/DXT4 textures are not supported"));
    return fail(refused(
        fmt::format("compression `{}` is not supported (DXT1, DXT3 and DXT5 are)", four_cc(code))));
  }
  const std::uint32_t alpha = (flags & 0x1) ? f[6] : 0;
  if (flags & 0x40)
    return masked(false, bits, {f[3], f[4], f[5], alpha});
  if (flags & 0x20000)
    return masked(true, bits, {f[3], 0, 0, alpha});
  return fail(refused(fmt::format(
      "pixel format flags {:#x} are not RGB, luminance or a supported compression", flags)));
}

CodecResult<DdsPixelFormat> dds_dx10_pixel_format(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 144)
    return fail(malformed("truncated header"));
  const std::uint32_t dxgi = *dds_read_u32(bytes, 128), dimension = *dds_read_u32(bytes, 132),
                      misc = *dds_read_u32(bytes, 136), array = *dds_read_u32(bytes, 140);
  if (misc & 0x4)
    return fail(refused("cubemaps are not supported"));
  if (dimension != 3)
    return fail(
        refused(fmt::format("only 2D textures are supported (resource dimension {})", dimension)));
  if (array >= 2)
    return fail(refused(fmt::format("texture arrays are not supported ({} textures)", array)));
  if (dxgi >= 27 && dxgi <= 29)
    return masked(false, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000u});
  if (dxgi == 87 || dxgi == 90 || dxgi == 91)
    return masked(false, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000u});
  if (dxgi == 88 || dxgi == 92 || dxgi == 93)
    return masked(false, 32, {0xFF0000, 0xFF00, 0xFF, 0});
  if (dxgi >= 70 && dxgi <= 72)
    return DdsBlocks::Dxt1;
  if (dxgi >= 73 && dxgi <= 75)
    return DdsBlocks::Dxt3;
  if (dxgi >= 76 && dxgi <= 78)
    return DdsBlocks::Dxt5;
  return fail(refused(fmt::format(
      "DXGI format {} is not supported (BC1, BC2, BC3 and 8-bit RGBA or BGRA are)", dxgi)));
}

std::array<Rgba8, 16> bc1_decode_block(const std::uint8_t *block, bool allow_transparent) {
  const auto c0 = static_cast<std::uint16_t>(block[0] | block[1] << 8);
  const auto c1 = static_cast<std::uint16_t>(block[2] | block[3] << 8);
  const Rgba8 a = expand565(c0), b = expand565(c1);
  Rgba8 palette[4] = {a, b, {}, {}};
  for (int k = 0; k < 3; ++k) {
    if (allow_transparent && c0 <= c1) {
      palette[2][k] = static_cast<std::uint8_t>((a[k] + b[k] + 1) / 2);
      palette[3][k] = 0;
    } else {
      palette[2][k] = static_cast<std::uint8_t>((2 * a[k] + b[k] + 1) / 3);
      palette[3][k] = static_cast<std::uint8_t>((a[k] + 2 * b[k] + 1) / 3);
    }
  }
  palette[2][3] = 255;
  palette[3][3] = allow_transparent && c0 <= c1 ? 0 : 255;
  const std::uint32_t indices =
      block[4] | block[5] << 8 | block[6] << 16 | std::uint32_t{block[7]} << 24;
  std::array<Rgba8, 16> out;
  for (int i = 0; i < 16; ++i)
    out[i] = palette[(indices >> (2 * i)) & 3];
  return out;
}

std::array<std::uint8_t, 16> bc2_alpha_block(const std::uint8_t *block) {
  std::array<std::uint8_t, 16> out;
  for (int i = 0; i < 16; ++i)
    out[i] = static_cast<std::uint8_t>(((block[i / 2] >> (4 * (i % 2))) & 15) * 17);
  return out;
}

std::array<std::uint8_t, 16> bc3_alpha_block(const std::uint8_t *block) {
  const int a0 = block[0], a1 = block[1];
  int palette[8] = {a0, a1};
  if (a0 > a1) {
    for (int i = 1; i < 7; ++i)
      palette[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
  } else {
    for (int i = 1; i < 5; ++i)
      palette[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
    palette[6] = 0;
    palette[7] = 255;
  }
  std::uint64_t bits = 0;
  for (int i = 0; i < 6; ++i)
    bits |= std::uint64_t{block[2 + i]} << (8 * i);
  std::array<std::uint8_t, 16> out;
  for (int i = 0; i < 16; ++i)
    out[i] = static_cast<std::uint8_t>(palette[(bits >> (3 * i)) & 7]);
  return out;
}

CodecError dds_truncated_data_error(std::uint64_t bytes) {
  return malformed(fmt::format("truncated pixel data: {} bytes needed", bytes));
}

} // namespace codecs::detail
