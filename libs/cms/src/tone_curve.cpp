#include "cms/tone_curve.hpp"

#include <algorithm>
#include <cmath>

namespace cms {
namespace {

constexpr double kNoGamma = 1e-12;

double odd_power(double x, double g) noexcept {
  return x >= 0.0 ? std::pow(x, g) : -std::pow(-x, g);
}

// (a*x + b)^g where the base is positive, 0 elsewhere.
double power_segment(const ParametricParams &p, double x) noexcept {
  const double base = p[1] * x + p[2];
  return base > 0.0 ? std::pow(base, p[0]) : 0.0;
}

// The inverse of the power segment: (v^(1/g) - b) / a, or -b/a for v <= 0.
double power_segment_inverse(const ParametricParams &p, double v) noexcept {
  if (v > 0.0)
    return (std::pow(v, 1.0 / p[0]) - p[2]) / p[1];
  return -p[2] / p[1];
}

float table_eval(const std::vector<float> &v, double x) noexcept {
  const std::size_t n = v.size();
  if (n == 0)
    return static_cast<float>(x);
  if (n == 1)
    return v[0];
  const float t = std::min(1.0f, std::max(0.0f, static_cast<float>(x))) * static_cast<float>(n - 1);
  const std::size_t i = std::min(static_cast<std::size_t>(t), n - 2);
  return v[i] + (v[i + 1] - v[i]) * (t - static_cast<float>(i));
}

double bisect_inverse(const curve::Parametric &c, double y) noexcept {
  const double y0 = parametric_eval(c.function_type, c.params, 0.0);
  const double y1 = parametric_eval(c.function_type, c.params, 1.0);
  const bool falling = y0 > y1;
  double lo = 0.0;
  double hi = 1.0;
  for (int step = 0; step < 60; ++step) {
    const double mid = (lo + hi) / 2.0;
    if ((parametric_eval(c.function_type, c.params, mid) < y) != falling)
      lo = mid;
    else
      hi = mid;
  }
  return (lo + hi) / 2.0;
}

bool nearly_equal(float a, float b) noexcept { return std::fabs(a - b) <= 1e-7f; }

} // namespace

double parametric_eval(std::uint16_t function_type, const ParametricParams &p, double x) noexcept {
  const double g = p[0], a = p[1], b = p[2], c = p[3], d = p[4], e = p[5], f = p[6];
  switch (function_type) {
  case 0:
    return odd_power(x, g);
  case 1:
    return (a != 0.0 && x >= -b / a) ? power_segment(p, x) : 0.0;
  case 2:
    return (a != 0.0 && x >= -b / a) ? c + power_segment(p, x) : c;
  case 3:
    if (x < 0.0 && b == 0.0 && d == 0.0)
      return -parametric_eval(3, p, -x);
    return x < d ? c * x : power_segment(p, x);
  default:
    return x < d ? c * x + f : power_segment(p, x) + e;
  }
}

std::optional<double> parametric_inverse(std::uint16_t function_type, const ParametricParams &p,
                                         double y) noexcept {
  const double g = p[0], a = p[1], b = p[2], c = p[3], d = p[4], e = p[5], f = p[6];
  if (std::fabs(g) < kNoGamma)
    return std::nullopt;
  if (function_type == 0)
    return odd_power(y, 1.0 / g);
  if (a == 0.0)
    return std::nullopt;
  switch (function_type) {
  case 1:
    return power_segment_inverse(p, y);
  case 2:
    return power_segment_inverse(p, y - c);
  case 3: {
    if (y < 0.0 && b == 0.0 && d == 0.0)
      return -*parametric_inverse(3, p, -y);
    if (y >= power_segment(p, d))
      return power_segment_inverse(p, y);
    return c == 0.0 ? 0.0 : y / c;
  }
  default: {
    if (y >= power_segment(p, d) + e)
      return power_segment_inverse(p, y - e);
    return c == 0.0 ? 0.0 : (y - f) / c;
  }
  }
}

double curve_eval(const ToneCurve &curve, double x) noexcept {
  struct Visitor {
    double x;
    double operator()(const curve::Identity &) const noexcept { return x; }
    double operator()(const curve::Gamma &c) const noexcept { return odd_power(x, c.gamma); }
    double operator()(const curve::Parametric &c) const noexcept {
      return parametric_eval(c.function_type, c.params, x);
    }
    double operator()(const curve::Table &c) const noexcept { return table_eval(c.values, x); }
  };
  return std::visit(Visitor{x}, curve);
}

double curve_eval_inverse(const ToneCurve &curve, double y) noexcept {
  struct Visitor {
    double y;
    double operator()(const curve::Identity &) const noexcept { return y; }
    double operator()(const curve::Gamma &c) const noexcept {
      if (std::fabs(c.gamma) < kNoGamma)
        return y;
      return odd_power(y, 1.0 / c.gamma);
    }
    double operator()(const curve::Parametric &c) const noexcept {
      if (const auto closed = parametric_inverse(c.function_type, c.params, y))
        return *closed;
      return bisect_inverse(c, y);
    }
    double operator()(const curve::Table &c) const noexcept {
      return curve_table_invert(c.values, static_cast<float>(y));
    }
  };
  return std::visit(Visitor{y}, curve);
}

float curve_table_invert(std::span<const float> v, float y) noexcept {
  const std::size_t n = v.size();
  if (n < 2)
    return y;
  const float last_index = static_cast<float>(n - 1);
  const bool rising = v[n - 1] >= v[0];

  // Flat ends invert to their inner end, so a clipped curve maps back inside its flat run.
  const auto leading_run_end = [&] {
    std::size_t j = 0;
    while (j + 1 < n && nearly_equal(v[j + 1], v[0]))
      ++j;
    return static_cast<float>(j) / last_index;
  };
  const auto trailing_run_start = [&] {
    std::size_t j = n - 1;
    while (j > 0 && nearly_equal(v[j - 1], v[n - 1]))
      --j;
    return static_cast<float>(j) / last_index;
  };
  if (rising) {
    if (y <= v[0])
      return leading_run_end();
    if (y >= v[n - 1])
      return trailing_run_start();
  } else {
    if (y <= v[n - 1])
      return trailing_run_start();
    if (y >= v[0])
      return leading_run_end();
  }

  std::size_t lo = 0;
  std::size_t hi = n - 1;
  while (hi - lo > 1) {
    const std::size_t mid = (lo + hi) / 2;
    if (rising ? v[mid] < y : v[mid] >= y)
      lo = mid;
    else
      hi = mid;
  }
  const float span = v[hi] - v[lo];
  const float pos = std::fabs(span) > 1e-12f ? static_cast<float>(lo) + (y - v[lo]) / span
                                             : static_cast<float>(lo) + 0.5f;
  return pos / last_index;
}

std::vector<float> curve_sample(const ToneCurve &curve, std::size_t n) {
  std::vector<float> out(n);
  const double last = n > 1 ? static_cast<double>(n - 1) : 1.0;
  for (std::size_t i = 0; i < n; ++i)
    out[i] = static_cast<float>(curve_eval(curve, static_cast<double>(i) / last));
  return out;
}

} // namespace cms
