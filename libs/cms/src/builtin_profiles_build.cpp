// Building matrix/TRC and grey profiles from a handful of constants.

#include "builtin_profiles_build.hpp"
#include "cms/builtin_profiles.hpp"

#include "base/contract.hpp"
#include "cms/profile_writer.hpp"
#include "cms/synthetic_cmyk.hpp"

#include <cmath>

namespace cms {
namespace {

using Row3 = std::array<double, 3>;

double quantize_s15(double v) { return static_cast<double>(s15fixed16(v)) / 65536.0; }

Matrix3 multiply(const Matrix3 &a, const Matrix3 &b) {
  Matrix3 out{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k)
        out[3 * r + c] += a[3 * r + k] * b[3 * k + c];
  return out;
}

Row3 apply(const Matrix3 &m, const Xyz &v) {
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
          m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

double determinant(const Matrix3 &m) {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
         m[2] * (m[3] * m[7] - m[4] * m[6]);
}

Matrix3 inverse(const Matrix3 &m) {
  const double d = determinant(m);
  return {(m[4] * m[8] - m[5] * m[7]) / d, (m[2] * m[7] - m[1] * m[8]) / d,
          (m[1] * m[5] - m[2] * m[4]) / d, (m[5] * m[6] - m[3] * m[8]) / d,
          (m[0] * m[8] - m[2] * m[6]) / d, (m[2] * m[3] - m[0] * m[5]) / d,
          (m[3] * m[7] - m[4] * m[6]) / d, (m[1] * m[6] - m[0] * m[7]) / d,
          (m[0] * m[4] - m[1] * m[3]) / d};
}

// The fields every profile built in memory shares.
IccProfile in_memory_profile(std::string_view description, IccColorSpace space) {
  IccProfile p;
  p.profile_class = {ProfileClass::Kind::Display, 0};
  p.color_space = space;
  p.pcs_is_lab = false;
  p.version_major = 4;
  p.version_minor = 0x30;
  p.rendering_intent = 0;
  p.media_white_point = {quantize_s15(kD50[0]), quantize_s15(kD50[1]), quantize_s15(kD50[2])};
  p.description = std::string(description);
  p.copyright = std::string(kBuiltinCopyright);
  return p;
}

// Makes the quantised row sum exactly to the quantised white by adjusting its largest element.
void balance_row(Matrix3 &m, int row, double target) {
  double *e = &m[3 * row];
  int largest = std::abs(e[1]) >= std::abs(e[0]) ? 1 : 0;
  if (std::abs(e[2]) >= std::abs(e[largest]))
    largest = 2;
  const double sum = e[0] + e[1] + e[2];
  e[largest] = quantize_s15(target - sum + e[largest]);
}

} // namespace

std::optional<Matrix3> rgb_to_xyz_matrix(const std::array<Chromaticity, 3> &primaries,
                                         const Xyz &white) {
  Row3 x{}, z{};
  for (int i = 0; i < 3; ++i) {
    x[i] = primaries[i][0] / primaries[i][1];
    z[i] = (1.0 - primaries[i][0] - primaries[i][1]) / primaries[i][1];
  }
  const Matrix3 system{x[0], x[1], x[2], 1, 1, 1, z[0], z[1], z[2]};
  const double det = determinant(system);
  if (!std::isfinite(det) || std::abs(det) < 1e-12)
    return std::nullopt;
  Row3 scale{};
  for (int col = 0; col < 3; ++col) {
    Matrix3 replaced = system;
    for (int r = 0; r < 3; ++r)
      replaced[3 * r + col] = white[r];
    scale[col] = determinant(replaced) / det;
  }
  Matrix3 m{};
  for (int col = 0; col < 3; ++col) {
    m[col] = scale[col] * x[col];
    m[3 + col] = scale[col];
    m[6 + col] = scale[col] * z[col];
  }
  return m;
}

Matrix3 bradford_adaptation(const Xyz &source_white, const Xyz &destination_white) {
  constexpr Matrix3 kBradford{0.8951, 0.2664, -0.1614, -0.7502, 1.7135,
                              0.0367, 0.0389, -0.0685, 1.0296};
  const Row3 s = apply(kBradford, source_white);
  const Row3 d = apply(kBradford, destination_white);
  const Matrix3 scale{d[0] / s[0], 0, 0, 0, d[1] / s[1], 0, 0, 0, d[2] / s[2]};
  return multiply(inverse(kBradford), multiply(scale, kBradford));
}

IccProfile matrix_trc_profile(std::string_view description,
                              const std::array<Chromaticity, 3> &primaries, const Xyz &white,
                              const ToneCurve &curve) {
  const std::optional<Matrix3> colorants = rgb_to_xyz_matrix(primaries, white);
  base::expects(colorants.has_value(), "built-in primaries are independent");
  Matrix3 m = *colorants;
  IccProfile p = in_memory_profile(description, {IccColorSpace::Kind::Rgb, 0});
  const bool d50 = std::abs(white[0] - kD50[0]) < 0.001 && std::abs(white[2] - kD50[2]) < 0.001;
  if (d50) {
    for (int r = 0; r < 3; ++r) {
      const double sum = m[3 * r] + m[3 * r + 1] + m[3 * r + 2];
      for (int c = 0; c < 3; ++c)
        m[3 * r + c] *= kD50[r] / sum;
    }
  } else {
    const Matrix3 adaptation = bradford_adaptation(white, kD50);
    m = multiply(adaptation, m);
    Matrix3 stored{};
    for (int i = 0; i < 9; ++i)
      stored[i] = quantize_s15(adaptation[i]);
    p.chromatic_adaptation = stored;
  }
  for (double &v : m)
    v = quantize_s15(v);
  for (int r = 0; r < 3; ++r)
    balance_row(m, r, p.media_white_point[r]);
  p.colorant_matrix = m;
  p.rgb_trc = std::array<ToneCurve, 3>{curve, curve, curve};
  return seal_profile(std::move(p));
}

IccProfile gray_trc_profile(std::string_view description, const ToneCurve &curve) {
  IccProfile p = in_memory_profile(description, {IccColorSpace::Kind::Gray, 0});
  p.gray_trc = curve;
  return seal_profile(std::move(p));
}

IccProfile lab_identity_profile(std::string_view description) {
  IccProfile p = in_memory_profile(description, {IccColorSpace::Kind::Lab, 0});
  p.profile_class = {ProfileClass::Kind::ColorSpace, 0};
  p.pcs_is_lab = true;
  const stage::Curves identity{std::vector<ToneCurve>(3, curve::Identity{})};
  p.a2b[0] = IccLut{{identity}, 3, 3, LutTagKind::LutAB};
  p.b2a[0] = IccLut{{identity}, 3, 3, LutTagKind::LutAB};
  return seal_profile(std::move(p));
}

} // namespace cms
