/*
 * Computes mixed-radix discrete Fourier transforms for lengths whose only prime factors are 2, 3
 * and 5. The factory splits the length into radices and lays out one block of twiddles per stage;
 * run then takes the data through those stages in the same order, shrinking len and growing stride
 * by each radix. Stages read one buffer and write the other, so data and scratch swap roles after
 * each one and must not overlap. No 1/n factor is applied in either direction: a forward run
 * followed by an inverse one gives the input times n.
 */
#include "algo/fft.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace algo {
namespace {

// Multiplies by -i (forward) or +i (inverse).
inline Complex rotate(const Complex &v, bool inverse) noexcept {
  return inverse ? Complex(-v.imag(), v.real()) : Complex(v.imag(), -v.real());
}

struct Radix3 {
  static constexpr double kSin = 0.86602540378443864676; // sin(2 pi / 3)
  static void butterfly(Complex *a, bool inverse) noexcept {
    const Complex t1 = a[1] + a[2];
    // The 0.5 comes from cos(2 pi / 3) = -1/2. This has to read a[0] before t1 is added to it.
    const Complex t2 = a[0] - 0.5 * t1;
    const Complex t3 = rotate(kSin * (a[1] - a[2]), inverse);
    a[0] += t1;
    a[1] = t2 + t3;
    a[2] = t2 - t3;
  }
};

struct Radix5 {
  // Cosines and sines of 2 pi / 5 and 4 pi / 5. Pairing input 1 with 4 and 2 with 3 lets outputs 1
  // and 4, and likewise 2 and 3, differ only in the sign of the rotated part.
  static constexpr double kC1 = 0.30901699437494742410, kC2 = -0.80901699437494742410;
  static constexpr double kS1 = 0.95105651629515357212, kS2 = 0.58778525229247312917;
  static void butterfly(Complex *a, bool inverse) noexcept {
    const Complex b1 = a[1] + a[4], b2 = a[2] + a[3];
    const Complex d1 = a[1] - a[4], d2 = a[2] - a[3];
    const Complex t1 = a[0] + kC1 * b1 + kC2 * b2;
    const Complex t2 = a[0] + kC2 * b1 + kC1 * b2;
    const Complex u1 = rotate(kS1 * d1 + kS2 * d2, inverse);
    const Complex u2 = rotate(kS2 * d1 - kS1 * d2, inverse);
    a[0] += b1 + b2;
    a[1] = t1 + u1;
    a[4] = t1 - u1;
    a[2] = t2 + u2;
    a[3] = t2 - u2;
  }
};

struct Radix4 {
  static void butterfly(Complex *a, bool inverse) noexcept {
    const Complex s02 = a[0] + a[2], d02 = a[0] - a[2];
    const Complex s13 = a[1] + a[3], d13 = rotate(a[1] - a[3], inverse);
    a[0] = s02 + s13;
    a[1] = d02 + d13;
    a[2] = s02 - s13;
    a[3] = d02 - d13;
  }
};

struct Radix2 {
  static void butterfly(Complex *a, bool) noexcept {
    const Complex s = a[0] + a[1];
    a[1] = a[0] - a[1];
    a[0] = s;
  }
};

// One self-sorting stage of radix P over sub-transforms of length len with `stride` interleaved
// sequences: y[q + s (P j + r)] = w_len^(j r) DFT_P(x[q + s (j + k m)])[r]. tw holds
// w_len^(j r) for r = 1 .. P - 1, j = 0 .. m - 1, row by row.
template <unsigned P, class Radix>
void stage(const Complex *x, Complex *y, std::size_t len, std::size_t stride, const Complex *tw,
           bool inverse) noexcept {
  const std::size_t m = len / P;
  for (std::size_t j = 0; j < m; ++j) {
    const Complex *w = tw + j * (P - 1);
    for (std::size_t q = 0; q < stride; ++q) {
      Complex a[P];
      for (unsigned k = 0; k < P; ++k)
        a[k] = x[q + stride * (j + k * m)];
      Radix::butterfly(a, inverse);
      Complex *out = y + q + stride * P * j;
      out[0] = a[0];
      // Row 0 has twiddles equal to 1, so the multiplication is skipped; the table still holds
      // that row, which keeps the indexing of w uniform.
      if (j == 0) {
        for (unsigned r = 1; r < P; ++r)
          out[stride * r] = a[r];
      } else {
        for (unsigned r = 1; r < P; ++r)
          out[stride * r] = complex_mul(a[r], w[r - 1]);
      }
    }
  }
}

} // namespace

std::optional<FftPlan> FftPlan::make(std::size_t n, FftDirection direction) {
  if (n == 0)
    return std::nullopt;
  FftPlan plan;
  plan.n_ = n;
  plan.inverse_ = direction == FftDirection::Inverse;
  std::size_t rest = n;
  // Fours go first, so at most one 2 is left over: 120 becomes 4, 2, 3, 5, while 14 leaves 7 and
  // is refused.
  while (rest % 4 == 0) {
    plan.radices_.push_back(4);
    rest /= 4;
  }
  for (unsigned p : {2u, 3u, 5u})
    while (rest % p == 0) {
      plan.radices_.push_back(p);
      rest /= p;
    }
  if (rest != 1)
    return std::nullopt;
  const double sign = plan.inverse_ ? 1.0 : -1.0;
  std::size_t len = n;
  for (unsigned p : plan.radices_) {
    // A stage adds m * (p - 1) entries to the shared table: for n = 60 the radices 4, 3, 5 start
    // at 0, 45 and 55.
    plan.stage_offsets_.push_back(plan.twiddles_.size());
    const std::size_t m = len / p;
    for (std::size_t j = 0; j < m; ++j)
      for (unsigned r = 1; r < p; ++r) {
        const double angle =
            sign * 2.0 * std::numbers::pi * static_cast<double>(j * r) / static_cast<double>(len);
        plan.twiddles_.emplace_back(std::cos(angle), std::sin(angle));
      }
    len /= p;
  }
  return plan;
}

bool FftPlan::run(std::span<Complex> data, std::span<Complex> scratch) const {
  if (data.size() != n_ || scratch.size() < n_)
    return false;
  Complex *x = data.data(), *y = scratch.data();
  std::size_t len = n_, stride = 1;
  for (std::size_t s = 0; s < radices_.size(); ++s) {
    const Complex *tw = twiddles_.data() + stage_offsets_[s];
    switch (radices_[s]) {
    case 4:
      stage<4, Radix4>(x, y, len, stride, tw, inverse_);
      break;
    case 2:
      stage<2, Radix2>(x, y, len, stride, tw, inverse_);
      break;
    case 3:
      stage<3, Radix3>(x, y, len, stride, tw, inverse_);
      break;
    default:
      stage<5, Radix5>(x, y, len, stride, tw, inverse_);
      break;
    }
    std::swap(x, y);
    len /= radices_[s];
    stride *= radices_[s];
  }
  // An odd number of stages leaves the result in scratch, so it is copied back. For n = 1 there
  // are no stages and data stays as it is.
  if (x != data.data())
    std::copy(x, x + n_, data.data());
  return true;
}

} // namespace algo
