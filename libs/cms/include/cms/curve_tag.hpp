#pragma once
// One `curv` or `para` element decoded into a ToneCurve, with the number of bytes it occupies
// (curve sets of lookup tags place their curves one after another).

#include "cms/icc_error.hpp"
#include "cms/tone_curve.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

namespace cms {

struct ParsedCurve {
  ToneCurve curve;
  std::size_t length = 0;
};

inline constexpr std::size_t kMaxCurveEntries = 1'048'576;

[[nodiscard]] std::expected<ParsedCurve, IccError> parse_curve(std::span<const std::uint8_t> bytes);

} // namespace cms
