#include "base/siphash.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// The reference vector of the SipHash paper: key 00..0f, message 00..0e, SipHash-2-4.
TEST(SipHash, PublishedVector) {
  std::string message;
  for (int i = 0; i < 15; ++i)
    message += static_cast<char>(i);
  base::SipHasher h(2, 4, 0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull);
  h.write(message);
  EXPECT_EQ(h.finish(), 0xa129ca6149be45e5ull);
}

TEST(SipHash, SplitWritesMatchOneWrite) {
  std::string message;
  for (int i = 0; i < 41; ++i)
    message += static_cast<char>(i * 37);
  const std::uint64_t whole = base::siphash13(message);
  for (std::size_t a = 0; a <= message.size(); a += 3)
    for (std::size_t b = a; b <= message.size(); b += 5) {
      base::SipHasher h(1, 3);
      h.write(std::string_view(message).substr(0, a));
      h.write(std::string_view(message).substr(a, b - a));
      h.write(std::string_view(message).substr(b));
      EXPECT_EQ(h.finish(), whole) << a << " " << b;
    }
}

} // namespace
