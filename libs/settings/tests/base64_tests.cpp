// The one base64 codec: RFC 4648 encoding, and decoding that skips white space and honours
// padding in any group of four.

#include "settings/base64.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ascii_bytes(const std::string &text) { return {text.begin(), text.end()}; }

TEST(Base64, EncodesAsRfc4648) {
  const std::pair<const char *, const char *> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto &[plain, encoded] : cases)
    EXPECT_EQ(settings::base64_encode(ascii_bytes(plain)), encoded) << plain;
  EXPECT_EQ(settings::base64_encode({0xfb, 0xff}), "+/8=");
}

TEST(Base64, DecodesWhiteSpaceAndPaddingAnywhere) {
  struct Case {
    const char *text;
    std::optional<Bytes> bytes;
  };
  const Case cases[] = {
      {"Zm9vYmFy", ascii_bytes("foobar")},
      {" \tZm9v\nYm\fFy\r ", ascii_bytes("foobar")},
      {"   ", Bytes{}},
      {"", Bytes{}},
      {"Zg==Zm8=", ascii_bytes("ffo")}, // padding in the first group too
      {"QQ==", Bytes{0x41}},
      {"/===", Bytes{0xfc}}, // six bits and two zero bits
      {"====", Bytes{0x00}},
      {"Zm9", std::nullopt},
      {"Zm9vY", std::nullopt},
      {"Zm-v", std::nullopt},
      {"Zm_v", std::nullopt},
      {"Zm\v9v", std::nullopt}, // a vertical tab is not white space here
      {"Z=9v", std::nullopt},   // "=" before the group's end
      {"Zm9\xc3", std::nullopt},
  };
  for (const Case &c : cases)
    EXPECT_EQ(settings::base64_decode(c.text), c.bytes) << c.text;
}

} // namespace
