#include "vp8_transform.hpp"

#include "vp8_tables.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace codecs {
namespace {

constexpr std::int32_t kC1 = 85627;
constexpr std::int32_t kC2 = 35468;
constexpr std::int32_t kCos = 20091; // sqrt(2) cos(pi/8) - 1, 16-bit fixed point
constexpr std::int32_t kSin = 35468; // sqrt(2) sin(pi/8)
constexpr std::int32_t kMaxLevel = 2048;

} // namespace

QuantChoice select_quantiser(int quality) {
  const int q = std::clamp(quality, 0, 100);
  const double scaled = std::pow((100.0 - q) / 100.0, 1.1) * 127.0;
  const int qi = std::clamp(static_cast<int>(std::lround(scaled)), 0, 127);
  const auto i = static_cast<std::size_t>(qi);
  QuantChoice c;
  c.index = qi;
  c.factors.y1_dc = vp8::dc_qlookup[i];
  c.factors.y1_ac = vp8::ac_qlookup[i];
  c.factors.y2_dc = 2 * vp8::dc_qlookup[i];
  c.factors.y2_ac = std::max(vp8::ac_qlookup[i] * 155 / 100, 8);
  c.factors.uv_dc = std::min(vp8::dc_qlookup[i], 132);
  c.factors.uv_ac = vp8::ac_qlookup[i];
  c.filter_level = qi == 0 ? 0 : std::min(qi / 2 + 4, 63);
  return c;
}

Block16 forward_dct(const Block16 &in) {
  std::array<std::int32_t, 16> s{}; // s[4 v + column]
  for (int col = 0; col < 4; ++col) {
    const std::int32_t x0 = in[col], x1 = in[4 + col], x2 = in[8 + col], x3 = in[12 + col];
    s[col] = x0 + x1 + x2 + x3;
    s[8 + col] = x0 - x1 - x2 + x3;
    s[4 + col] = ((x0 - x3) * kC1 + (x1 - x2) * kC2 + 32768) >> 16;
    s[12 + col] = ((x0 - x3) * kC2 - (x1 - x2) * kC1 + 32768) >> 16;
  }
  Block16 out{};
  for (int v = 0; v < 4; ++v) {
    const std::int32_t t0 = s[4 * v], t1 = s[4 * v + 1], t2 = s[4 * v + 2], t3 = s[4 * v + 3];
    out[4 * v] = (t0 + t1 + t2 + t3 + 1) >> 1;
    out[4 * v + 2] = (t0 - t1 - t2 + t3 + 1) >> 1;
    out[4 * v + 1] = ((t0 - t3) * kC1 + (t1 - t2) * kC2 + 65536) >> 17;
    out[4 * v + 3] = ((t0 - t3) * kC2 - (t1 - t2) * kC1 + 65536) >> 17;
  }
  return out;
}

Block16 inverse_dct(const Block16 &in) {
  Block16 tmp{};
  for (int i = 0; i < 4; ++i) {
    const std::int32_t a1 = in[i] + in[8 + i];
    const std::int32_t b1 = in[i] - in[8 + i];
    const std::int32_t c1 = ((in[4 + i] * kSin) >> 16) - (in[12 + i] + ((in[12 + i] * kCos) >> 16));
    const std::int32_t d1 = (in[4 + i] + ((in[4 + i] * kCos) >> 16)) + ((in[12 + i] * kSin) >> 16);
    tmp[i] = a1 + d1;
    tmp[12 + i] = a1 - d1;
    tmp[4 + i] = b1 + c1;
    tmp[8 + i] = b1 - c1;
  }
  Block16 out{};
  for (int r = 0; r < 4; ++r) {
    const std::int32_t *ip = &tmp[static_cast<std::size_t>(4 * r)];
    const std::int32_t a1 = ip[0] + ip[2];
    const std::int32_t b1 = ip[0] - ip[2];
    const std::int32_t c1 = ((ip[1] * kSin) >> 16) - (ip[3] + ((ip[3] * kCos) >> 16));
    const std::int32_t d1 = (ip[1] + ((ip[1] * kCos) >> 16)) + ((ip[3] * kSin) >> 16);
    out[4 * r] = (a1 + d1 + 4) >> 3;
    out[4 * r + 3] = (a1 - d1 + 4) >> 3;
    out[4 * r + 1] = (b1 + c1 + 4) >> 3;
    out[4 * r + 2] = (b1 - c1 + 4) >> 3;
  }
  return out;
}

Block16 forward_wht(const Block16 &d) {
  // H D H with H's rows (1,1,1,1), (1,1,-1,-1), (1,-1,-1,1), (1,-1,1,-1): vertical pass first.
  auto pass = [](std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t e) {
    return std::array<std::int32_t, 4>{a + b + c + e, a + b - c - e, a - b - c + e, a - b + c - e};
  };
  Block16 v{};
  for (int col = 0; col < 4; ++col) {
    const auto r = pass(d[col], d[4 + col], d[8 + col], d[12 + col]);
    for (int k = 0; k < 4; ++k)
      v[4 * k + col] = r[static_cast<std::size_t>(k)];
  }
  Block16 out{};
  for (int row = 0; row < 4; ++row) {
    const auto r = pass(v[4 * row], v[4 * row + 1], v[4 * row + 2], v[4 * row + 3]);
    for (int k = 0; k < 4; ++k) {
      const std::int32_t w = r[static_cast<std::size_t>(k)];
      const std::int32_t half = (std::abs(w) + 1) >> 1;
      out[4 * row + k] = w < 0 ? -half : half;
    }
  }
  return out;
}

Block16 inverse_wht(const Block16 &in) {
  Block16 tmp{};
  for (int i = 0; i < 4; ++i) {
    const std::int32_t a1 = in[i] + in[12 + i];
    const std::int32_t b1 = in[4 + i] + in[8 + i];
    const std::int32_t c1 = in[4 + i] - in[8 + i];
    const std::int32_t d1 = in[i] - in[12 + i];
    tmp[i] = a1 + b1;
    tmp[4 + i] = c1 + d1;
    tmp[8 + i] = a1 - b1;
    tmp[12 + i] = d1 - c1;
  }
  Block16 out{};
  for (int r = 0; r < 4; ++r) {
    const std::int32_t *ip = &tmp[static_cast<std::size_t>(4 * r)];
    const std::int32_t a1 = ip[0] + ip[3];
    const std::int32_t b1 = ip[1] + ip[2];
    const std::int32_t c1 = ip[1] - ip[2];
    const std::int32_t d1 = ip[0] - ip[3];
    out[4 * r] = (a1 + b1 + 3) >> 3;
    out[4 * r + 1] = (c1 + d1 + 3) >> 3;
    out[4 * r + 2] = (a1 - b1 + 3) >> 3;
    out[4 * r + 3] = (d1 - c1 + 3) >> 3;
  }
  return out;
}

std::int32_t quantise(std::int32_t coefficient, std::int32_t step, bool dc) {
  const std::int32_t bias = dc ? step / 2 : (7 * step) / 16;
  const std::int32_t level = std::min((std::abs(coefficient) + bias) / step, kMaxLevel);
  return coefficient < 0 ? -level : level;
}

} // namespace codecs
