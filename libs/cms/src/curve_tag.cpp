#include "cms/curve_tag.hpp"

#include "be_bytes.hpp"
#include "cms/icc_signature.hpp"
#include "cms/icc_text.hpp"

#include <fmt/format.h>

#include <array>
#include <vector>

// g++ 12 with sanitizers reports the vector inside a moved ToneCurve variant as possibly
// uninitialised when another alternative is returned; the variant is always initialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace cms {
namespace {

std::expected<ParsedCurve, IccError> parse_curv(std::span<const std::uint8_t> b) {
  const std::size_t n = b.size();
  if (n < 12)
    return std::unexpected(IccError::truncated());
  const std::uint64_t count = be::u32(b, 8);
  if (count > kMaxCurveEntries)
    return std::unexpected(IccError::invalid("curve too long"));
  if (count == 0)
    return ParsedCurve{curve::Identity{}, 12};
  if (count == 1) {
    if (n < 14)
      return std::unexpected(IccError::truncated());
    return ParsedCurve{curve::Gamma{be::u8f8(b, 12)}, 14};
  }
  const std::uint64_t length = 12 + 2 * count;
  if (n < length)
    return std::unexpected(IccError::truncated());
  std::vector<float> values(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<float>(be::u16(b, 12 + 2 * i)) / 65535.0f;
  return ParsedCurve{curve::Table{std::move(values)}, static_cast<std::size_t>(length)};
}

std::expected<ParsedCurve, IccError> parse_para(std::span<const std::uint8_t> b) {
  constexpr std::array<std::size_t, 5> kParamCount{1, 3, 4, 5, 7};
  if (b.size() < 10)
    return std::unexpected(IccError::truncated());
  const std::uint16_t type = be::u16(b, 8);
  if (type > 4)
    return std::unexpected(IccError::unsupported(fmt::format("parametric curve type {}", type)));
  const std::size_t count = kParamCount[type];
  const std::size_t length = 12 + 4 * count;
  if (b.size() < length)
    return std::unexpected(IccError::truncated());
  ParametricParams params{};
  for (std::size_t i = 0; i < count; ++i)
    params[i] = be::s15f16(b, 12 + 4 * i);
  if (type == 0)
    return ParsedCurve{curve::Gamma{params[0]}, length};
  return ParsedCurve{curve::Parametric{type, params}, length};
}

} // namespace

std::expected<ParsedCurve, IccError> parse_curve(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4)
    return std::unexpected(IccError::truncated());
  const std::uint32_t type = be::u32(bytes, 0);
  if (type == signature("curv"))
    return parse_curv(bytes);
  if (type == signature("para"))
    return parse_para(bytes);
  return std::unexpected(
      IccError::unsupported(fmt::format("curve type {}", decode_utf8_lossy(bytes.first(4)))));
}

} // namespace cms
