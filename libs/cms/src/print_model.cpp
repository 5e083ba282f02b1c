#include "cms/print_model.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cms {
namespace {

constexpr InkTriple kD50{0.9642, 1.0, 0.8249};
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

// Lab of the eight primaries without black, indexed by the cyan/magenta/yellow bits.
constexpr std::array<InkTriple, 8> kPrimaryLab{{
    {95, 0, -2},
    {55, -37, -50},
    {48, 74, -3},
    {24, 22, -46},
    {89, -5, 93},
    {50, -65, 27},
    {47, 68, 48},
    {23, 0, 0},
}};
constexpr InkTriple kSolidBlackLab{16, 0, 0};

InkTriple lab_to_xyz(const InkTriple &lab) {
  const double fy = (lab[0] + 16.0) / 116.0;
  const double fx = fy + lab[1] / 500.0;
  const double fz = fy - lab[2] / 200.0;
  auto inverse = [](double f) {
    const double cube = f * f * f;
    return cube > kEpsilon ? cube : (116.0 * f - 16.0) / kKappa;
  };
  const double y = lab[0] > kKappa * kEpsilon ? fy * fy * fy : lab[0] / kKappa;
  return {inverse(fx) * kD50[0], y * kD50[1], inverse(fz) * kD50[2]};
}

double lab_f(double t) { return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0; }

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

double squared_distance(const InkTriple &a, const InkTriple &b) {
  const double dl = a[0] - b[0], da = a[1] - b[1], db = a[2] - b[2];
  return dl * dl + da * da + db * db;
}

// Damped Gauss-Newton search from one seed; returns the final point and its squared error.
struct SeedResult {
  InkTriple cmy;
  double error;
};

SeedResult fit_from_seed(const InkModel &model, const InkTriple &target, double k, double limit,
                         const InkTriple &seed) {
  auto lab_at = [&](const InkTriple &x) { return ink_model_lab(model, x[0], x[1], x[2], k); };
  InkTriple x = project_ink_limit(limit, seed[0], seed[1], seed[2]);
  InkTriple lab = lab_at(x);
  double error = squared_distance(lab, target);
  double lambda = 0.001;
  constexpr double kStep = 1e-5;

  for (int iteration = 0; iteration < 60; ++iteration) {
    double jac[3][3]; // jac[row = Lab component][column = c, m, y]
    for (int j = 0; j < 3; ++j) {
      InkTriple shifted = x;
      shifted[j] += kStep;
      const InkTriple lab_shifted = lab_at(shifted);
      for (int i = 0; i < 3; ++i)
        jac[i][j] = (lab_shifted[i] - lab[i]) / kStep;
    }
    const InkTriple residual{lab[0] - target[0], lab[1] - target[1], lab[2] - target[2]};
    double a[3][3];
    double g[3];
    for (int r = 0; r < 3; ++r) {
      g[r] = 0;
      for (int i = 0; i < 3; ++i)
        g[r] += jac[i][r] * residual[i];
      for (int c = 0; c < 3; ++c) {
        a[r][c] = 0;
        for (int i = 0; i < 3; ++i)
          a[r][c] += jac[i][r] * jac[i][c];
      }
    }

    bool accepted = false;
    InkTriple candidate{};
    InkTriple candidate_lab{};
    double candidate_error = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
      double m[3][3];
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
          m[r][c] = a[r][c] + (r == c ? lambda * (a[r][r] + 1.0) : 0.0);
      auto det3 = [](const double(&q)[3][3]) {
        return q[0][0] * (q[1][1] * q[2][2] - q[1][2] * q[2][1]) -
               q[0][1] * (q[1][0] * q[2][2] - q[1][2] * q[2][0]) +
               q[0][2] * (q[1][0] * q[2][1] - q[1][1] * q[2][0]);
      };
      const double det = det3(m);
      if (!std::isfinite(det) || std::abs(det) < 1e-12) {
        lambda *= 10.0;
        continue;
      }
      InkTriple delta{};
      for (int col = 0; col < 3; ++col) {
        double replaced[3][3];
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 3; ++c)
            replaced[r][c] = c == col ? -g[r] : m[r][c];
        delta[col] = det3(replaced) / det;
      }
      candidate = project_ink_limit(limit, x[0] + delta[0], x[1] + delta[1], x[2] + delta[2]);
      candidate_lab = lab_at(candidate);
      candidate_error = squared_distance(candidate_lab, target);
      if (candidate_error < error) {
        accepted = true;
        break;
      }
      lambda *= 10.0;
    }
    if (!accepted)
      break;

    const double change = std::max({std::abs(candidate[0] - x[0]), std::abs(candidate[1] - x[1]),
                                    std::abs(candidate[2] - x[2])});
    x = candidate;
    lab = candidate_lab;
    error = candidate_error;
    if (change <= 1e-9 || error < 1e-10)
      break;
    lambda = std::max(0.3 * lambda, 1e-9);
  }
  return {x, error};
}

} // namespace

InkModel ink_model_new(double gain_c, double gain_m, double gain_y, double gain_k) {
  InkModel model;
  model.dot_gain = {gain_c, gain_m, gain_y, gain_k};
  std::array<InkTriple, 16> primaries{};
  for (int i = 0; i < 8; ++i)
    primaries[i] = lab_to_xyz(kPrimaryLab[i]);
  const InkTriple paper = primaries[0];
  const InkTriple black = lab_to_xyz(kSolidBlackLab);
  for (int i = 0; i < 8; ++i)
    for (int ch = 0; ch < 3; ++ch) {
      const double floor = 0.006 * paper[ch];
      primaries[i + 8][ch] =
          floor + (primaries[i][ch] - floor) * (black[ch] - floor) / (paper[ch] - floor);
    }
  for (int i = 0; i < 16; ++i)
    for (int ch = 0; ch < 3; ++ch)
      model.sqrt_primaries[i][ch] = std::sqrt(std::max(primaries[i][ch], 0.0));
  model.paper_white = paper;
  return model;
}

InkTriple ink_model_xyz(const InkModel &model, double c, double m, double y, double k) {
  const double coverage[4] = {c, m, y, k};
  double effective[4];
  for (int ink = 0; ink < 4; ++ink) {
    const double a = clamp01(coverage[ink]);
    effective[ink] = clamp01(a + 4.0 * model.dot_gain[ink] * a * (1.0 - a));
  }
  InkTriple sum{0, 0, 0};
  for (int i = 0; i < 16; ++i) {
    double weight = 1.0;
    for (int ink = 0; ink < 4; ++ink)
      weight *= (i >> ink & 1) ? effective[ink] : 1.0 - effective[ink];
    if (weight == 0.0)
      continue;
    for (int ch = 0; ch < 3; ++ch)
      sum[ch] += weight * model.sqrt_primaries[i][ch];
  }
  return {sum[0] * sum[0], sum[1] * sum[1], sum[2] * sum[2]};
}

InkTriple ink_model_lab(const InkModel &model, double c, double m, double y, double k) {
  const InkTriple xyz = ink_model_xyz(model, c, m, y, k);
  const double fx = lab_f(xyz[0] * kD50[0] / model.paper_white[0] / kD50[0]);
  const double fy = lab_f(xyz[1] / model.paper_white[1] / kD50[1]);
  const double fz = lab_f(xyz[2] * kD50[2] / model.paper_white[2] / kD50[2]);
  return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

InkTriple project_ink_limit(double limit, double c, double m, double y) {
  InkTriple v{c, m, y};
  for (int round = 0; round < 4; ++round) {
    for (double &x : v)
      x = clamp01(x);
    const double sum = v[0] + v[1] + v[2];
    if (sum > limit + 1e-12) {
      int active = 0;
      for (double x : v)
        active += x > 0.0 ? 1 : 0;
      const double share = (sum - limit) / (active == 0 ? 1 : active);
      for (double &x : v)
        if (x > 0.0)
          x -= share;
    }
  }
  return v;
}

CmyFit fit_cmy(const InkModel &model, const InkTriple &target_lab, double k, double limit,
               std::span<const InkTriple> seeds) {
  InkTriple best{0, 0, 0};
  double best_error = std::numeric_limits<double>::infinity();
  for (const InkTriple &seed : seeds) {
    const SeedResult result = fit_from_seed(model, target_lab, k, limit, seed);
    if (result.error < best_error) {
      best = result.cmy;
      best_error = result.error;
    }
    if (best_error < 1e-6)
      break;
  }
  return {best[0], best[1], best[2], std::sqrt(best_error)};
}

Separation separate_lab(const InkModel &model, const GcrSettings &settings,
                        const InkTriple &target_lab, const std::optional<InkTriple> &previous) {
  constexpr std::array<InkTriple, 5> kSeeds{{
      {0.3, 0.3, 0.3},
      {0.05, 0.05, 0.05},
      {0.8, 0.8, 0.8},
      {0.9, 0.2, 0.2},
      {0.2, 0.9, 0.9},
  }};
  std::array<InkTriple, 8> seeds{};
  std::size_t count = 0;
  if (previous)
    seeds[count++] = *previous;
  for (const InkTriple &s : kSeeds)
    seeds[count++] = s;
  const CmyFit first = fit_cmy(model, target_lab, 0.0, 3.0, std::span(seeds).first(count));

  // A NaN component is ignored; with all three NaN no black is generated.
  double grey = std::numeric_limits<double>::quiet_NaN();
  for (double v : {first.c, first.m, first.y})
    if (!std::isnan(v))
      grey = std::isnan(grey) ? v : std::min(grey, v);
  double k = 0.0;
  if (grey > settings.start)
    k = settings.strength *
        std::pow((grey - settings.start) / (1.0 - settings.start), settings.exponent);

  std::array<InkTriple, 8> second_seeds{};
  second_seeds[0] = {std::max(first.c - k, 0.0), std::max(first.m - k, 0.0),
                     std::max(first.y - k, 0.0)};
  second_seeds[1] = {first.c, first.m, first.y};
  std::copy_n(seeds.begin(), count, second_seeds.begin() + 2);
  const double limit = std::max(settings.total_ink_limit - k, 0.0);
  const CmyFit second =
      fit_cmy(model, target_lab, k, limit, std::span(second_seeds).first(count + 2));
  return {second.c, second.m, second.y, k, second.delta_e};
}

} // namespace cms
