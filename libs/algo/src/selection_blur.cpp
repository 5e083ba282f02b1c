/*
 * Blurs lines of samples with a truncated Gaussian, treating everything beyond the ends of a line
 * as zero. selection_blur_plan chooses between an explicit kernel and a sum of six cosines that
 * approximates it. The cosine form keeps running sums per lane, so its cost per sample does not
 * grow with the half width. selection_blur_line handles one line and selection_blur_strip a group
 * of columns; both describe their input as Lines and go through run, which picks the pass that
 * fits the plan.
 */
#include "algo/selection_blur.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace algo {
namespace {

constexpr std::size_t kLanesMax = 64;

// Gaussian elimination with partial pivoting on private copies of m and b. Gives nothing when a
// pivot is nearly zero or a result is not finite, and fit then gives up as well.
std::optional<std::array<double, 6>> solve(std::array<std::array<double, 6>, 6> m,
                                           std::array<double, 6> b) {
  for (std::size_t col = 0; col < 6; ++col) {
    std::size_t pivot = col;
    for (std::size_t row = col; row < 6; ++row)
      if (std::fabs(m[row][col]) >= std::fabs(m[pivot][col]))
        pivot = row;
    if (std::fabs(m[pivot][col]) < 1e-12)
      return std::nullopt;
    std::swap(m[pivot], m[col]);
    std::swap(b[pivot], b[col]);
    for (std::size_t row = col + 1; row < 6; ++row) {
      const double f = m[row][col] / m[col][col];
      for (std::size_t k = col; k < 6; ++k)
        m[row][k] -= f * m[col][k];
      b[row] -= f * b[col];
    }
  }
  std::array<double, 6> x{};
  // Back substitution has to run from the last unknown to the first; testing before the decrement
  // ends the loop at 0 without wrapping the unsigned index.
  for (std::size_t i = 6; i-- > 0;) {
    double s = b[i];
    for (std::size_t k = i + 1; k < 6; ++k)
      s -= m[i][k] * x[k];
    x[i] = s / m[i][i];
    if (!std::isfinite(x[i]))
      return std::nullopt;
  }
  return x;
}

// Least-squares fit of the half kernel w[0..n] by cosines of k * theta * j for k = 0..5, solved
// through the normal equations.
std::optional<SelectionBlurCosine> fit(const std::vector<double> &w, std::size_t n) {
  const double theta = std::numbers::pi / static_cast<double>(n + 1);
  std::array<std::array<double, 6>, 6> m{};
  std::array<double, 6> b{};
  for (std::size_t j = 0; j <= n; ++j) {
    // The kernel is symmetric, so each j above 0 stands for two taps and counts twice.
    const double f = j == 0 ? 1 : 2;
    std::array<double, 6> phi{};
    for (std::size_t k = 0; k < 6; ++k)
      phi[k] = std::cos(static_cast<double>(k) * theta * static_cast<double>(j));
    for (std::size_t k = 0; k < 6; ++k) {
      for (std::size_t l = 0; l < 6; ++l)
        m[k][l] += f * phi[k] * phi[l];
      b[k] += f * w[j] * phi[k];
    }
  }
  const auto c = solve(m, b);
  if (!c)
    return std::nullopt;
  double err = 0;
  for (std::size_t j = 0; j <= n; ++j) {
    double v = 0;
    for (std::size_t k = 0; k < 6; ++k)
      v += (*c)[k] * std::cos(static_cast<double>(k) * theta * static_cast<double>(j));
    err += (j == 0 ? 1 : 2) * std::fabs(v - w[j]);
  }
  // The constant term makes the signed errors sum to zero, so half the absolute sum bounds the
  // output error for inputs in 0..1. More than 0.3 of an 8-bit step rejects the fit.
  err *= 0.5;
  if (!std::isfinite(err) || err > 0.3 / 255)
    return std::nullopt;
  SelectionBlurCosine p;
  p.n = n;
  p.c = *c;
  for (std::size_t k = 1; k < 6; ++k) {
    const double om = static_cast<double>(k) * theta;
    p.omega[k] = om;
    p.cos_step[k] = std::cos(om), p.sin_step[k] = std::sin(om);
    p.cos_n[k] = std::cos(static_cast<double>(n) * om);
    p.sin_n[k] = std::sin(static_cast<double>(n) * om);
    // Sum of the k-th cosine over the full window, which is what re[k] holds for a constant input
    // of 1. cosine_pass uses it to set its state without summing.
    double s = 1;
    for (std::size_t j = 1; j <= n; ++j)
      s += 2 * std::cos(om * static_cast<double>(j));
    p.window[k] = s;
  }
  return p;
}

// Positions 0..L-1, each a row of `lanes` values read through `get` (missing rows read 0), and
// whether a position is uniform with one value.
struct Lines {
  std::size_t length = 0, lanes = 1;
  const float *values = nullptr; // rows of `lanes` floats for positions first..first + count - 1
  std::size_t stride = 0, first = 0, count = 0;

  bool present(std::size_t pos) const { return pos >= first && pos < first + count; }
  float at(std::size_t pos, std::size_t lane) const {
    return present(pos) ? values[(pos - first) * stride + lane] : 0.0f;
  }
};

// Adds into out, so the caller must have zeroed it. Taps that fall outside the line are dropped
// without rescaling the others: with 5 taps, position 0 uses only the last three.
void direct_pass(const SelectionBlurDirect &d, const Lines &in, float *out) {
  const auto n = static_cast<std::int64_t>(d.kernel.size() / 2);
  for (std::size_t v = 0; v < in.length; ++v) {
    float *dst = out + v * in.lanes;
    for (std::size_t j = 0; j < d.kernel.size(); ++j) {
      const std::int64_t r = static_cast<std::int64_t>(v) + static_cast<std::int64_t>(j) - n;
      if (r < 0 || r >= static_cast<std::int64_t>(in.length) ||
          !in.present(static_cast<std::size_t>(r)))
        continue;
      for (std::size_t l = 0; l < in.lanes; ++l)
        dst[l] += d.kernel[j] * in.at(static_cast<std::size_t>(r), l);
    }
  }
}

void cosine_pass(const SelectionBlurCosine &p, const Lines &in, float *out) {
  const std::size_t len = in.length, lanes = in.lanes, n = p.n;
  // Uniformity and run ends over positions.
  std::vector<std::uint8_t> uniform(len);
  std::vector<float> value(len);
  for (std::size_t pos = 0; pos < len; ++pos) {
    const float v0 = in.at(pos, 0);
    // A NaN differs from itself, so a row that starts with one never counts as uniform.
    bool u = v0 == v0;
    for (std::size_t l = 1; l < lanes && u; ++l)
      u = in.at(pos, l) == v0;
    uniform[pos] = u;
    value[pos] = v0;
  }
  std::vector<std::size_t> run_end(len);
  if (len > 0)
    run_end[len - 1] = len;
  // run_end[j] is one past the last position of the run of equal uniform rows starting at j,
  // filled from the back so that each entry can reuse the next.
  for (std::size_t j = len - 1; j-- > 0;)
    run_end[j] = uniform[j] && uniform[j + 1] && value[j] == value[j + 1] ? run_end[j + 1] : j + 1;
  struct State {
    double s0 = 0;
    std::array<double, 6> re{}, im{};
  };
  std::vector<State> st(lanes);
  bool have = false;
  for (std::size_t i = 0; i < len; ++i) {
    const std::size_t a = i >= n ? i - n : 0, e = std::min(len, i + n + 1);
    float *dst = out + i * lanes;
    const bool constant = uniform[a] && run_end[a] >= e;
    const float v = value[a];
    // A window of one value yields that value, because the weights sum to 1. Near the ends this
    // holds only for zero, since the missing positions also read as zero.
    if (constant && (v == 0 || (i >= n && i + n < len))) {
      for (std::size_t l = 0; l < lanes; ++l) {
        dst[l] = v;
        // The state is set to what summing this window would give, so the next position can slide
        // on from it; the sine sums cancel by symmetry.
        st[l].s0 = static_cast<double>(2 * n + 1) * v;
        for (std::size_t k = 1; k < 6; ++k)
          st[l].re[k] = p.window[k] * v, st[l].im[k] = 0;
      }
      have = true;
      continue;
    }
    if (!have) {
      for (std::size_t l = 0; l < lanes; ++l) {
        st[l] = {};
        for (std::size_t j = a; j < e; ++j) {
          const double x = in.at(j, l);
          if (x == 0)
            continue;
          // Offsets are measured from the current centre i, which is why the sums must be rotated
          // whenever the centre moves.
          const double m = static_cast<double>(j) - static_cast<double>(i);
          st[l].s0 += x;
          for (std::size_t k = 1; k < 6; ++k)
            st[l].re[k] += x * std::cos(p.omega[k] * m),
                st[l].im[k] += x * std::sin(p.omega[k] * m);
        }
      }
      have = true;
    } else {
      for (std::size_t l = 0; l < lanes; ++l) {
        const double o = i >= n + 1 ? in.at(i - n - 1, l) : 0.0;
        const double q = i + n < len ? in.at(i + n, l) : 0.0;
        State &s = st[l];
        s.s0 += q - o;
        for (std::size_t k = 1; k < 6; ++k) {
          // Order matters here. The leaving sample sat at offset -n from the old centre, so it is
          // removed first; the rotation then moves the centre on by one; only after that is the
          // entering sample added at offset +n.
          const double r = s.re[k] - o * p.cos_n[k], im = s.im[k] + o * p.sin_n[k];
          s.re[k] = r * p.cos_step[k] + im * p.sin_step[k];
          s.im[k] = im * p.cos_step[k] - r * p.sin_step[k];
          s.re[k] += q * p.cos_n[k];
          s.im[k] += q * p.sin_n[k];
        }
      }
    }
    for (std::size_t l = 0; l < lanes; ++l) {
      // Only the cosine sums reach the output; the sine sums exist to make the rotation possible.
      double y = p.c[0] * st[l].s0;
      for (std::size_t k = 1; k < 6; ++k)
        y += p.c[k] * st[l].re[k];
      dst[l] = static_cast<float>(y);
    }
  }
}

void run(const SelectionBlurPlan &plan, const Lines &in, float *out) {
  if (const auto *d = std::get_if<SelectionBlurDirect>(&plan))
    direct_pass(*d, in, out);
  else
    cosine_pass(std::get<SelectionBlurCosine>(plan), in, out);
}

} // namespace

SelectionBlurPlan selection_blur_plan(double sigma, std::size_t half_width, std::size_t length) {
  const double q = 2 * sigma * sigma;
  // Normalised over the full half width even when the line is shorter, so that clipping n leaves
  // the remaining weights unchanged. A half width of 20 on a line of 10 gives n = 9.
  double s = 1;
  for (std::size_t j = 1; j <= half_width; ++j)
    s += 2 * std::exp(-static_cast<double>(j * j) / q);
  const std::size_t n = length == 0 ? 0 : std::min(length - 1, half_width);
  std::vector<double> w(n + 1);
  for (std::size_t j = 0; j <= n; ++j)
    w[j] = std::exp(-static_cast<double>(j * j) / q) / s;
  if (n > 12)
    if (auto cos = fit(w, n))
      return *cos;
  SelectionBlurDirect d;
  // Mirrors the half kernel: n = 2 gives w2, w1, w0, w1, w2.
  for (std::size_t j = 0; j <= 2 * n; ++j)
    d.kernel.push_back(static_cast<float>(w[j > n ? j - n : n - j]));
  return d;
}

void selection_blur_line(const SelectionBlurPlan &plan, std::span<const float> input,
                         std::span<float> output) {
  std::fill(output.begin(), output.end(), 0.0f);
  run(plan, Lines{input.size(), 1, input.data(), 1, 0, input.size()}, output.data());
}

// The plane holds only `rows` rows, standing for positions from `offset` on within `height`. With
// wp = 150, strips 0, 1 and 2 are 64, 64 and 22 columns wide and strip 3 is empty; the result is
// packed to the strip's own width.
std::vector<float> selection_blur_strip(const SelectionBlurPlan &plan, std::size_t height,
                                        std::span<const float> plane, std::size_t wp,
                                        std::size_t rows, std::size_t offset, std::size_t strip) {
  const std::size_t x0 = strip * kLanesMax;
  if (x0 >= wp)
    return {};
  const std::size_t ws = std::min(kLanesMax, wp - x0);
  std::vector<float> out(ws * height, 0.0f);
  run(plan, Lines{height, ws, plane.data() + x0, wp, offset, rows}, out.data());
  return out;
}

} // namespace algo
