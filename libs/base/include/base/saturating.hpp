#pragma once
// Unsigned sums and products that stop at the largest value instead of wrapping, for byte and
// count budgets fed from untrusted sizes: a total that saturates still compares as "too much".

#include <cstdint>
#include <limits>

namespace base {

constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
  return a > std::numeric_limits<std::uint64_t>::max() - b
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

constexpr std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) noexcept {
  return b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b
             ? std::numeric_limits<std::uint64_t>::max()
             : a * b;
}

} // namespace base
