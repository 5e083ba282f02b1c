#pragma once
// Normal compositing straight from stored 8-bit RGBA pixels: the conversion of the surface
// readout (code / 255 in single precision) and the rule of normal_over.hpp in one pass, without
// a float copy of the source, onto a row held as four channel planes (so that a stack of such
// layers rearranges the row once rather than once per layer). Eight pixels at a time where the
// processor has AVX2, else four with SSE2; every width gives the same bits as the one-pixel rule.

#include "compose/rgba_image.hpp"

#include "pixel/sample_encoding.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace compose::detail {

// The display value of every 8-bit code, as the surface readout gives it.
inline constexpr std::array<float, 256> kU8 = [] {
  std::array<float, 256> t{};
  for (std::size_t c = 0; c < 256; ++c)
    t[c] = color::decode_u8(static_cast<std::uint8_t>(c));
  return t;
}();

// A row of pixels as four planes of channel values.
struct Planes {
  float *r, *g, *b, *a;
  [[nodiscard]] Planes at(std::size_t k) const noexcept { return {r + k, g + k, b + k, a + k}; }
};

void to_planes(const Pixel *pixels, std::size_t n, Planes planes) noexcept;
void from_planes(Planes planes, std::size_t n, Pixel *pixels) noexcept;

// `n` stored pixels at `src` (red, green, blue, alpha bytes), each alpha times coverage[i] when
// `coverage` is given, at one opacity onto the row in `t`.
void normal_over_rgba8(Planes t, const std::uint8_t *src, std::size_t n, const float *coverage,
                       float opacity) noexcept;

} // namespace compose::detail
