// XPM reading: both source forms, colour specifications and the refusals.

#include "codecs/xpm.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace codecs {
namespace {

using testing_support::HasErrorText;
using V = std::vector<std::uint8_t>;

CodecResult<FlatImage> read(const std::string &s) {
  return decode_xpm({reinterpret_cast<const std::uint8_t *>(s.data()), s.size()}, {});
}

std::string xpm3(const std::string &values, const std::string &palette, const std::string &rows) {
  return "/* XPM */\nstatic char *x[] = {\n\"" + values + "\",\n" + palette + rows + "};\n";
}

TEST(XpmRead, SourceFormsAndColours) {
  auto image = read(xpm3("2 1 2 1", "\"a c #FF0000\",\n\"b c None\",\n", "\"ab\"\n"));
  ASSERT_TRUE(image) << image.error().display();
  EXPECT_EQ(image->layout, ChannelLayout::Rgba);
  EXPECT_EQ(image->samples, (V{255, 0, 0, 255, 0, 0, 0, 0}));
  // Several literals on one line, comments, escapes and a two-character key.
  auto split = read("/* XPM */ /* c */ \"1 1 1 2\", \"\\x1 c #abc\" // note\n \"\\x1\"");
  ASSERT_TRUE(split) << split.error().display();
  EXPECT_EQ(split->samples, (V{0xAA, 0xBB, 0xCC, 255}));
  // The c visual outranks m; its value is every word up to the next key word.
  auto ranked = read(xpm3("1 1 1 1", "\"a m white c light blue\",\n", "\"a\"\n"));
  ASSERT_TRUE(ranked);
  EXPECT_EQ(ranked->samples, (V{173, 216, 230, 255}));
  auto xpm2 = read("! XPM2\r\n! comment\n1 2 1 1\na c #000000000000\n! not a comment\n");
  EXPECT_THAT(xpm2, HasErrorText("Xpm: malformed data: XPM row has the wrong width"));
  auto xpm2_ok = read("! XPM2\n! comment\n2 1 1 1\n. c NONE\n..\n");
  ASSERT_TRUE(xpm2_ok) << xpm2_ok.error().display();
  EXPECT_EQ(xpm2_ok->samples, V(8, 0));
  EXPECT_EQ(parse_xpm_color("Dark_Slate-Gray"), (std::array<std::uint8_t, 4>{47, 79, 79, 255}));
  EXPECT_EQ(parse_xpm_color("#12ff5678ffff"), (std::array<std::uint8_t, 4>{0x13, 0x56, 0xff, 255}));
  EXPECT_FALSE(parse_xpm_color("#12345"));
  using C = std::array<std::uint8_t, 4>;
  EXPECT_EQ(parse_xpm_color("#FFFF00000000"), (C{255, 0, 0, 255}));
  EXPECT_EQ(parse_xpm_color("#FFF"), (C{255, 255, 255, 255}));
  EXPECT_FALSE(parse_xpm_color("#ff00"));
  for (const char *name : {"Light Goldenrod", "light-goldenrod", "LIGHT_GOLDENROD"})
    EXPECT_EQ(parse_xpm_color(name), (C{238, 221, 130, 255})) << name;
  EXPECT_EQ(parse_xpm_color("teal"), (C{0, 128, 128, 255}));
  EXPECT_FALSE(parse_xpm_color("crimson"));
  for (auto [spec, colour] :
       {std::pair{"c red c blue", C{255, 0, 0, 255}}, {"c s sym m black", C{0, 0, 0, 255}}}) {
    auto one = read(xpm3("1 1 1 1", std::string("\"a ") + spec + "\",\n", "\"a\"\n"));
    ASSERT_TRUE(one) << spec;
    EXPECT_EQ(one->samples, V(colour.begin(), colour.end())) << spec;
  }
  EXPECT_FALSE(parse_xpm_color("no such colour"));
}

struct BadXpm {
  const char *name;
  std::string file;
  const char *error;
};

void PrintTo(const BadXpm &b, std::ostream *os) { *os << b.name; }

class XpmRefusal : public ::testing::TestWithParam<BadXpm> {};

TEST_P(XpmRefusal, GivesItsText) {
  EXPECT_THAT(read(GetParam().file), HasErrorText(GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, XpmRefusal,
    ::testing::Values(
        BadXpm{"not_xpm", "P6 1 1", "Xpm: malformed data: not an XPM2/XPM3 image"},
        BadXpm{"no_strings", "/* XPM */ int x;", "Xpm: malformed data: missing image header"},
        BadXpm{"comment", "/* XPM */ /* open", "Xpm: malformed data: unterminated C comment"},
        BadXpm{"string", "/* XPM */ \"1 1", "Xpm: malformed data: unterminated XPM string"},
        BadXpm{"escape", "/* XPM */ \"1 1\\", "Xpm: malformed data: truncated C escape"},
        BadXpm{"missing", xpm3("1 1 1", "", ""), "Xpm: malformed data: missing chars per pixel"},
        BadXpm{"invalid", xpm3("1 x 1 1", "", ""), "Xpm: malformed data: invalid height"},
        BadXpm{"cpp9", xpm3("1 1 1 9", "", ""),
               "Xpm: malformed data: invalid XPM dimensions, palette size or chars per pixel"},
        BadXpm{"wide", xpm3("4294967296 1 1 1", "", ""), "Xpm: malformed data: width overflow"},
        BadXpm{"rows", xpm3("1 2 1 1", "\"a c red\",\n", "\"a\"\n"),
               "Xpm: malformed data: truncated palette or image rows"},
        BadXpm{"symbolic", xpm3("1 1 1 1", "\"a s background\",\n", "\"a\"\n"),
               "Xpm: malformed data: unsupported or missing XPM colour"},
        BadXpm{"duplicate", xpm3("1 1 2 1", "\"a c red\",\n\"a c blue\",\n", "\"a\"\n"),
               "Xpm: malformed data: duplicate XPM palette key"},
        BadXpm{"short_row", xpm3("2 1 1 1", "\"a c red\",\n", "\"a\"\n"),
               "Xpm: malformed data: XPM row has the wrong width"},
        BadXpm{"unknown_key", xpm3("1 1 1 1", "\"a c red\",\n", "\"b\"\n"),
               "Xpm: malformed data: unknown palette key"},
        BadXpm{"short_key", xpm3("1 1 1 2", "\"a\",\n", "\"aa\"\n"),
               "Xpm: malformed data: truncated colour key"},
        BadXpm{"huge", xpm3("300000 1 1 1", "", ""),
               "limit exceeded: dimensions 300000x1 exceed max 262144x262144"}));

} // namespace
} // namespace codecs
