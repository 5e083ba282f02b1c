#pragma once
// Tone curves: one channel value to another, forwards (device to linear) and inverted. Every
// operation accepts any real input; tables clamp their input to 0..1, gamma and parametric
// curves are evaluated in 64-bit floats, tables in 32-bit floats. Nothing here fails, and only
// `curve_sample` allocates.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace cms {

namespace curve {

// y = x.
struct Identity {
  friend bool operator==(const Identity &, const Identity &) = default;
};

// A pure power curve, odd-symmetric below 0.
struct Gamma {
  double gamma = 1.0;
  friend bool operator==(const Gamma &, const Gamma &) = default;
};

// The ICC parametric curve of function type 0..4 (types above 4 evaluate as type 4). The
// parameters are g, a, b, c, d, e, f in this order; those the type does not use are 0.
struct Parametric {
  std::uint16_t function_type = 0;
  std::array<double, 7> params{};
  friend bool operator==(const Parametric &, const Parametric &) = default;
};

// Samples at the evenly spaced inputs 0, 1/(n-1), ..., 1.
struct Table {
  std::vector<float> values;
  friend bool operator==(const Table &, const Table &) = default;
};

} // namespace curve

using ToneCurve = std::variant<curve::Identity, curve::Gamma, curve::Parametric, curve::Table>;

using ParametricParams = std::array<double, 7>;

double curve_eval(const ToneCurve &curve, double x) noexcept;

// The x whose forward value is y.
double curve_eval_inverse(const ToneCurve &curve, double y) noexcept;

double parametric_eval(std::uint16_t function_type, const ParametricParams &p, double x) noexcept;

// The closed-form inverse, or nothing where the curve has none.
[[nodiscard]] std::optional<double>
parametric_inverse(std::uint16_t function_type, const ParametricParams &p, double y) noexcept;

// Inverse of a table curve; the result lies in 0..1 for tables of two or more entries.
float curve_table_invert(std::span<const float> values, float y) noexcept;

// Entry i is the curve at i/(n-1), narrowed to 32 bits. Callers pass n >= 2.
std::vector<float> curve_sample(const ToneCurve &curve, std::size_t n);

} // namespace cms
