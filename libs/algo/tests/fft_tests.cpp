/*
 * Compares the FFT plans with a direct O(n²) transform that is simple enough to serve as the
 * reference. Each test builds a plan from a length and a direction, checks that a plan came back,
 * and then runs it in place on a buffer with a separate scratch buffer. The inputs come from a
 * generator seeded by the length alone, so a failure repeats exactly. Neither direction scales its
 * result, so the round trip has to divide by the length itself.
 */
#include "algo/fft.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

std::vector<algo::Complex> naive_dft(const std::vector<algo::Complex> &x, double sign) {
  const std::size_t n = x.size();
  std::vector<algo::Complex> out(n);
  for (std::size_t k = 0; k < n; ++k)
    for (std::size_t j = 0; j < n; ++j) {
      // Reducing j * k modulo n keeps the angle within one turn, where cos and sin lose less to
      // rounding. For n = 360 and j = k = 359 the product 128881 reduces to 1.
      const double a =
          sign * 2 * std::numbers::pi * static_cast<double>((j * k) % n) / static_cast<double>(n);
      out[k] += x[j] * algo::Complex(std::cos(a), std::sin(a));
    }
  return out;
}

std::vector<algo::Complex> seeded_signal(std::size_t n) {
  std::vector<algo::Complex> x(n);
  std::uint64_t s = n * 7919 + 1;
  for (auto &v : x) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    // The shift leaves 53 bits, which a double holds exactly; dividing by 2^53 gives [0, 1), and
    // the subtraction centres it on zero.
    const double re = static_cast<double>(s >> 11) / 9007199254740992.0 - 0.5;
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    v = {re, static_cast<double>(s >> 11) / 9007199254740992.0 - 0.5};
  }
  return x;
}

TEST(Fft, MatchesNaiveDftForSmoothLengthsBothWays) {
  for (std::size_t n : {1u, 2u, 3u, 4u, 5u, 6u, 8u, 12u, 15u, 16u, 30u, 45u, 64u, 72u, 100u, 125u,
                        128u, 243u, 360u}) {
    for (auto dir : {algo::FftDirection::Forward, algo::FftDirection::Inverse}) {
      const auto plan = algo::FftPlan::make(n, dir);
      ASSERT_TRUE(plan) << n;
      std::vector<algo::Complex> x = seeded_signal(n), scratch(plan->scratch_length());
      const auto want = naive_dft(x, dir == algo::FftDirection::Forward ? -1.0 : 1.0);
      ASSERT_TRUE(plan->run(x, scratch));
      // The tolerance grows with n because each output sums n terms and its rounding error grows
      // with them.
      for (std::size_t k = 0; k < n; ++k)
        EXPECT_NEAR(std::abs(x[k] - want[k]), 0.0, 1e-11 * static_cast<double>(n)) << n << " " << k;
    }
  }
}

TEST(Fft, ForwardThenInverseScalesByLength) {
  const std::size_t n = 8192;
  const auto fwd = algo::FftPlan::make(n, algo::FftDirection::Forward);
  const auto inv = algo::FftPlan::make(n, algo::FftDirection::Inverse);
  ASSERT_TRUE(fwd && inv);
  const std::vector<algo::Complex> original = seeded_signal(n);
  std::vector<algo::Complex> x = original, scratch(n);
  ASSERT_TRUE(fwd->run(x, scratch));
  ASSERT_TRUE(inv->run(x, scratch));
  double worst = 0;
  for (std::size_t k = 0; k < n; ++k)
    worst = std::max(worst, std::abs(x[k] / static_cast<double>(n) - original[k]));
  EXPECT_LT(worst, 1e-13);
}

// The lengths accepted above have no prime factor beyond 2, 3 and 5; 7 and 22 = 2 * 11 do, and 0
// is refused as well. A run with a buffer one element short returns false, and the check on x
// shows that its first sample was not touched.
TEST(Fft, RefusesRoughLengthsAndShortBuffers) {
  EXPECT_FALSE(algo::FftPlan::make(0, algo::FftDirection::Forward));
  EXPECT_FALSE(algo::FftPlan::make(7, algo::FftDirection::Forward));
  EXPECT_FALSE(algo::FftPlan::make(2 * 11, algo::FftDirection::Inverse));
  const auto plan = algo::FftPlan::make(16, algo::FftDirection::Forward);
  ASSERT_TRUE(plan);
  std::vector<algo::Complex> x(16, 1.0), short_scratch(15), wrong(15);
  EXPECT_FALSE(plan->run(x, short_scratch));
  std::vector<algo::Complex> scratch(16);
  EXPECT_FALSE(plan->run(wrong, scratch));
  EXPECT_EQ(x[0], algo::Complex(1.0));
}

} // namespace
