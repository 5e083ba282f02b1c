#pragma once
// The hash of the bundle code's maps: SipHash-1-3 under a key drawn at random for each map, so
// names taken from a file cannot be chosen to collide.

#include "base/siphash.hpp"

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>

namespace format {

class RandomKeyedHash {
public:
  using is_transparent = void; // text maps are searched with string views
  RandomKeyedHash() {
    std::random_device device;
    k0_ = std::uint64_t{device()} << 32 | device();
    k1_ = std::uint64_t{device()} << 32 | device();
  }
  std::size_t operator()(std::string_view text) const noexcept {
    base::SipHasher hasher(1, 3, k0_, k1_);
    hasher.write(text);
    return static_cast<std::size_t>(hasher.finish());
  }
  std::size_t operator()(std::uint64_t value) const noexcept {
    base::SipHasher hasher(1, 3, k0_, k1_);
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
      bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    hasher.write(bytes);
    return static_cast<std::size_t>(hasher.finish());
  }

private:
  std::uint64_t k0_ = 0;
  std::uint64_t k1_ = 0;
};

// A map from text, searched without building a string.
template <class V>
using TextMap = std::unordered_map<std::string, V, RandomKeyedHash, std::equal_to<>>;

template <class V> using IdMap = std::unordered_map<std::uint64_t, V, RandomKeyedHash>;

} // namespace format
