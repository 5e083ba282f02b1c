#include "base/ascii.hpp"
#include "base/hex.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Ascii, ClassesAndFoldingStayInsideAscii) {
  EXPECT_TRUE(base::is_ascii_letter('q') && base::is_ascii_letter('Q'));
  EXPECT_FALSE(base::is_ascii_letter('@') || base::is_ascii_letter('[') ||
               base::is_ascii_letter('`') || base::is_ascii_letter('{'));
  EXPECT_TRUE(base::is_ascii_alnum('0') && base::is_ascii_alnum('9'));
  EXPECT_FALSE(base::is_ascii_alnum('/') || base::is_ascii_alnum(':'));
  // A Latin-1 capital (0xC9) is neither a letter nor folded.
  EXPECT_FALSE(base::is_ascii_letter('\xC9'));
  EXPECT_EQ(base::ascii_lowered("Photo.JPEG \xC9"), "photo.jpeg \xC9");
  EXPECT_TRUE(base::ascii_iequals("Quick Mask", "qUICK mASK"));
  EXPECT_FALSE(base::ascii_iequals("mask", "masks"));
  EXPECT_FALSE(base::ascii_iequals("\xC9", "\xE9"));
}

TEST(Hex, DigitValuesInEitherCase) {
  const std::pair<char, int> cases[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'F', 15},
                                        {'f', 15}, {'g', -1}, {'G', -1}, {'/', -1},
                                        {':', -1}, {'@', -1}, {'`', -1}, {'\xC1', -1}};
  for (const auto &[c, value] : cases)
    EXPECT_EQ(base::hex_digit_value(c), value) << c;
}

} // namespace
