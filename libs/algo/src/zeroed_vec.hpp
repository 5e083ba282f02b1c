#pragma once
// Fallible zeroed buffers for the paths that fall back instead of failing: none when the count
// exceeds the element type's cap or memory is short.

#include <complex>
#include <cstddef>
#include <new>
#include <optional>
#include <vector>

namespace algo {

template <class T> constexpr std::size_t zeroed_vec_cap() noexcept {
  if constexpr (std::is_same_v<T, std::complex<double>>)
    return 8388608;
  else if constexpr (std::is_same_v<T, double>)
    return 16777216;
  else
    return 33554432;
}

template <class T> std::optional<std::vector<T>> try_zeroed_vec(std::size_t n) {
  if (n > zeroed_vec_cap<T>())
    return std::nullopt;
  try {
    return std::vector<T>(n, T{});
  } catch (const std::bad_alloc &) {
    return std::nullopt;
  }
}

} // namespace algo
