#include "cms/icc_text.hpp"

#include "icc_test_bytes.hpp"

#include <gtest/gtest.h>

namespace cms {
namespace {

using icc_test::mluc_tag;

TEST(TextTag, MlucPrefersEnglishElseFirst) {
  EXPECT_EQ(read_text_tag(
                mluc_tag({{"de", "DE", u"Hallo"}, {"en", "US", u"Hello"}, {"en", "GB", u"Hullo"}})),
            "Hello");
  EXPECT_EQ(read_text_tag(mluc_tag({{"fr", "FR", u"Salut"}, {"de", "DE", u"Hallo"}})), "Salut");
}

TEST(TextTag, MlucTrimsNulsBeforeBlanks) {
  EXPECT_EQ(read_text_tag(mluc_tag({{"en", "US", std::u16string(u" Name \0", 7)}})), "Name");
  EXPECT_EQ(read_text_tag(mluc_tag({{"en", "US", std::u16string(u"Name\0 ", 6)}})),
            std::string("Name\0", 5));
}

TEST(TextTag, MalformedTextIsEmptyOrReplaced) {
  icc_test::Bytes desc = icc_test::desc_tag("abc");
  icc_test::set_u32(desc, 8, 100);
  EXPECT_EQ(read_text_tag(desc), "");
  EXPECT_EQ(read_text_tag(icc_test::desc_tag("  padded\t")), "padded");
  icc_test::Bytes text = icc_test::typed("text");
  for (std::uint8_t c : {0x6F, 0x6B, 0xFF, 0x00, 0x78}) // "ok", an invalid byte, NUL, "x"
    text.push_back(c);
  EXPECT_EQ(read_text_tag(text), "ok\xEF\xBF\xBD");
  EXPECT_EQ(read_text_tag(icc_test::typed("XYZ ")), "");
  EXPECT_EQ(read_text_tag(icc_test::Bytes{'d', 'e'}), "");
  icc_test::Bytes mluc = mluc_tag({{"en", "US", u"Hello"}});
  icc_test::set_u32(mluc, 24, 0xFFFFFFF0u); // record offset past the tag
  EXPECT_EQ(read_text_tag(mluc), "");
}

TEST(TextTag, Utf16UnpairedSurrogates) {
  const std::uint16_t units[] = {0x0041, 0xD83D, 0xDE00, 0xD800, 0x0042, 0xDC00};
  EXPECT_EQ(decode_utf16(units), "A\xF0\x9F\x98\x80\xEF\xBF\xBD"
                                 "B\xEF\xBF\xBD");
}

} // namespace
} // namespace cms
