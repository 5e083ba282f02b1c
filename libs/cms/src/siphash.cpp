#include "siphash.hpp"

#include "base/siphash.hpp"

namespace cms::siphash {

std::uint64_t hash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1,
                   std::span<const std::uint8_t> message) {
  base::SipHasher h(c_rounds, d_rounds, k0, k1);
  h.write(message);
  return h.finish();
}

std::uint64_t length_prefixed_13(std::span<const std::uint8_t> bytes) {
  base::SipHasher h(1, 3);
  std::uint8_t prefix[8];
  const std::uint64_t n = bytes.size();
  for (int i = 0; i < 8; ++i)
    prefix[i] = static_cast<std::uint8_t>(n >> (8 * i));
  h.write(prefix);
  h.write(bytes);
  return h.finish();
}

} // namespace cms::siphash
