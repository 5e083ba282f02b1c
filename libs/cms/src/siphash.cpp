#include "siphash.hpp"

#include <bit>
#include <vector>

namespace cms::siphash {
namespace {

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void compress(std::uint64_t m, int rounds) {
    v3 ^= m;
    for (int i = 0; i < rounds; ++i)
      round();
    v0 ^= m;
  }
};

// Feeds bytes in 8-byte little-endian words; the final word carries the total length.
class Hasher {
public:
  Hasher(int c, int d, std::uint64_t k0, std::uint64_t k1)
      : c_(c), d_(d), s_{k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull,
                         k0 ^ 0x6c7967656e657261ull, k1 ^ 0x7465646279746573ull} {}

  void write(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) {
      tail_ |= static_cast<std::uint64_t>(b) << (8 * (length_ % 8));
      ++length_;
      if (length_ % 8 == 0) {
        s_.compress(tail_, c_);
        tail_ = 0;
      }
    }
  }

  std::uint64_t finish() {
    s_.compress(tail_ | static_cast<std::uint64_t>(length_ & 0xFF) << 56, c_);
    s_.v2 ^= 0xFF;
    for (int i = 0; i < d_; ++i)
      s_.round();
    return s_.v0 ^ s_.v1 ^ s_.v2 ^ s_.v3;
  }

private:
  int c_, d_;
  State s_;
  std::uint64_t tail_ = 0;
  std::uint64_t length_ = 0;
};

} // namespace

std::uint64_t hash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1,
                   std::span<const std::uint8_t> message) {
  Hasher h(c_rounds, d_rounds, k0, k1);
  h.write(message);
  return h.finish();
}

std::uint64_t length_prefixed_13(std::span<const std::uint8_t> bytes) {
  Hasher h(1, 3, 0, 0);
  std::uint8_t prefix[8];
  const std::uint64_t n = bytes.size();
  for (int i = 0; i < 8; ++i)
    prefix[i] = static_cast<std::uint8_t>(n >> (8 * i));
  h.write(prefix);
  h.write(bytes);
  return h.finish();
}

} // namespace cms::siphash
