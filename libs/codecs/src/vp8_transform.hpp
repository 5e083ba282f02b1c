#pragma once
// The numeric core of the VP8 encoder: quantiser choice from a quality setting, the 4x4 transform
// pair and the Walsh-Hadamard pair of the luma DCs, and quantisation. The inverse transforms are
// bit-exact with every decoder so that the encoder's reconstruction stays in step.

#include <array>
#include <cstdint>

namespace codecs {

using Block16 = std::array<std::int32_t, 16>;

struct QuantFactors {
  std::int32_t y1_dc = 0;
  std::int32_t y1_ac = 0;
  std::int32_t y2_dc = 0;
  std::int32_t y2_ac = 0;
  std::int32_t uv_dc = 0;
  std::int32_t uv_ac = 0;
};

struct QuantChoice {
  int index = 0; // 0..127
  QuantFactors factors;
  int filter_level = 0; // 0..63
};

// Quality 0..255; values above 100 count as 100.
[[nodiscard]] QuantChoice select_quantiser(int quality);

// Row-major residual in; coefficient 4 v + h out (v vertical, h horizontal frequency).
[[nodiscard]] Block16 forward_dct(const Block16 &residual);
[[nodiscard]] Block16 inverse_dct(const Block16 &coeffs);
// D[r][c] = DC of luma block 4 r + c.
[[nodiscard]] Block16 forward_wht(const Block16 &dcs);
[[nodiscard]] Block16 inverse_wht(const Block16 &coeffs);

[[nodiscard]] std::int32_t quantise(std::int32_t coefficient, std::int32_t step, bool dc);
[[nodiscard]] inline std::int32_t dequantise(std::int32_t level, std::int32_t step) {
  return level * step;
}

} // namespace codecs
