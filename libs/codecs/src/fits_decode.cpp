#include "codecs/decode_limits.hpp"
#include "codecs/fits.hpp"

#include "base/ascii.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace codecs {
namespace {

constexpr std::uint64_t kBlockBytes = 2880;
constexpr int kMaxExtensions = 1000;

CodecError malformed(std::string text) {
  return CodecError::malformed(ImageFormat::Fits, std::move(text));
}

struct ImageUnit {
  FitsHeader header;
  std::optional<FitsHeader> primary; // only when the image is an extension
};

std::string trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ')
    s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ')
    s.remove_suffix(1);
  return std::string(s);
}

std::optional<std::string> quoted_value(const FitsHeader &h, std::string_view keyword) {
  const FitsCard *card = fits_find_card(h.cards, keyword);
  if (card == nullptr || card->value.kind != FitsValue::Kind::Quoted)
    return std::nullopt;
  return trimmed(card->value.text);
}

CodecResult<ImageUnit> find_image_unit(Bytes bytes) {
  auto primary = fits_read_header(bytes, 0);
  if (!primary)
    return fail(primary.error());
  const FitsCard *simple = fits_find_card(primary->cards, "SIMPLE");
  if (simple == nullptr || simple->value.kind == FitsValue::Kind::None)
    return fail(malformed("missing SIMPLE"));
  auto axes = fits_axes(*primary);
  if (!axes)
    return fail(axes.error());
  if (axes->size() >= 2)
    return ImageUnit{std::move(*primary), std::nullopt};

  auto size = fits_data_size(*primary, fits_card_int(primary->cards, "BITPIX").value_or(8));
  if (!size)
    return fail(size.error());
  std::uint64_t data_offset = primary->data_offset;
  bool tile_compressed_seen = false;
  bool zimage_decided = false;
  for (int n = 0; n < kMaxExtensions; ++n) {
    std::uint64_t padded = 0;
    std::uint64_t next = 0;
    if (__builtin_mul_overflow((*size + kBlockBytes - 1) / kBlockBytes, kBlockBytes, &padded) ||
        __builtin_add_overflow(data_offset, padded, &next))
      return fail(malformed("data size overflows"));
    if (next >= bytes.size())
      break;
    auto header = fits_read_header(bytes, next);
    if (!header)
      return fail(header.error());
    if (auto xtension = quoted_value(*header, "XTENSION")) {
      if (*xtension == "IMAGE") {
        auto ext_axes = fits_axes(*header);
        if (!ext_axes)
          return fail(ext_axes.error());
        if (ext_axes->size() >= 2)
          return ImageUnit{std::move(*header), std::move(*primary)};
      } else if (*xtension == "BINTABLE" && !zimage_decided) {
        if (const FitsCard *z = fits_find_card(header->cards, "ZIMAGE")) {
          zimage_decided = true;
          tile_compressed_seen = z->value.kind == FitsValue::Kind::Other && z->value.text == "T";
        }
      }
    }
    size = fits_data_size(*header, fits_card_int(header->cards, "BITPIX").value_or(8));
    if (!size)
      return fail(size.error());
    data_offset = header->data_offset;
  }
  if (tile_compressed_seen)
    return fail(CodecError::decode(
        ImageFormat::Fits,
        "tile-compressed FITS (fpack) is not supported; decompress it with funpack first"));
  return fail(malformed("the file holds no image"));
}

bool is_top_down(const std::vector<FitsCard> &cards) {
  const auto order = fits_row_order(cards);
  if (!order || order->size() != 8)
    return false;
  return base::ascii_lowered(*order) == "top-down";
}

SampleType choose_sample_type(const FitsSampleFormat &f) {
  if (f.bscale != 1.0)
    return SampleType::F32;
  const bool integral = f.bzero - std::trunc(f.bzero) == 0.0;
  if (f.bitpix == 8)
    return f.bzero == 0.0 ? SampleType::U8 : (integral ? SampleType::U16 : SampleType::F32);
  if (f.bitpix == 16 && integral)
    return SampleType::U16;
  return SampleType::F32;
}

struct Geometry {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t channels = 1;
  std::uint64_t count = 0;
  bool top_down = false;

  std::uint64_t index(std::uint64_t i) const {
    return fits_sample_index(width * height, width, top_down, height, channels, i);
  }
};

std::vector<float> convert_f32(Bytes data, const FitsSampleFormat &f, const Geometry &g) {
  double maximum = 0;
  for (std::uint64_t i = 0; i < g.count; ++i) {
    const FitsSample s = fits_sample(data, f, i);
    if (s.valid && !std::isnan(s.value))
      maximum = std::max(maximum, s.value);
  }
  const double divisor = maximum <= 2 ? 1.0 : (maximum <= 65535 ? 65535.0 : maximum);
  std::vector<float> out(g.count, 0.0f);
  for (std::uint64_t i = 0; i < g.count; ++i) {
    const FitsSample s = fits_sample(data, f, i);
    if (s.valid)
      out[g.index(i)] = static_cast<float>(s.value / divisor);
  }
  return out;
}

std::optional<std::vector<std::uint16_t>> convert_u16(Bytes data, const FitsSampleFormat &f,
                                                      const Geometry &g) {
  std::vector<std::uint16_t> out(g.count, 0);
  for (std::uint64_t i = 0; i < g.count; ++i) {
    const FitsSample s = fits_sample(data, f, i);
    if (!s.valid)
      continue;
    if (!(s.value >= 0 && s.value <= 65535))
      return std::nullopt;
    out[g.index(i)] = static_cast<std::uint16_t>(std::trunc(s.value));
  }
  return out;
}

std::vector<std::uint8_t> convert_u8(Bytes data, const FitsSampleFormat &f, const Geometry &g) {
  std::vector<std::uint8_t> out(g.count, 0);
  for (std::uint64_t i = 0; i < g.count; ++i) {
    const FitsSample s = fits_sample(data, f, i);
    if (s.valid)
      out[g.index(i)] =
          static_cast<std::uint8_t>(std::trunc(std::min(255.0, std::max(0.0, s.value))));
  }
  return out;
}

bool dropped_keyword(std::string_view k) {
  static constexpr std::array<std::string_view, 16> kDropped = {
      "END",    "NAXIS",  "SIMPLE",   "BITPIX", "EXTEND",  "BSCALE",  "BZERO",   "BLANK",
      "PCOUNT", "GCOUNT", "XTENSION", "ZIMAGE", "DATASUM", "DATAMIN", "DATAMAX", "CHECKSUM"};
  return k == "ROWORDER" || is_naxis_n_keyword(k) ||
         std::find(kDropped.begin(), kDropped.end(), k) != kDropped.end();
}

void append_text_entries(const FitsHeader &header, std::vector<TextEntry> &out) {
  for (const FitsCard &card : header.cards) {
    if (!card.hierarch && dropped_keyword(card.keyword))
      continue;
    if (card.hierarch || card.value.kind != FitsValue::Kind::None)
      out.push_back({card.keyword, card.value.text});
    else if (!card.keyword.empty())
      out.push_back({card.keyword, trimmed(card.comment)});
    else if (auto text = trimmed(card.comment); !text.empty())
      out.push_back({"COMMENT", std::move(text)});
  }
}

CodecResult<FlatImage> build_image(Bytes data, FitsSampleFormat f, const Geometry &g,
                                   SampleType type, ChannelLayout layout) {
  const auto w = static_cast<std::uint32_t>(g.width);
  const auto h = static_cast<std::uint32_t>(g.height);
  if (type == SampleType::U8)
    return new_flat_image(w, h, layout, {SampleType::U8, convert_u8(data, f, g)});
  if (type == SampleType::U16)
    if (auto values = convert_u16(data, f, g))
      return flat_image_from_u16(w, h, layout, *values);
  const std::vector<float> values = convert_f32(data, f, g);
  return flat_image_from_f32_samples(w, h, layout, values);
}

} // namespace

FitsSample fits_sample(Bytes data, const FitsSampleFormat &f, std::uint64_t i) {
  const std::uint64_t size = static_cast<std::uint64_t>(f.bitpix < 0 ? -f.bitpix : f.bitpix) / 8;
  std::uint64_t begin = 0;
  if (size == 0 || __builtin_mul_overflow(i, size, &begin) || begin > data.size() ||
      data.size() - begin < size)
    return {};
  std::uint64_t raw = 0;
  for (std::uint64_t k = 0; k < size; ++k)
    raw = (raw << 8) | data[begin + k];
  double value = 0;
  std::optional<std::int64_t> integer;
  switch (f.bitpix) {
  case 8:
    integer = static_cast<std::int64_t>(raw);
    break;
  case 16:
    integer = static_cast<std::int16_t>(raw);
    break;
  case 32:
    integer = static_cast<std::int32_t>(raw);
    break;
  case 64:
    integer = static_cast<std::int64_t>(raw);
    break;
  case -32:
    value = std::bit_cast<float>(static_cast<std::uint32_t>(raw));
    break;
  case -64:
    value = std::bit_cast<double>(raw);
    break;
  default:
    return {};
  }
  if (integer) {
    if (f.blank && *integer == *f.blank)
      return {};
    value = static_cast<double>(*integer);
  }
  value = value * f.bscale + f.bzero;
  if (!integer && !std::isfinite(value))
    return {};
  return {true, value};
}

std::uint64_t fits_sample_index(std::uint64_t plane_size, std::uint64_t width, bool top_down,
                                std::uint64_t height, std::uint64_t channels, std::uint64_t i) {
  const std::uint64_t plane = i / plane_size;
  const std::uint64_t r = i % plane_size;
  std::uint64_t row = r / width;
  const std::uint64_t column = r % width;
  if (!top_down)
    row = height - 1 - row;
  return plane + (column + width * row) * channels;
}

CodecResult<FlatImage> decode_fits(Bytes bytes, const DecodeLimits &limits) {
  auto unit = find_image_unit(bytes);
  if (!unit)
    return fail(unit.error());
  const FitsHeader &header = unit->header;
  FitsSampleFormat f;
  const auto bitpix = fits_card_int(header.cards, "BITPIX");
  if (!bitpix)
    return fail(malformed("missing BITPIX"));
  if (*bitpix != 8 && *bitpix != 16 && *bitpix != 32 && *bitpix != 64 && *bitpix != -32 &&
      *bitpix != -64)
    return fail(malformed(fmt::format("invalid BITPIX {}", *bitpix)));
  f.bitpix = *bitpix;
  auto axes = fits_axes(header);
  if (!axes)
    return fail(axes.error());
  if (axes->size() < 2)
    return fail(malformed("the image has fewer than two axes"));
  const std::uint64_t width = (*axes)[0];
  const std::uint64_t height = (*axes)[1];
  if (width >> 32)
    return fail(CodecError::limit(fmt::format("width {}", width)));
  if (height >> 32)
    return fail(CodecError::limit(fmt::format("height {}", height)));
  std::uint64_t planes = 1;
  for (std::size_t a = 2; a < axes->size(); ++a)
    if (__builtin_mul_overflow(planes, (*axes)[a], &planes))
      return fail(malformed("too many planes"));
  const bool rgb = axes->size() >= 3 && (*axes)[2] == 3 && planes == 3;
  const ChannelLayout layout = rgb ? ChannelLayout::Rgb : ChannelLayout::Gray;
  f.bscale = fits_card_float(header.cards, "BSCALE").value_or(1.0);
  f.bzero = fits_card_float(header.cards, "BZERO").value_or(0.0);
  if (f.bitpix > 0)
    f.blank = fits_card_int(header.cards, "BLANK");
  const SampleType type = choose_sample_type(f);

  Geometry g{width, height, rgb ? 3u : 1u, 0, is_top_down(header.cards)};
  auto checked = check_decode_limits_for(limits, static_cast<std::uint32_t>(width),
                                         static_cast<std::uint32_t>(height), layout, type);
  if (!checked)
    return fail(checked.error());
  if (__builtin_mul_overflow(width * height, g.channels, &g.count))
    return fail(CodecError::limit("image does not fit in memory"));
  std::uint64_t data_bytes = 0;
  std::uint64_t data_end = 0;
  if (__builtin_mul_overflow(g.count, static_cast<std::uint64_t>(std::abs(f.bitpix) / 8),
                             &data_bytes) ||
      __builtin_add_overflow(header.data_offset, data_bytes, &data_end))
    return fail(malformed("data size overflows"));
  if (data_end > bytes.size())
    return fail(malformed("truncated data"));

  auto image = build_image(bytes.subspan(header.data_offset), f, g, type, layout);
  if (!image)
    return image;
  if (planes > g.channels) {
    image->warnings.push_back(LoadWarning::pages(
        planes <= 0xFFFFFFFFu ? std::optional(static_cast<std::uint32_t>(planes)) : std::nullopt));
  }
  if (unit->primary)
    append_text_entries(*unit->primary, image->metadata.text);
  append_text_entries(header, image->metadata.text);
  return image;
}

} // namespace codecs
