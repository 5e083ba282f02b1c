#include "compose/curve_lut.hpp"

#include <algorithm>
#include <cmath>

namespace compose {
namespace {

constexpr double kMinInputGap = 0.000001;

float entry_input(std::size_t i) { return static_cast<float>(i) / 4095.0f; }

// NaN goes to 0.
float clamp01(double v) { return static_cast<float>(std::fmin(std::fmax(v, 0.0), 1.0)); }

std::vector<doc::CurvePoint> sorted_knots(std::span<const doc::CurvePoint> points) {
  std::vector<doc::CurvePoint> all;
  all.reserve(points.size());
  for (const doc::CurvePoint &p : points)
    if (!std::isnan(p.input)) // a NaN input has no place on the curve (and breaks the sort)
      all.push_back(p);
  std::stable_sort(all.begin(), all.end(), [](const doc::CurvePoint &a, const doc::CurvePoint &b) {
    return a.input < b.input;
  });
  std::vector<doc::CurvePoint> kept;
  for (const doc::CurvePoint &p : all)
    if (kept.empty() || double{p.input} - double{kept.back().input} > kMinInputGap)
      kept.push_back(p);
  return kept;
}

// Second derivatives of the natural cubic spline (0 at both ends), by the tridiagonal solve.
std::vector<double> natural_second_derivatives(const std::vector<double> &x,
                                               const std::vector<double> &y) {
  const std::size_t n = x.size();
  std::vector<double> m(n, 0.0);
  if (n < 3)
    return m;
  std::vector<double> diag(n, 0.0), rhs(n, 0.0);
  for (std::size_t k = 1; k + 1 < n; ++k) {
    const double h0 = x[k] - x[k - 1], h1 = x[k + 1] - x[k];
    diag[k] = 2 * (h0 + h1);
    rhs[k] = 6 * ((y[k + 1] - y[k]) / h1 - (y[k] - y[k - 1]) / h0);
  }
  // Forward elimination; the sub- and super-diagonal of row k are h(k-1) and h(k).
  for (std::size_t k = 2; k + 1 < n; ++k) {
    const double sub = x[k] - x[k - 1];
    const double factor = sub / diag[k - 1];
    diag[k] -= factor * sub;
    rhs[k] -= factor * rhs[k - 1];
  }
  for (std::size_t k = n - 2; k >= 1; --k) {
    const double sup = x[k + 1] - x[k];
    m[k] = (rhs[k] - sup * m[k + 1]) / diag[k];
  }
  return m;
}

} // namespace

std::vector<float> curve_lut(std::span<const doc::CurvePoint> points) {
  std::vector<float> table(kCurveLutSize);
  const std::vector<doc::CurvePoint> knots = sorted_knots(points);
  if (knots.size() < 2) {
    for (std::size_t i = 0; i < kCurveLutSize; ++i)
      table[i] = entry_input(i);
    return table;
  }
  std::vector<double> x, y;
  for (const doc::CurvePoint &p : knots) {
    x.push_back(p.input);
    y.push_back(p.output);
  }
  const std::vector<double> m = natural_second_derivatives(x, y);
  std::size_t l = 0;
  for (std::size_t i = 0; i < kCurveLutSize; ++i) {
    const double xi = entry_input(i);
    if (xi <= x.front()) {
      table[i] = clamp01(y.front());
      continue;
    }
    if (xi >= x.back()) {
      table[i] = clamp01(y.back());
      continue;
    }
    while (xi > x[l + 1]) // inputs rise with i, so the interval only moves right
      ++l;
    const double h = x[l + 1] - x[l], a = x[l + 1] - xi, b = xi - x[l];
    const double v = m[l] * a * a * a / (6 * h) + m[l + 1] * b * b * b / (6 * h) +
                     (y[l] / h - m[l] * h / 6) * a + (y[l + 1] / h - m[l + 1] * h / 6) * b;
    table[i] = clamp01(v);
  }
  return table;
}

} // namespace compose
