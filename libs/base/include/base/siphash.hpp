#pragma once
// SipHash, the published keyed 64-bit hash, with c compression and d finalisation rounds.
// Bytes are taken in 8-byte little-endian words; `write` may be called any number of times and
// gives the same result as one call with the concatenated bytes.

#include <cstdint>
#include <span>
#include <string_view>

namespace base {

class SipHasher {
public:
  SipHasher(int c_rounds, int d_rounds, std::uint64_t k0 = 0, std::uint64_t k1 = 0) noexcept;

  void write(std::span<const std::uint8_t> bytes) noexcept;
  void write(std::string_view bytes) noexcept {
    write({reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()});
  }
  std::uint64_t finish() noexcept;

private:
  void compress(std::uint64_t word) noexcept;
  void round() noexcept;

  int c_, d_;
  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;
  std::uint64_t length_ = 0;
};

// SipHash-1-3 under the all-zero key.
std::uint64_t siphash13(std::string_view bytes) noexcept;

} // namespace base
