#include "algo/fft.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace algo {
namespace {

// One Stockham stage of radix p over a sub-transform length `len` with `stride` interleaved
// sub-sequences: y[q + s (p j + r)] = w_len^(j r) sum_k x[q + s (j + k m)] w_p^(k r).
template <unsigned P>
void stage(const Complex *x, Complex *y, std::size_t len, std::size_t stride,
           std::span<const Complex> tw, std::size_t tw_step, bool inverse) {
  const std::size_t m = len / P;
  Complex wp[P];
  for (unsigned r = 0; r < P; ++r)
    wp[r] = tw[(tw.size() / P) * r % tw.size()];
  for (std::size_t j = 0; j < m; ++j) {
    Complex w[P];
    for (unsigned r = 0; r < P; ++r)
      w[r] = tw[(j * r * tw_step) % tw.size()];
    for (std::size_t q = 0; q < stride; ++q) {
      Complex a[P];
      for (unsigned k = 0; k < P; ++k)
        a[k] = x[q + stride * (j + k * m)];
      Complex out[P];
      if constexpr (P == 2) {
        out[0] = a[0] + a[1];
        out[1] = a[0] - a[1];
      } else if constexpr (P == 4) {
        const Complex s02 = a[0] + a[2], d02 = a[0] - a[2];
        const Complex s13 = a[1] + a[3], d13 = a[1] - a[3];
        // multiplying by -i (forward) or +i (inverse)
        const Complex rot =
            inverse ? Complex(-d13.imag(), d13.real()) : Complex(d13.imag(), -d13.real());
        out[0] = s02 + s13;
        out[1] = d02 + rot;
        out[2] = s02 - s13;
        out[3] = d02 - rot;
      } else {
        for (unsigned r = 0; r < P; ++r) {
          Complex sum = a[0];
          for (unsigned k = 1; k < P; ++k)
            sum += a[k] * wp[(k * r) % P];
          out[r] = sum;
        }
      }
      for (unsigned r = 0; r < P; ++r)
        y[q + stride * (P * j + r)] = out[r] * w[r];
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
  const double sign = direction == FftDirection::Forward ? -1.0 : 1.0;
  plan.twiddles_.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    const double angle =
        sign * 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
    plan.twiddles_[k] = {std::cos(angle), std::sin(angle)};
  }
  return plan;
}

bool FftPlan::run(std::span<Complex> data, std::span<Complex> scratch) const {
  if (data.size() != n_ || scratch.size() < n_)
    return false;
  Complex *x = data.data(), *y = scratch.data();
  std::size_t len = n_, stride = 1;
  for (unsigned p : radices_) {
    const std::size_t step = n_ / len; // twiddle index step of w_len
    switch (p) {
    case 4:
      stage<4>(x, y, len, stride, twiddles_, step, inverse_);
      break;
    case 2:
      stage<2>(x, y, len, stride, twiddles_, step, inverse_);
      break;
    case 3:
      stage<3>(x, y, len, stride, twiddles_, step, inverse_);
      break;
    default:
      stage<5>(x, y, len, stride, twiddles_, step, inverse_);
      break;
    }
    std::swap(x, y);
    len /= p;
    stride *= p;
  }
  if (x != data.data())
    std::copy(x, x + n_, data.data());
  return true;
}

} // namespace algo
