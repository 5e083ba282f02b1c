/*
 * Turns the merged image into 8-bit RGBA. All planes are decoded together, the needed ones are
 * reduced to 8 bits, and the color mode decides how they combine into a pixel. extra_channel_info
 * tells whether the plane after the colour planes serves as alpha; without it the image is opaque.
 * RGB colour under alpha is blended with white and has to be un-matted once: from the original
 * samples at 16 or 32 bits, through a table at 8 bits.
 */
#include "psd/psd_merged.hpp"

#include "psd/descriptor_read.hpp"
#include "psd/psd_bytes.hpp"
#include "psd/psd_sections.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

namespace psd {
namespace {

using Kind = PsdColorMode::Kind;

// 0 means no fixed number of colour planes, which extra_channel_info answers with no alpha. Modes
// not named here use a single plane.
std::size_t colour_channels(Kind kind) {
  switch (kind) {
  case Kind::Rgb:
  case Kind::Lab:
    return 3;
  case Kind::Cmyk:
    return 4;
  case Kind::Multichannel:
  case Kind::Unknown:
    return 0;
  default:
    return 1;
  }
}

// The index counts 4-byte samples, not bytes, and the caller must keep it within the plane.
float be_float(std::span<const std::uint8_t> bytes, std::size_t i) {
  std::uint32_t bits = 0;
  for (std::size_t b = 0; b < 4; ++b)
    bits = (bits << 8) | bytes[4 * i + b];
  return std::bit_cast<float>(bits);
}

// NaN is handled first because clamp would pass it on to lround, whose result is then unspecified.
// 0.5 becomes 127.5 and rounds to 128.
std::uint8_t float_to_byte(float v) {
  if (std::isnan(v))
    return 0;
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0F, 1.0F) * 255.0F));
}

// Used only for depths of at least 16, so anything other than 16 is read as a 32-bit float.
float sample_fraction(std::span<const std::uint8_t> plane, std::uint16_t depth, std::size_t i) {
  if (depth == 16)
    return static_cast<float>((plane[2 * i] << 8) | plane[2 * i + 1]) / 65535.0F;
  return be_float(plane, i);
}

std::vector<std::string> alpha_names(const PsdFile &file) {
  std::vector<std::string> names;
  const auto find = [&](std::uint16_t id) -> const ImageResource * {
    for (const ImageResource &resource : file.image_resources)
      if (resource.id == id)
        return &resource;
    return nullptr;
  };
  // Unicode names win over the Pascal ones whenever their resource exists, even if it yields no
  // names. There is no stored count to go by: each loop runs until a read fails, so a truncated
  // last name is left out.
  if (const ImageResource *unicode = find(1045)) {
    PsdCursor cursor(unicode->data);
    while (auto units = read_unicode_string(cursor))
      names.push_back(unicode_to_string(*units));
  } else if (const ImageResource *pascal = find(1006)) {
    PsdCursor cursor(pascal->data);
    while (auto name = read_pascal_string(cursor, 1))
      names.push_back(utf8_replacing(*name));
  }
  return names;
}

Bytes unmatte_table() {
  Bytes table(65536);
  for (unsigned alpha = 0; alpha < 256; ++alpha)
    for (unsigned colour = 0; colour < 256; ++colour) {
      unsigned value = colour;
      // Undoes a blend with white, rounding to nearest: alpha 128 and colour 191 give (255 * 64 +
      // 64) / 128 = 128. Alpha 0 would divide by zero and 255 changes nothing, so both keep the
      // colour. Sums up to 255 give 0, which also keeps the unsigned subtraction from wrapping.
      if (alpha != 0 && alpha != 255)
        value = colour + alpha <= 255
                    ? 0
                    : std::min(255U, (255 * (colour + alpha - 255) + alpha / 2) / alpha);
      table[alpha * 256 + colour] = static_cast<std::uint8_t>(value);
    }
  return table;
}

} // namespace

// Depths 8, 16 and 32 return fewer than width * height samples when the plane is short, so callers
// have to check the size. Depth 1 returns the full count.
PsdResult<Bytes> convert_plane_to_8bit(std::span<const std::uint8_t> plane, std::uint16_t depth,
                                       std::uint64_t width, std::uint64_t height) {
  if (width != 0 && height > UINT64_MAX / width)
    return std::unexpected(PsdError::limit("plane size overflow"));
  const std::uint64_t count = width * height;
  Bytes out;
  switch (depth) {
  case 1: {
    // Rows start on a byte boundary: a width of 10 takes 2 bytes.
    const std::uint64_t row = (width + 7) / 8;
    out.resize(static_cast<std::size_t>(count));
    for (std::uint64_t y = 0; y < height; ++y)
      for (std::uint64_t x = 0; x < width; ++x) {
        const std::uint64_t at = y * row + x / 8;
        // The leftmost pixel is the highest bit and a set bit is black. Bits beyond the end of the
        // plane count as unset and come out as 255.
        const bool set = at < plane.size() && (plane[at] >> (7 - x % 8)) & 1;
        out[y * width + x] = set ? 0 : 255;
      }
    return out;
  }
  case 8:
    return Bytes(plane.begin(), plane.begin() + std::min<std::size_t>(plane.size(), count));
  case 16:
  case 32:
    out.resize(
        static_cast<std::size_t>(std::min<std::uint64_t>(count, plane.size() / (depth / 8))));
    // Scales 16-bit samples with rounding: 32768 gives (32768 * 255 + 32767) / 65535 = 128. The
    // largest product fits in 32 bits.
    for (std::size_t i = 0; i < out.size(); ++i)
      out[i] = depth == 16 ? static_cast<std::uint8_t>(
                                 (((plane[2 * i] << 8) | plane[2 * i + 1]) * 255U + 32767) / 65535)
                           : float_to_byte(be_float(plane, i));
    return out;
  default:
    return std::unexpected(PsdError::unsupported(fmt::format("depth {}", depth)));
  }
}

// Decides whether the first plane after the colour planes is transparency or just a saved channel.
// The checks run from a missing extra plane, through explicit block keys and the merged_alpha
// flag, to the channel names as the last resort.
bool extra_channel_info(const PsdFile &file) {
  const std::size_t colour = colour_channels(file.header.color_mode.kind);
  if (colour == 0 || file.header.channels <= colour)
    return false;
  for (const TaggedBlock &block : file.global_blocks)
    if (block.key == fourcc("Mtrn") || block.key == fourcc("Mt16") || block.key == fourcc("Mt32"))
      return true;
  // A file without layer info also counts its extra plane as alpha.
  if (!file.layer_info || file.layer_info->merged_alpha)
    return true;
  if (!file.layer_info_block)
    return false;
  const std::vector<std::string> names = alpha_names(file);
  // There must be one name per extra channel: an RGB file with 5 channels needs two, the first
  // being exactly Transparency.
  return names.size() == file.header.channels - colour && !names.empty() &&
         names.front() == "Transparency";
}

namespace {

PsdResult<Rgba8> assemble_rgba8(const PsdFile &file) {
  const PsdHeader &header = file.header;
  if (auto valid = validate_header(header); !valid)
    return std::unexpected(std::move(valid.error()));
  const std::uint64_t pixels = std::uint64_t{header.width} * header.height;
  if (pixels > (1ULL << 31))
    return std::unexpected(PsdError::limit("RGBA output exceeds MAX_DECODED_BYTES"));
  const Kind kind = header.color_mode.kind;
  if (kind == Kind::Multichannel || kind == Kind::Lab || kind == Kind::Unknown)
    return std::unexpected(
        PsdError::unsupported(fmt::format("rgba8 for color mode {}", header.color_mode.name())));
  const std::size_t colour = colour_channels(kind);
  // Also rules out zero channels, which would divide by zero when the plane size is computed.
  if (header.channels < colour)
    return std::unexpected(PsdError::invalid("fewer channels than the color mode requires"));
  const ChannelLayout layout{header.channels, header.width, header.height, header.depth,
                             header.is_psb};
  auto decoded = decode_channel(file.merged_image.compression, file.merged_image.data, layout);
  if (!decoded)
    return std::unexpected(std::move(decoded.error()));
  // Planes lie one after another with equal size, so plane k starts at k * plane_size.
  const std::uint64_t plane_size = decoded->size() / header.channels;
  const auto plane = [&](std::size_t k) {
    return std::span<const std::uint8_t>(*decoded).subspan(static_cast<std::size_t>(k * plane_size),
                                                           static_cast<std::size_t>(plane_size));
  };
  const bool has_alpha = extra_channel_info(file);
  const auto n = static_cast<std::size_t>(pixels);
  std::vector<Bytes> planes;
  // Extra planes beyond the alpha are decoded but not converted.
  for (std::size_t k = 0; k < colour + (has_alpha ? 1 : 0); ++k) {
    auto converted = convert_plane_to_8bit(plane(k), header.depth, header.width, header.height);
    if (!converted)
      return std::unexpected(std::move(converted.error()));
    // The loops below index the planes without bounds checks and depend on this.
    if (converted->size() != n)
      return std::unexpected(PsdError::invalid("channel size mismatch"));
    planes.push_back(std::move(*converted));
  }
  // Deep RGB colour under alpha is un-matted from the full-precision samples.
  if (has_alpha && kind == Kind::Rgb && header.depth >= 16)
    for (std::size_t c = 0; c < 3; ++c)
      for (std::size_t i = 0; i < n; ++i) {
        // Plane 3 is alpha because RGB has three colour planes. Alpha 0.5 with value 0.75 gives
        // (0.75 + 0.5 - 1) / 0.5 = 0.5; alpha 0 leaves the value alone. Results below 0 are
        // clamped when converted.
        const float a = sample_fraction(plane(3), header.depth, i);
        float v = sample_fraction(plane(c), header.depth, i);
        if (a > 0)
          v = (v + a - 1) / a;
        planes[c][i] = float_to_byte(v);
      }
  // Filled with 255 so that pixels stay opaque when no alpha is written.
  Rgba8 image{Bytes(n * 4, 255), header.width, header.height};
  const Bytes &palette = file.color_mode_data;
  // The palette is three runs of 256 bytes, reds, greens, then blues. Entries missing from a short
  // palette read as 0.
  const auto palette_at = [&](std::size_t at) -> std::uint8_t {
    return at < palette.size() ? palette[at] : 0;
  };
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t *out = &image.pixels[4 * i];
    if (kind == Kind::Rgb) {
      out[0] = planes[0][i], out[1] = planes[1][i], out[2] = planes[2][i];
    } else if (kind == Kind::Cmyk) {
      // 255 means no ink in these planes, so multiplying by black gives the colour: 200 with k 128
      // yields (25600 + 127) / 255 = 100.
      const unsigned k = planes[3][i];
      for (std::size_t c = 0; c < 3; ++c)
        out[c] = static_cast<std::uint8_t>((planes[c][i] * k + 127) / 255);
    } else if (kind == Kind::Indexed) {
      const std::size_t index = planes[0][i];
      out[0] = palette_at(index), out[1] = palette_at(index + 256),
      out[2] = palette_at(index + 512);
    } else {
      out[0] = out[1] = out[2] = planes[0][i];
    }
    if (has_alpha)
      out[3] = planes[colour][i];
  }
  // Runs after the assembly because it looks up the alpha already stored in each pixel. Deeper
  // images had this done above and must not go through it again.
  if (has_alpha && kind == Kind::Rgb && header.depth == 8) {
    const Bytes table = unmatte_table();
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t c = 0; c < 3; ++c)
        image.pixels[4 * i + c] = table[image.pixels[4 * i + 3] * 256U + image.pixels[4 * i + c]];
  }
  return image;
}

} // namespace

// Large dimensions can exhaust memory in any of the buffers, so bad_alloc becomes an ordinary
// PsdError; other exceptions pass through.
PsdResult<Rgba8> merged_to_rgba8(const PsdFile &file) {
  try {
    return assemble_rgba8(file);
  } catch (const std::bad_alloc &) {
    return std::unexpected(PsdError::limit("not enough memory for RGBA output"));
  }
}

} // namespace psd
