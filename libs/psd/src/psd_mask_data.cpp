/*
 * Converts a layer's mask data between bytes and a MaskBlock: absent when empty, a parsed
 * LayerMask when the reads succeed, otherwise the raw bytes. When the real mask part and the
 * parameters are both present, either may come first. mask_real_first decides that from the bytes,
 * try_parse clears real_first when the parameters led, and write_mask_data follows that field.
 * mask_data_size has to add up exactly what write_mask_data emits, because the size of the whole
 * record is built on it.
 */
#include "psd_mask_data.hpp"

#include "psd/psd_bytes.hpp"
#include "psd/psd_layer_info.hpp"

#include <bit>
#include <cstring>

namespace psd {
namespace {

constexpr std::uint8_t kParametersFollow = 0x10;
// One flags byte, one background byte and a 16-byte rectangle.
constexpr std::size_t kRealPartBytes = 18;

// Size of the values after the parameter flags byte, not counting that byte: densities take 1,
// feathers 8. Flags 3 give 9 and flags 15 give 18; higher bits add nothing.
std::size_t parameter_bytes(std::uint8_t flags) {
  return ((flags & 1) ? 1 : 0) + ((flags & 2) ? 8 : 0) + ((flags & 4) ? 1 : 0) +
         ((flags & 8) ? 8 : 0);
}

PsdResult<RealUserMask> read_real_part(PsdCursor &cursor) {
  RealUserMask real;
  auto flags = cursor.read_u8();
  if (!flags)
    return std::unexpected(std::move(flags.error()));
  auto background = cursor.read_u8();
  if (!background)
    return std::unexpected(std::move(background.error()));
  auto rect = read_psd_rect(cursor);
  if (!rect)
    return std::unexpected(std::move(rect.error()));
  real.flags = *flags;
  real.background = *background;
  real.rect = *rect;
  return real;
}

PsdResult<double> read_f64(PsdCursor &cursor) {
  auto bits = cursor.read_u64();
  if (!bits)
    return std::unexpected(std::move(bits.error()));
  return std::bit_cast<double>(*bits);
}

PsdResult<MaskParameters> read_parameters(PsdCursor &cursor) {
  MaskParameters parameters;
  auto flags = cursor.read_u8();
  if (!flags)
    return std::unexpected(std::move(flags.error()));
  parameters.flags = *flags;
  // Values follow in ascending bit order, so these tests cannot be rearranged.
  if (*flags & 1) {
    auto v = cursor.read_u8();
    if (!v)
      return std::unexpected(std::move(v.error()));
    parameters.user_density = *v;
  }
  if (*flags & 2) {
    auto v = read_f64(cursor);
    if (!v)
      return std::unexpected(std::move(v.error()));
    parameters.user_feather = *v;
  }
  if (*flags & 4) {
    auto v = cursor.read_u8();
    if (!v)
      return std::unexpected(std::move(v.error()));
    parameters.vector_density = *v;
  }
  if (*flags & 8) {
    auto v = read_f64(cursor);
    if (!v)
      return std::unexpected(std::move(v.error()));
    parameters.vector_feather = *v;
  }
  return parameters;
}

// The parse itself; any short read gives nothing and the caller keeps the bytes raw.
std::optional<LayerMask> try_parse(std::span<const std::uint8_t> bytes) {
  PsdCursor cursor(bytes);
  LayerMask mask;
  auto rect = read_psd_rect(cursor);
  // With 2 bytes known to remain, the two reads below can be dereferenced without a test.
  if (!rect || cursor.remaining() < 2)
    return std::nullopt;
  mask.rect = *rect;
  mask.default_color = *cursor.read_u8();
  mask.flags = *cursor.read_u8();
  // Fewer than 18 bytes left is no error: the real part stays unset and the bytes end up in the
  // tail. False is returned only when a read fails.
  const auto take_real = [&]() -> bool {
    if (cursor.remaining() < kRealPartBytes)
      return true;
    auto real = read_real_part(cursor);
    if (!real)
      return false;
    mask.real = *real;
    return true;
  };
  if (!(mask.flags & kParametersFollow)) {
    if (!take_real())
      return std::nullopt;
  } else if (mask_real_first(bytes)) {
    if (!take_real())
      return std::nullopt;
    auto parameters = read_parameters(cursor);
    if (!parameters)
      return std::nullopt;
    mask.parameters = *parameters;
  } else {
    auto parameters = read_parameters(cursor);
    if (!parameters)
      return std::nullopt;
    mask.parameters = *parameters;
    // Repeats the size test of take_real so that real_first is cleared only if a real part is
    // actually read.
    if (cursor.remaining() >= kRealPartBytes) {
      if (!take_real())
        return std::nullopt;
      mask.real_first = false;
    }
  }
  // Leftover bytes are kept for writing: 20 bytes without kParametersFollow leave 2 here.
  auto tail = cursor.read_bytes(cursor.remaining());
  mask.tail.assign(tail->begin(), tail->end());
  return mask;
}

void write_real_part(Bytes &out, const RealUserMask &real) {
  out.push_back(real.flags);
  out.push_back(real.background);
  write_psd_rect(out, real.rect);
}

// Goes by which optionals are set, not by the flags, so code that edits parameters must keep the
// two in agreement or the result will be read back differently.
void write_parameters(Bytes &out, const MaskParameters &parameters) {
  out.push_back(parameters.flags);
  if (parameters.user_density)
    out.push_back(*parameters.user_density);
  if (parameters.user_feather)
    put_u64(out, std::bit_cast<std::uint64_t>(*parameters.user_feather));
  if (parameters.vector_density)
    out.push_back(*parameters.vector_density);
  if (parameters.vector_feather)
    put_u64(out, std::bit_cast<std::uint64_t>(*parameters.vector_feather));
}

} // namespace

// Weighs two readings of the same bytes. With the real part first it fills offsets 18 to 35 and
// the parameter flags sit at 36; with parameters first their flags sit at 18 and the real part
// starts at 19 + pa. Each reading tolerates up to 3 extra bytes at the end.
bool mask_real_first(std::span<const std::uint8_t> b) noexcept {
  const std::size_t length = b.size();
  if (length < 19)
    return false;
  const std::uint8_t a = b[18];
  const std::size_t pa = parameter_bytes(a);
  // Both parts need at least 37 bytes. The second test finds parameters without a real part: with
  // pa 18, lengths 37 to 40 fit that.
  if (length < 37 || (19 + pa <= length && length <= 22 + pa))
    return false;
  // Last offset used if the real part is first. With b[36] equal to 1, c is 37 and lengths 38 to
  // 41 are accepted.
  const std::size_t c = 36 + parameter_bytes(b[36]);
  if (!(c < length && length <= c + 4))
    return false;
  // Parameter flags use only the low four bits, so a larger byte is taken as the real part's
  // flags.
  if (a > 15)
    return true;
  // Outside this range the parameters-first reading does not fit, which leaves the other one.
  if (length < 37 + pa || length > 40 + pa)
    return true;
  // Both readings fit by length, so the background bytes decide, 0 and 255 being the plausible
  // values. The length test above keeps this index in range.
  const std::uint8_t background_params_first = b[pa + 20];
  const bool params_first_plausible =
      background_params_first == 0 || background_params_first == 255;
  return !params_first_plausible || (b[36] < 16 && (b[19] == 0 || b[19] == 255));
}

MaskBlock parse_mask_data(std::span<const std::uint8_t> bytes) {
  if (bytes.empty())
    return MaskAbsent{};
  if (auto mask = try_parse(bytes))
    return *std::move(mask);
  return MaskRaw{Bytes(bytes.begin(), bytes.end())};
}

void write_mask_data(Bytes &out, const MaskBlock &block) {
  if (const auto *raw = std::get_if<MaskRaw>(&block)) {
    put_bytes(out, raw->bytes);
    return;
  }
  const auto *mask = std::get_if<LayerMask>(&block);
  // An absent mask writes nothing, so the length around it becomes 0.
  if (!mask)
    return;
  write_psd_rect(out, mask->rect);
  out.push_back(mask->default_color);
  out.push_back(mask->flags);
  if (mask->real && mask->real_first)
    write_real_part(out, *mask->real);
  if (mask->parameters)
    write_parameters(out, *mask->parameters);
  if (mask->real && !mask->real_first)
    write_real_part(out, *mask->real);
  put_bytes(out, mask->tail);
}

std::uint64_t mask_data_size(const MaskBlock &block) {
  if (const auto *raw = std::get_if<MaskRaw>(&block))
    return raw->bytes.size();
  const auto *mask = std::get_if<LayerMask>(&block);
  if (!mask)
    return 0;
  // 18 is the rectangle plus the default colour and flags bytes.
  std::uint64_t size = 18 + (mask->real ? kRealPartBytes : 0) + mask->tail.size();
  if (mask->parameters) {
    const MaskParameters &p = *mask->parameters;
    // Counts by the same optionals as write_parameters, plus 1 for the flags byte.
    size += 1 + (p.user_density ? 1 : 0) + (p.vector_density ? 1 : 0) + (p.user_feather ? 8 : 0) +
            (p.vector_feather ? 8 : 0);
  }
  return size;
}

} // namespace psd
