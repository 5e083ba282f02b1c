#pragma once
// A small CMYK printer profile for the connection and transform tests: naive ink mixing
// (R = (1-C)(1-K) ...) seen through the sRGB-like primaries, as lut16 tags with a legacy Lab
// connection space. White paper maps to Lab (100, 0, 0) and back to no ink.

#include "icc_test_bytes.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace icc_test {

inline double srgb_to_linear(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

inline double linear_to_srgb(double v) {
  v = std::clamp(v, 0.0, 1.0);
  return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

constexpr std::array<double, 9> kSrgbToXyz{0.4361, 0.3851, 0.1431, 0.2225, 0.7169,
                                           0.0606, 0.0139, 0.0971, 0.7141};

inline std::array<double, 3> rgb_to_lab(double r, double g, double b) {
  const double lin[3] = {srgb_to_linear(r), srgb_to_linear(g), srgb_to_linear(b)};
  double xyz[3];
  for (int i = 0; i < 3; ++i)
    xyz[i] = kSrgbToXyz[3 * i] * lin[0] + kSrgbToXyz[3 * i + 1] * lin[1] +
             kSrgbToXyz[3 * i + 2] * lin[2];
  const auto f = [](double t) {
    return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
  };
  const double fx = f(xyz[0] / 0.9642), fy = f(xyz[1]), fz = f(xyz[2] / 0.8249);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

inline std::array<double, 3> lab_to_rgb(double l, double a, double bb) {
  const double fy = (l + 16) / 116, fx = fy + a / 500, fz = fy - bb / 200;
  const auto fi = [](double t) {
    return t * t * t > 216.0 / 24389 ? t * t * t : (116 * t - 16) / (24389.0 / 27);
  };
  const double xyz[3] = {0.9642 * fi(fx), fi(fy), 0.8249 * fi(fz)};
  // Inverse of the primaries matrix.
  const auto &m = kSrgbToXyz;
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                     m[2] * (m[3] * m[7] - m[4] * m[6]);
  const double inv[9] = {(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det,
                         (m[1] * m[5] - m[2] * m[4]) / det, (m[5] * m[6] - m[3] * m[8]) / det,
                         (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
                         (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det,
                         (m[0] * m[4] - m[1] * m[3]) / det};
  std::array<double, 3> rgb{};
  for (int i = 0; i < 3; ++i)
    rgb[i] =
        linear_to_srgb(inv[3 * i] * xyz[0] + inv[3 * i + 1] * xyz[1] + inv[3 * i + 2] * xyz[2]);
  return rgb;
}

// Legacy 16-bit Lab encoding of lut16 tables.
inline std::vector<double> lab_v2(const std::array<double, 3> &lab) {
  return {lab[0] / 100.390625, (lab[1] + 128) / 255.99609375, (lab[2] + 128) / 255.99609375};
}

inline Bytes cmyk_a2b_lut16() {
  LutSpec s;
  s.in = 4;
  s.grid = 9;
  s.clut = sample_grid(4, 9, 3, [](const std::vector<double> &x) {
    const double k = 1 - x[3];
    return lab_v2(rgb_to_lab((1 - x[0]) * k, (1 - x[1]) * k, (1 - x[2]) * k));
  });
  return lut_tag(s);
}

inline Bytes cmyk_b2a_lut16() {
  LutSpec s;
  s.out = 4;
  s.grid = 17;
  s.clut = sample_grid(3, 17, 4, [](const std::vector<double> &x) {
    const auto rgb =
        lab_to_rgb(x[0] * 100.390625, x[1] * 255.99609375 - 128, x[2] * 255.99609375 - 128);
    const double c = 1 - rgb[0], m = 1 - rgb[1], y = 1 - rgb[2];
    const double k = std::min({c, m, y});
    if (k >= 1 - 1e-9)
      return std::vector<double>{0, 0, 0, 1};
    return std::vector<double>{(c - k) / (1 - k), (m - k) / (1 - k), (y - k) / (1 - k), k};
  });
  return lut_tag(s);
}

inline Profile cmyk_lut_profile(bool with_atob = true) {
  Profile p;
  p.device_class = "prtr";
  p.space = "CMYK";
  p.pcs = "Lab ";
  p.version = 2;
  if (with_atob)
    p.tag("A2B0", cmyk_a2b_lut16());
  p.tag("B2A0", cmyk_b2a_lut16());
  return p;
}

} // namespace icc_test
