#include "base/siphash.hpp"

#include <bit>
#include <cstring>

namespace base {

SipHasher::SipHasher(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1) noexcept
    : c_(c_rounds), d_(d_rounds), v0_(k0 ^ 0x736f6d6570736575ull), v1_(k1 ^ 0x646f72616e646f6dull),
      v2_(k0 ^ 0x6c7967656e657261ull), v3_(k1 ^ 0x7465646279746573ull) {}

void SipHasher::round() noexcept {
  v0_ += v1_;
  v1_ = std::rotl(v1_, 13);
  v1_ ^= v0_;
  v0_ = std::rotl(v0_, 32);
  v2_ += v3_;
  v3_ = std::rotl(v3_, 16);
  v3_ ^= v2_;
  v0_ += v3_;
  v3_ = std::rotl(v3_, 21);
  v3_ ^= v0_;
  v2_ += v1_;
  v1_ = std::rotl(v1_, 17);
  v1_ ^= v2_;
  v2_ = std::rotl(v2_, 32);
}

void SipHasher::compress(std::uint64_t word) noexcept {
  v3_ ^= word;
  for (int i = 0; i < c_; ++i)
    round();
  v0_ ^= word;
}

void SipHasher::write(std::span<const std::uint8_t> bytes) noexcept {
  std::size_t i = 0;
  // Finish a partly filled word first, then take whole words straight from the input.
  while (i < bytes.size() && length_ % 8 != 0) {
    tail_ |= static_cast<std::uint64_t>(bytes[i++]) << (8 * (length_ % 8));
    if (++length_ % 8 == 0) {
      compress(tail_);
      tail_ = 0;
    }
  }
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    if constexpr (std::endian::native == std::endian::big)
      word = std::byteswap(word);
    compress(word);
    length_ += 8;
  }
  for (; i < bytes.size(); ++i, ++length_)
    tail_ |= static_cast<std::uint64_t>(bytes[i]) << (8 * (length_ % 8));
}

std::uint64_t SipHasher::finish() noexcept {
  compress(tail_ | (length_ & 0xFF) << 56);
  v2_ ^= 0xFF;
  for (int i = 0; i < d_; ++i)
    round();
  return v0_ ^ v1_ ^ v2_ ^ v3_;
}

std::uint64_t siphash13(std::string_view bytes) noexcept {
  SipHasher h(1, 3);
  h.write(bytes);
  return h.finish();
}

} // namespace base
