/*
 * Fits weighted Gaussian mixtures to three-channel colours and turns them into per-pixel costs.
 * gmm_fit seeds clusters with kmeans, builds one component per cluster and refines them with EM
 * passes, while gmm_reassign_refit updates an existing mixture by giving each sample to its best
 * component. Both gather sums in Stats and end in estimate_all, which drops components it cannot
 * invert, so refitting can shrink a mixture but never grow it. EM shares and costs both come from
 * score_components, which works in logs.
 */
#include "algo/gaussian_mixture.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace algo {
namespace {

constexpr double kLowest = -1.7976931348623157e308;
constexpr double kHalfLogTwoPiCubed = 2.756815599614018;

float squared_distance(const Colour3 &a, const Colour3 &b) {
  const float d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
  return d0 * d0 + d1 * d1 + d2 * d2;
}

std::uint64_t xorshift(std::uint64_t &s) {
  s ^= s << 13;
  s ^= s >> 7;
  s ^= s << 17;
  return s;
}

std::uint32_t nearest_centre(const Colour3 &x, std::span<const Colour3> centres) {
  float best = std::numeric_limits<float>::max();
  std::uint32_t label = 0;
  for (std::size_t c = 0; c < centres.size(); ++c) {
    const float d = squared_distance(x, centres[c]);
    if (d < best) {
      best = d;
      label = std::uint32_t(c);
    }
  }
  return label;
}

struct Stats {
  double n = 0;
  std::array<double, 3> s{};
  std::array<double, 9> p{};
  void add(const Colour3 &x, double r) {
    const double v[3] = {double(x[0]), double(x[1]), double(x[2])};
    n += r;
    for (int i = 0; i < 3; ++i) {
      s[std::size_t(i)] += r * v[i];
      for (int j = 0; j < 3; ++j)
        p[std::size_t(i * 3 + j)] += r * v[i] * v[j];
    }
  }
};

std::optional<GaussianComponent> estimate(const Stats &st, double total, float reg) {
  if (!(st.n > 0))
    return std::nullopt;
  double mean[3], c[9];
  for (int i = 0; i < 3; ++i)
    mean[i] = st.s[std::size_t(i)] / st.n;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      c[i * 3 + j] = st.p[std::size_t(i * 3 + j)] / st.n - mean[i] * mean[j];
  // Keeps a cluster of one single colour usable: its covariance is zero, but with reg 0.00002 the
  // determinant becomes about 8e-15, still above the 1e-30 limit below.
  for (int i = 0; i < 3; ++i)
    c[i * 4] += double(reg);
  const double det = c[0] * (c[4] * c[8] - c[7] * c[5]) - c[1] * (c[3] * c[8] - c[6] * c[5]) +
                     c[2] * (c[3] * c[7] - c[4] * c[6]);
  // The negated test also rejects a NaN determinant, not just one too small to divide by.
  if (!(det > 1e-30))
    return std::nullopt;
  GaussianComponent g;
  const double adj[9] = {
      c[4] * c[8] - c[5] * c[7], c[2] * c[7] - c[1] * c[8], c[1] * c[5] - c[2] * c[4],
      c[5] * c[6] - c[3] * c[8], c[0] * c[8] - c[2] * c[6], c[2] * c[3] - c[0] * c[5],
      c[3] * c[7] - c[4] * c[6], c[1] * c[6] - c[0] * c[7], c[0] * c[4] - c[1] * c[3]};
  for (int k = 0; k < 9; ++k) {
    g.inverse[std::size_t(k)] = adj[k] / det;
    g.covariance[std::size_t(k)] = float(c[k]);
  }
  // Log of the weight times the normalising factor of the density, so score only has to subtract
  // half the squared Mahalanobis distance.
  g.log_constant = std::log(st.n / total) - 0.5 * std::log(det) - kHalfLogTwoPiCubed;
  g.weight = float(st.n / total);
  g.mean = {float(mean[0]), float(mean[1]), float(mean[2])};
  return g;
}

double score(const GaussianComponent &g, const Colour3 &x) {
  const double d[3] = {double(x[0] - g.mean[0]), double(x[1] - g.mean[1]),
                       double(x[2] - g.mean[2])};
  double q = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      q += d[i] * g.inverse[std::size_t(i * 3 + j)] * d[j];
  return g.log_constant - 0.5 * q;
}

// Scores the first t.size() components into t; returns the largest score (NaN ignored) and
// the sum of exp(score - largest).
std::pair<double, double> score_components(const GaussianMixture &mixture, const Colour3 &x,
                                           std::span<double> t) {
  double m = kLowest;
  for (std::size_t c = 0; c < t.size(); ++c) {
    t[c] = score(mixture.components[c], x);
    if (t[c] > m)
      m = t[c];
  }
  // Subtracting the largest score first keeps exp from underflowing: -1000 and -1001 would both
  // give 0, but relative to -1000 they give 1 and 0.368, a sum of 1.368. A single NaN score makes
  // the sum NaN.
  double sum = 0;
  for (const double v : t)
    sum += std::exp(v - m);
  return {m, sum};
}

std::optional<GaussianMixture> estimate_all(const std::vector<Stats> &stats, double total,
                                            float reg) {
  GaussianMixture mixture{{}, reg};
  // A dropped component shifts the indices of those after it, so labels made for the old mixture
  // do not fit the new one. The total still counts every sample, so the remaining weights can add
  // up to less than 1.
  for (const Stats &st : stats)
    if (auto g = estimate(st, total, reg))
      mixture.components.push_back(*g);
  if (mixture.components.empty())
    return std::nullopt;
  return mixture;
}

// One EM pass; when every component is lost the previous mixture stays.
void em_pass(GaussianMixture &mixture, std::span<const Colour3> samples) {
  const std::size_t k = mixture.components.size();
  std::vector<Stats> stats(k);
  std::vector<double> t(k);
  for (const Colour3 &x : samples) {
    const auto [m, sum] = score_components(mixture, x, t);
    for (std::size_t c = 0; c < k; ++c) {
      const double r = std::exp(t[c] - m) / sum;
      // A NaN share fails this test too, so a sample with a NaN score adds nothing to any
      // component.
      if (r > 1e-6)
        stats[c].add(x, r);
    }
  }
  if (auto next = estimate_all(stats, double(samples.size()), mixture.regularisation))
    mixture = std::move(*next);
}

// The two branches meet at the threshold, where both give about 0.2069, so the curve has no
// noticeable step.
float lab_f(float t) { return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 0.13793103f; }

float linearise(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

} // namespace

std::vector<Colour3> kmeans(std::span<const Colour3> samples, std::size_t k, int max_passes) {
  const std::size_t n = samples.size();
  // The seed depends on the sample count alone, so equal input gives equal clusters. Setting the
  // low bit keeps the state non-zero, since xorshift never leaves zero. samples must not be empty,
  // because the first pick is taken modulo n.
  std::uint64_t s = (std::uint64_t(n) * 0x9e3779b97f4a7c15ull - 0x27f23287ce7b6a8full) | 1u;
  std::vector<Colour3> centres{samples[xorshift(s) % n]};
  std::vector<float> d2(n);
  for (std::size_t i = 0; i < n; ++i)
    d2[i] = squared_distance(samples[i], centres[0]);
  while (centres.size() < k) {
    double total = 0;
    for (const float d : d2)
      total += double(d);
    // The samples practically all sit on a centre already, so further centres would be duplicates;
    // fewer than k are returned.
    if (total <= 1e-12)
      break;
    // 24 bits fit a float exactly, giving u in [0, 1). Using up target along the distances picks a
    // sample with probability proportional to d2: with distances 1 and 3 and u = 0.5, target goes
    // 2, 1, -2, so the second is chosen.
    const float u = float(xorshift(s) >> 40) * (1.0f / 16777216.0f);
    double target = total * double(u);
    std::size_t chosen = n - 1;
    for (std::size_t i = 0; i < n; ++i) {
      target -= double(d2[i]);
      if (target <= 0) {
        chosen = i;
        break;
      }
    }
    centres.push_back(samples[chosen]);
    for (std::size_t i = 0; i < n; ++i)
      d2[i] = std::fmin(d2[i], squared_distance(samples[i], centres.back()));
  }
  for (int pass = 0; pass < max_passes; ++pass) {
    std::vector<std::array<double, 4>> sums(centres.size(), {0, 0, 0, 0});
    for (const Colour3 &x : samples) {
      auto &sum = sums[nearest_centre(x, centres)];
      for (int c = 0; c < 3; ++c)
        sum[std::size_t(c)] += double(x[std::size_t(c)]);
      sum[3] += 1;
    }
    // Clusters without samples vanish here, so next can be shorter than centres; the comparison
    // then counts that as a change.
    std::vector<Colour3> next;
    for (const auto &sum : sums)
      if (sum[3] > 0)
        next.push_back({float(sum[0] / sum[3]), float(sum[1] / sum[3]), float(sum[2] / sum[3])});
    const bool same = next == centres;
    centres = std::move(next);
    if (same)
      break;
  }
  return centres;
}

std::optional<GaussianMixture> gmm_from_labels(std::span<const Colour3> samples,
                                               std::span<const std::uint32_t> labels,
                                               std::size_t components, float regularisation) {
  std::vector<Stats> stats(components);
  const std::size_t n = std::min(samples.size(), labels.size());
  for (std::size_t i = 0; i < n; ++i)
    if (labels[i] < components)
      stats[labels[i]].add(samples[i], 1.0);
  return estimate_all(stats, double(samples.size()), regularisation);
}

std::optional<GaussianMixture> gmm_fit(std::span<const Colour3> samples, std::size_t k,
                                       float regularisation, int em_passes) {
  if (samples.empty())
    return std::nullopt;
  // No more clusters than samples. kmeans may still return fewer, which is why the components
  // below are counted from centres.
  const std::size_t clusters = k == 0 ? 1 : std::min(k, samples.size());
  const std::vector<Colour3> centres = kmeans(samples, clusters, 10);
  std::vector<std::uint32_t> labels(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i)
    labels[i] = nearest_centre(samples[i], centres);
  auto mixture = gmm_from_labels(samples, labels, centres.size(), regularisation);
  if (!mixture)
    return std::nullopt;
  for (int pass = 0; pass < em_passes; ++pass)
    em_pass(*mixture, samples);
  return mixture;
}

std::optional<GaussianMixture> gmm_reassign_refit(const GaussianMixture &mixture,
                                                  std::span<const Colour3> samples) {
  // Labels start at 0, so a sample whose scores are all NaN goes to component 0.
  std::vector<std::uint32_t> labels(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    double best = kLowest;
    for (std::size_t c = 0; c < mixture.components.size(); ++c) {
      const double t = score(mixture.components[c], samples[i]);
      if (t > best) {
        best = t;
        labels[i] = std::uint32_t(c);
      }
    }
  }
  return gmm_from_labels(samples, labels, mixture.components.size(), mixture.regularisation);
}

double gmm_log_likelihood(const GaussianMixture &mixture, const Colour3 &colour) noexcept {
  if (mixture.components.empty())
    return -std::numeric_limits<double>::infinity();
  // A fixed array avoids allocation in this noexcept function; components after the sixteenth take
  // no part.
  std::array<double, 16> t{};
  const std::size_t k = std::min<std::size_t>(mixture.components.size(), 16);
  const auto [m, sum] = score_components(mixture, colour, std::span(t).first(k));
  return m + std::log(sum);
}

float gmm_colour_cost(const GaussianMixture &mixture, const Colour3 &colour) noexcept {
  // An empty mixture gives an infinite cost, which clamps to 200, while NaN passes through. A
  // tight component can have a density above 1 and so a negative cost.
  const double cost = -gmm_log_likelihood(mixture, colour);
  return float(std::isnan(cost) ? cost : std::clamp(cost, -50.0, 200.0));
}

Colour3 srgb_to_lab(const Colour3 &rgb) noexcept {
  // Expects channels in 0 to 1. Dividing x and z by the white point maps white (1, 1, 1) to about
  // (100, 0, 0).
  const float r = linearise(rgb[0]), g = linearise(rgb[1]), b = linearise(rgb[2]);
  const float x = (0.4124564f * r + 0.3575761f * g + 0.1804375f * b) / 0.95047f;
  const float y = 0.2126729f * r + 0.7151522f * g + 0.072175f * b;
  const float z = (0.0193339f * r + 0.119192f * g + 0.9503041f * b) / 1.08883f;
  const float fx = lab_f(x), fy = lab_f(y), fz = lab_f(z);
  return {116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

} // namespace algo
