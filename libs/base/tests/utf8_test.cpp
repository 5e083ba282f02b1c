#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

// The edges every validator of the code base relies on: shortest forms only, no surrogates,
// nothing above U+10FFFF, no sequence cut short.
TEST(Utf8, WholeTextCheckKeepsToTheWellFormedEdges) {
  const std::pair<std::string_view, bool> cases[] = {
      {""sv, true},
      {"plain ascii\x7F"sv, true},
      {"\0"sv, true},
      {"\xC2\x80"sv, true},              // U+0080
      {"\xDF\xBF"sv, true},              // U+07FF
      {"\xE0\xA0\x80"sv, true},          // U+0800
      {"\xED\x9F\xBF"sv, true},          // U+D7FF
      {"\xEE\x80\x80"sv, true},          // U+E000
      {"\xEF\xBF\xBF"sv, true},          // U+FFFF
      {"\xF0\x90\x80\x80"sv, true},      // U+10000
      {"\xF4\x8F\xBF\xBF"sv, true},      // U+10FFFF
      {"\xC0\x80"sv, false},             // overlong U+0000
      {"\xC1\xBF"sv, false},             // overlong U+007F
      {"\xE0\x9F\xBF"sv, false},         // overlong U+07FF
      {"\xF0\x8F\xBF\xBF"sv, false},     // overlong U+FFFF
      {"\xED\xA0\x80"sv, false},         // surrogate U+D800
      {"\xED\xBF\xBF"sv, false},         // surrogate U+DFFF
      {"\xF4\x90\x80\x80"sv, false},     // U+110000
      {"\xF5\x80\x80\x80"sv, false},     // lead byte beyond the range
      {"\xF8\x88\x80\x80\x80"sv, false}, // five-byte form
      {"\x80"sv, false},                 // lone continuation byte
      {"\xE2\x82"sv, false},             // cut short at the end
      {"\xE2\x82"
       "A"sv,
       false}, // cut short before a letter
      {"ok \xFF"sv, false},
  };
  for (const auto &[text, valid] : cases)
    EXPECT_EQ(base::is_valid_utf8(text), valid) << ::testing::PrintToString(std::string(text));
}

TEST(Utf8, SequenceLengthAndEncoderAgree) {
  for (const char32_t code :
       {U'\x41', U'\x80', U'\x7FF', U'\x800', U'\xFFFF', U'\x10000', U'\x10FFFF'}) {
    std::string out;
    base::append_utf8(out, code);
    EXPECT_EQ(base::utf8_sequence_length(out), out.size()) << static_cast<unsigned>(code);
    EXPECT_EQ(base::utf8_sequence_length(out + "tail"), out.size());
  }
}

} // namespace
