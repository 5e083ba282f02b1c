#include "cms/looks.hpp"
#include "cms/lut_file.hpp"
#include "lut_text.hpp"

#include "support/expected_matchers.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

namespace {

using testing_support::HasErrorText;
using testing_support::HasValue;

std::span<const std::byte> as_bytes(std::string_view text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

std::string corners_2pt(std::string_view extra_first = "", int rows = 8) {
  std::string text(extra_first);
  for (int i = 0; i < rows; ++i)
    text += fmt::format("{} {} {}\n", i & 1, (i >> 1) & 1, (i >> 2) & 1);
  return text;
}

struct CubeErrorCase {
  std::string name;
  std::string text;
  std::string error;
};

void PrintTo(const CubeErrorCase &c, std::ostream *os) { *os << c.name; }

class CubeErrors : public testing::TestWithParam<CubeErrorCase> {};

TEST_P(CubeErrors, FailsWithTheReaderText) {
  EXPECT_THAT(cms::parse_cube(GetParam().text), HasErrorText(GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(
    Cube, CubeErrors,
    testing::Values(
        CubeErrorCase{"SevenRows", corners_2pt("LUT_3D_SIZE 2\n", 7),
                      "expected 8 entries, found 7"},
        CubeErrorCase{"SizeZeroIsNoSize", corners_2pt("LUT_3D_SIZE 0\n"),
                      "no LUT_3D_SIZE in .cube file"},
        CubeErrorCase{"NegativeSize", "LUT_3D_SIZE -2\n", "bad LUT_3D_SIZE"},
        CubeErrorCase{"MissingSize", "LUT_3D_SIZE\n", "bad LUT_3D_SIZE"},
        CubeErrorCase{"Bad1dSize", "LUT_1D_SIZE 2x\n", "bad LUT_1D_SIZE"},
        CubeErrorCase{"SizeOverflow", "LUT_3D_SIZE 18446744073709551616\n", "bad LUT_3D_SIZE"},
        CubeErrorCase{"SizeTooLarge", "LUT_3D_SIZE 130\n", "unsupported LUT size 130"},
        CubeErrorCase{"SizeOne", "LUT_3D_SIZE 1\n0 0 0\n", "unsupported LUT size 1"},
        CubeErrorCase{"TwoValues", "LUT_3D_SIZE 2\n0.1 0.2  # comment\n",
                      "bad data line `0.1 0.2`"},
        CubeErrorCase{"BadFirstNumber", "LUT_3D_SIZE 2\n.5x 0 0\n", "bad number in `.5x 0 0`"},
        CubeErrorCase{"FourValues", "1 2 3 4\n", "bad data line `1 2 3 4`"},
        CubeErrorCase{"NegativeInfinity", corners_2pt("LUT_3D_SIZE 2\n-inf 0 0\n", 7),
                      "non-finite LUT value"},
        CubeErrorCase{"DomainTriple", "DOMAIN_MIN 0 0\n", "bad line `DOMAIN_MIN 0 0`"},
        CubeErrorCase{"DomainOrder",
                      corners_2pt("LUT_3D_SIZE 2\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 0 1\n"),
                      "DOMAIN_MIN [0.0, 0.0, 0.0] must lie below DOMAIN_MAX [1.0, 0.0, 1.0]"},
        CubeErrorCase{
            "DomainExponentForm",
            corners_2pt("LUT_3D_SIZE 2\nDOMAIN_MIN 0.00001 2e16 -0.5\nDOMAIN_MAX 1 0 1\n"),
            "DOMAIN_MIN [1e-5, 2e16, -0.5] must lie below DOMAIN_MAX [1.0, 0.0, 1.0]"},
        CubeErrorCase{"DomainNaN", corners_2pt("LUT_3D_SIZE 2\nDOMAIN_MAX nan 1 1\n"),
                      "DOMAIN_MIN [0.0, 0.0, 0.0] must lie below DOMAIN_MAX [NaN, 1.0, 1.0]"},
        CubeErrorCase{"DomainOrderWithoutSize", corners_2pt("DOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 0 1\n"),
                      "no LUT_3D_SIZE in .cube file"},
        CubeErrorCase{"OneDimensionalTooShort", "LUT_1D_SIZE 3\n0 0 0\n1 1 1\n",
                      "no LUT_3D_SIZE in .cube file"},
        CubeErrorCase{"OneDimensionalSizeOverflow", "LUT_1D_SIZE 9223372036854775807\n",
                      "unsupported 1D LUT size 9223372036854775807"},
        CubeErrorCase{"Empty", "", "no LUT_3D_SIZE in .cube file"}),
    [](const testing::TestParamInfo<CubeErrorCase> &param_info) { return param_info.param.name; });

TEST(Cube, ReadsTitleSizeDomainAndDataInAnyOrder) {
  const std::string text = "# leading comment\r\n"
                           "0 0 0\n"
                           "TITLE \"Film look\"  \r\n"
                           "LUT_3D_SIZE +2 ignored\n"
                           "1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n"
                           "LUT_3D_INPUT_RANGE 0 2\n"
                           "DOMAIN_MIN -1 0 0\n"
                           "SOME_KEYWORD that is ignored\n"
                           "nan 0 0\n"
                           "1 1 foo 1\n";
  const auto lut = cms::parse_cube(text);
  ASSERT_THAT(lut, HasValue());
  EXPECT_EQ(lut->title, "Film look");
  EXPECT_EQ(lut->size, 2u);
  EXPECT_EQ(lut->domain_min, (std::array<float, 3>{-1, 0, 0}));
  EXPECT_EQ(lut->domain_max, (std::array<float, 3>{2, 2, 2}));
  EXPECT_EQ(lut->data, cms::identity_lut(2).data);
}

TEST(Cube, TitleStopsAtACommentInsideQuotes) {
  const auto lut = cms::parse_cube(corners_2pt("TITLE \"Film # look\"\nLUT_3D_SIZE 2\n"));
  ASSERT_THAT(lut, HasValue());
  EXPECT_EQ(lut->title, "Film");
}

TEST(Cube, OneDimensionalTableBecomesPerChannelCurves) {
  const auto identity = cms::parse_cube("LUT_1D_SIZE 2\n0 0 0\n1 1 1\n");
  ASSERT_THAT(identity, HasValue());
  EXPECT_EQ(identity->size, 33u);
  EXPECT_EQ(identity->data, cms::identity_lut(33).data);

  const auto stretched = cms::parse_cube("LUT_1D_SIZE 2\nDOMAIN_MAX 2 2 2\n0 0 0\n1 1 1\n");
  ASSERT_THAT(stretched, HasValue());
  EXPECT_EQ(stretched->domain_max, (std::array<float, 3>{1, 1, 1}));
  const std::size_t last = stretched->data.size() - 3;
  EXPECT_FLOAT_EQ(stretched->data[last], 0.5f);

  // Each channel reads only its own column; values are clamped to 0..1.
  const auto columns = cms::parse_cube("LUT_1D_SIZE 3\n0 1 0.5\n0.5 1 0.5\n2 -1 0.5\n");
  ASSERT_THAT(columns, HasValue());
  const std::size_t grid = 33;
  auto at = [&](std::size_t r, std::size_t g, std::size_t b, int c) {
    return columns->data[(r + grid * g + grid * grid * b) * 3 + c];
  };
  EXPECT_FLOAT_EQ(at(16, 0, 0, 0), 0.5f);
  EXPECT_FLOAT_EQ(at(32, 0, 0, 0), 1.0f);
  EXPECT_FLOAT_EQ(at(0, 16, 0, 1), 1.0f);
  EXPECT_FLOAT_EQ(at(0, 32, 0, 1), 0.0f);
  EXPECT_FLOAT_EQ(at(5, 9, 31, 2), 0.5f);
}

TEST(Cube, WriteThenReadGivesTheTableBack) {
  cms::Lut3D table = *cms::builtin_look("tealOrange");
  table.title = "say \"hi\"";
  const std::string text = cms::write_cube(table);
  EXPECT_TRUE(text.starts_with("TITLE \"say 'hi'\"\nLUT_3D_SIZE 33\n"));
  EXPECT_EQ(text.find("DOMAIN"), std::string::npos);
  const auto back = cms::parse_cube(text);
  ASSERT_THAT(back, HasValue());
  EXPECT_EQ(back->title, "say 'hi'");
  ASSERT_EQ(back->data.size(), table.data.size());
  for (std::size_t i = 0; i < table.data.size(); ++i)
    ASSERT_NEAR(back->data[i], table.data[i], 6e-7) << i;

  cms::Lut3D small = cms::identity_lut(2);
  small.title.clear();
  small.data[3] = 0.5f;
  small.data[4] = 0.25f;
  EXPECT_TRUE(cms::write_cube(small).starts_with("LUT_3D_SIZE 2\n0.000000 0.000000 0.000000\n"
                                                 "0.500000 0.250000 0.000000\n"));
}

std::string hex_floats(const std::vector<float> &values) {
  std::string out;
  for (float v : values) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    for (int byte = 0; byte < 4; ++byte)
      out += fmt::format("{:02X}", (bits >> (8 * byte)) & 0xFF);
  }
  return out;
}

TEST(Look, ReadsSizeTitleAndHexFloats) {
  const std::vector<float> rgb = cms::identity_lut(2).data;
  std::vector<float> rgba;
  for (std::size_t i = 0; i < rgb.size(); i += 3)
    rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 0.75f});
  ASSERT_EQ(rgba.size(), 32u);
  const std::string text = fmt::format(
      "<?xml?><look><title> \"Grade\" </title><size>\"2\"</size><data>\n{}\n</data></look>",
      hex_floats(rgba) + "F");
  const auto lut = cms::parse_look(text);
  ASSERT_THAT(lut, HasValue());
  EXPECT_EQ(lut->title, "Grade");
  EXPECT_EQ(lut->data, rgb);

  const auto plain =
      cms::parse_look(fmt::format("<size>2</size><data>{} 00 11</data>", hex_floats(rgb)));
  ASSERT_THAT(plain, HasValue());
  EXPECT_EQ(plain->title, "");
  EXPECT_EQ(plain->data, rgb);
}

TEST(Look, Errors) {
  EXPECT_THAT(cms::parse_look("<data>00</data>"), HasErrorText("no <size> in .look"));
  EXPECT_THAT(cms::parse_look("<size>two</size>"), HasErrorText("no <size> in .look"));
  EXPECT_THAT(cms::parse_look("<size>2<size>"), HasErrorText("no <size> in .look"));
  EXPECT_THAT(cms::parse_look("<size>200</size>"), HasErrorText("unsupported LUT size 200"));
  EXPECT_THAT(cms::parse_look("<size>2</size>"), HasErrorText("no <data> in .look"));
  EXPECT_THAT(cms::parse_look("<size>2</size><data>0000803F</data>"),
              HasErrorText("expected 8 entries, found 0"));
  EXPECT_THAT(cms::parse_look(fmt::format("<size>2</size><data>{}</data>",
                                          hex_floats(std::vector<float>(24, NAN)))),
              HasErrorText("non-finite LUT value"));
}

TEST(ThreeDl, ScalesByTheBitDepthOfTheLargestValue) {
  auto rows_with_max = [](int max) {
    std::string text = "Mesh 1 1\n0 1023\n";
    for (int i = 0; i < 8; ++i)
      text += fmt::format("{} {} {}\n", i == 7 ? max : 0, 0, i);
    return text;
  };
  const auto lut1023 = cms::parse_3dl(rows_with_max(1000));
  ASSERT_THAT(lut1023, HasValue());
  // Row 7 is grid point r = 1, g = 1, b = 1 in blue-fastest order.
  EXPECT_FLOAT_EQ(lut1023->data[7 * 3], 1000.0f / 1023.0f);
  const auto lut4095 = cms::parse_3dl(rows_with_max(4000));
  ASSERT_THAT(lut4095, HasValue());
  EXPECT_FLOAT_EQ(lut4095->data[7 * 3], 4000.0f / 4095.0f);
  const auto raw = cms::parse_3dl(rows_with_max(70000));
  ASSERT_THAT(raw, HasValue());
  EXPECT_FLOAT_EQ(raw->data[7 * 3], 1.0f);

  // Row 1 (r 0, g 0, b 1) lands on entry 4 of the red-fastest table.
  EXPECT_FLOAT_EQ(lut1023->data[4 * 3 + 2], 1.0f / 1023.0f);
  EXPECT_FLOAT_EQ(lut1023->data[1 * 3 + 2], 4.0f / 1023.0f);
}

TEST(ThreeDl, RowCountMustBeACube) {
  std::string nine;
  for (int i = 0; i < 9; ++i)
    nine += "0 0 0\n";
  EXPECT_THAT(cms::parse_3dl(nine), HasErrorText("9 rows is not a cube"));
  EXPECT_THAT(cms::parse_3dl("0 0 0\n"), HasErrorText("1 rows is not a cube"));
  EXPECT_THAT(cms::parse_3dl("header only\n"), HasErrorText("0 rows is not a cube"));
}

TEST(LoadLutFile, DispatchesByExtensionThenByContent) {
  const std::string look =
      fmt::format("  \n <size>2</size><data>{}</data>", hex_floats(cms::identity_lut(2).data));
  EXPECT_THAT(cms::load_lut_file("grade.LOOK", as_bytes(look)), HasValue());
  EXPECT_THAT(cms::load_lut_file("grade.txt", as_bytes(look)), HasValue());
  EXPECT_THAT(cms::load_lut_file("grade.cube", as_bytes(look)), HasValue());
  EXPECT_THAT(cms::load_lut_file("x.3DL", as_bytes(corners_2pt())), HasValue());
  EXPECT_THAT(cms::load_lut_file("x.cube", as_bytes(corners_2pt("LUT_3D_SIZE 2\n"))), HasValue());
  EXPECT_THAT(cms::load_lut_file("x.look", as_bytes(corners_2pt("LUT_3D_SIZE 2\n"))),
              HasErrorText("no <size> in .look"));
  EXPECT_THAT(cms::load_lut_file("x", as_bytes("   ")),
              HasErrorText("no LUT_3D_SIZE in .cube file"));
}

TEST(LoadLutFile, InvalidUtf8IsReplacedNotRefused) {
  const std::string text = corners_2pt("TITLE \"caf\xE9 \xF0\x9F\x8E\"\nLUT_3D_SIZE 2\n");
  const auto lut = cms::load_lut_file("x.cube", as_bytes(text));
  ASSERT_THAT(lut, HasValue());
  EXPECT_EQ(lut->title, "caf\xEF\xBF\xBD \xEF\xBF\xBD");
}

TEST(LoadLutFile, UnicodeBlanksSeparateTokens) {
  // U+00A0 and U+3000 between the values, U+2028 at the line end.
  std::string text = "LUT_3D_SIZE\xC2\xA0"
                     "2\n";
  for (int i = 0; i < 8; ++i)
    text += fmt::format("{}\xE3\x80\x80{} {}\xE2\x80\xA8\n", i & 1, (i >> 1) & 1, (i >> 2) & 1);
  const auto lut = cms::load_lut_file("x.cube", as_bytes(text));
  ASSERT_THAT(lut, HasValue());
  EXPECT_EQ(lut->data, cms::identity_lut(2).data);
}

TEST(BuiltinLook, WarmAndIdsAreExact) {
  const auto warm = cms::builtin_look("warm");
  ASSERT_TRUE(warm.has_value());
  EXPECT_EQ(warm->title, "Warm Filter");
  EXPECT_EQ(warm->size, 33u);
  const std::size_t last = warm->data.size() - 3;
  EXPECT_FLOAT_EQ(warm->data[last], 1.0f);
  EXPECT_FLOAT_EQ(warm->data[last + 1], 0.99f);
  EXPECT_FLOAT_EQ(warm->data[last + 2], 0.85f);
  EXPECT_FALSE(cms::builtin_look("Warm").has_value());
  EXPECT_FALSE(cms::builtin_look("").has_value());
}

TEST(BuiltinLook, EveryLookIsAValidTableInZeroToOne) {
  for (const char *id : {"warm", "cool", "tealOrange", "bleachBypass", "fadedFilm", "dayForNight",
                         "monoContrast", "crossProcess"}) {
    const auto look = cms::builtin_look(id);
    ASSERT_TRUE(look.has_value()) << id;
    EXPECT_THAT(cms::lut3d_new(*look), HasValue()) << id;
    EXPECT_TRUE(std::ranges::all_of(look->data, [](float v) { return v >= 0.0f && v <= 1.0f; }))
        << id;
  }
  // Mono high contrast is grey everywhere and keeps black and white.
  const auto mono = cms::builtin_look("monoContrast");
  for (std::size_t i = 0; i < mono->data.size(); i += 3)
    ASSERT_TRUE(mono->data[i] == mono->data[i + 1] && mono->data[i] == mono->data[i + 2]);
  EXPECT_FLOAT_EQ(mono->data.back(), 1.0f);
  EXPECT_FLOAT_EQ(mono->data.front(), 0.0f);
}

TEST(LutNumbers, TokenGrammar) {
  const std::vector<std::pair<std::string, std::optional<double>>> numbers{{"5.", 5.0},
                                                                           {".5", 0.5},
                                                                           {"-5.e3", -5000.0},
                                                                           {"+.5E-2", 0.005},
                                                                           {"INF", INFINITY},
                                                                           {"-Infinity", -INFINITY},
                                                                           {"1e400", INFINITY},
                                                                           {"-1e-400", -0.0},
                                                                           {"1e", std::nullopt},
                                                                           {".", std::nullopt},
                                                                           {"+", std::nullopt},
                                                                           {"0x10", std::nullopt},
                                                                           {"1.5.2", std::nullopt},
                                                                           {"", std::nullopt},
                                                                           {"1,5", std::nullopt}};
  for (const auto &[token, expected] : numbers)
    EXPECT_EQ(cms::lut_text::parse_number(token), expected) << token;
  EXPECT_TRUE(std::isnan(*cms::lut_text::parse_number("nAn")));
  EXPECT_EQ(cms::lut_text::parse_number_f32("1e39"), INFINITY) << "out of float range";

  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> sizes{
      {"+17", 17},
      {"0", 0},
      {"-2", std::nullopt},
      {"++1", std::nullopt},
      {"", std::nullopt},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},
      {"1.0", std::nullopt}};
  for (const auto &[token, expected] : sizes)
    EXPECT_EQ(cms::lut_text::parse_size(token), expected) << token;
}

TEST(IdentityLut, SmallSizes) {
  EXPECT_EQ(cms::identity_lut(1).data, (std::vector<float>{0, 0, 0}));
  const cms::Lut3D two = cms::identity_lut(2);
  EXPECT_EQ(two.title, "Identity");
  EXPECT_EQ(two.data, (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0,
                                          0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1}));
}

} // namespace
