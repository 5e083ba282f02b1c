#pragma once
// Complex one-dimensional FFT in 64-bit floats for lengths whose only prime factors are 2, 3 and
// 5: a self-sorting (Stockham) transform that runs in place on a contiguous row with a caller's
// scratch buffer of scratch_length() values. Neither direction scales: a forward and then an
// inverse transform multiply a sequence by n.
//
// A plan is immutable once made and may be shared by any number of threads, each with its own
// scratch buffer.

#include <complex>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace algo {

using Complex = std::complex<double>;

enum class FftDirection { Forward, Inverse };

// The plain complex product, without the library's recovery of infinite parts (which costs a
// branch and a call on every product).
inline Complex complex_mul(const Complex &a, const Complex &b) noexcept {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

class FftPlan {
public:
  // None for n = 0 or a length with a prime factor above 5.
  static std::optional<FftPlan> make(std::size_t n, FftDirection direction);

  std::size_t size() const noexcept { return n_; }
  std::size_t scratch_length() const noexcept { return n_; }

  // data and scratch must hold size() and scratch_length() values; false (data untouched)
  // when they do not.
  [[nodiscard]] bool run(std::span<Complex> data, std::span<Complex> scratch) const;

private:
  std::size_t n_ = 0;
  bool inverse_ = false;
  std::vector<unsigned> radices_;
  std::vector<std::size_t> stage_offsets_;
  std::vector<Complex> twiddles_; // per stage w_len^(j r), r = 1 .. radix - 1
};

} // namespace algo
