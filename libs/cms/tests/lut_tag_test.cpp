#include "cms/lut_tag.hpp"

#include "cms/icc_signature.hpp"

#include "icc_test_bytes.hpp"
#include "support/expected_matchers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace cms {
namespace {

using icc_test::AbElement;
using icc_test::Bytes;
using testing_support::HasErrorText;
using testing_support::HasValue;

// The stage kinds of a decoded tag, as letters: C curves, M matrix, L lookup table.
std::string kinds(const IccLut &lut) {
  std::string s;
  for (const Stage &st : lut.stages)
    s += std::holds_alternative<stage::Curves>(st)   ? 'C'
         : std::holds_alternative<stage::Matrix>(st) ? 'M'
         : std::holds_alternative<stage::Lut>(st)    ? 'L'
                                                     : '?';
  return s;
}

std::expected<IccLut, IccError> decode(const Bytes &b, LutDirection d = LutDirection::AToB) {
  return decode_lut_tag(b, d);
}

icc_test::LutSpec lut16_17() {
  icc_test::LutSpec s;
  s.grid = 17;
  s.in_entries = s.out_entries = 256;
  s.clut = std::vector<double>(17 * 17 * 17 * 3, 0.25);
  return s;
}

TEST(LutTag, Lut16LayoutAndBounds) {
  const Bytes tag = icc_test::lut_tag(lut16_17());
  ASSERT_EQ(tag.size(), 52u + 3 * 256 * 2 + 17 * 17 * 17 * 3 * 2 + 3 * 256 * 2);
  const auto lut = decode(tag);
  ASSERT_THAT(lut, HasValue());
  EXPECT_EQ(kinds(*lut), "CLC");
  EXPECT_EQ(lut->kind, LutTagKind::Lut16);
  EXPECT_EQ(lut->in_channels, 3u);
  EXPECT_FLOAT_EQ(std::get<stage::Lut>(lut->stages[1]).table.data[5], 16384.0f / 65535.0f);
  const Bytes one_less(tag.begin(), tag.end() - 1);
  EXPECT_THAT(decode(one_less), HasErrorText("ICC profile is truncated"));
}

TEST(LutTag, Lut16MatrixOnlyForBToAWithThreeInputs) {
  icc_test::LutSpec s = lut16_17();
  s.matrix = {1, 0.1, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(kinds(*decode(icc_test::lut_tag(s), LutDirection::BToA)), "MCLC");
  EXPECT_EQ(kinds(*decode(icc_test::lut_tag(s), LutDirection::AToB)), "CLC");
  s.matrix = {1, 0.0000005, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(kinds(*decode(icc_test::lut_tag(s), LutDirection::BToA)), "CLC");
  icc_test::LutSpec four;
  four.in = 4;
  four.matrix = {2, 0, 0, 0, 2, 0, 0, 0, 2};
  four.clut = std::vector<double>(16 * 3, 0.5);
  EXPECT_EQ(kinds(*decode(icc_test::lut_tag(four), LutDirection::BToA)), "CLC");
}

TEST(LutTag, Lut8AndLut16Limits) {
  struct Case {
    const char *name;
    icc_test::LutSpec spec;
    const char *error;
  };
  icc_test::LutSpec base;
  base.clut = std::vector<double>(8 * 3, 0.5);
  auto with = [&](auto change) {
    icc_test::LutSpec s = base;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"lut16 e=1", with([](auto &s) { s.in_entries = 1; }),
       "invalid ICC profile: bad lut16 table size"},
      {"lut16 f=4097", with([](auto &s) { s.out_entries = 4097; }),
       "invalid ICC profile: bad lut16 table size"},
      {"lut8 g=0", with([](auto &s) { s.lut16 = false, s.grid = 0; }),
       "invalid ICC profile: bad lut dimensions"},
      {"lut8 i=16", with([](auto &s) { s.lut16 = false, s.in = 16; }),
       "invalid ICC profile: bad lut dimensions"},
      // Exactly 16,777,216 entries pass the limit (and then miss their data).
      {"lut8 4x1 g=64",
       with([](auto &s) { s.lut16 = false, s.in = 4, s.out = 1, s.grid = 64, s.clut = {}; }),
       "ICC profile is truncated"},
      {"lut8 4x1 g=65",
       with([](auto &s) { s.lut16 = false, s.in = 4, s.out = 1, s.grid = 65, s.clut = {}; }),
       "invalid ICC profile: CLUT too large"},
      {"lut16 15 inputs g=255", with([](auto &s) { s.in = 15, s.grid = 255, s.clut = {}; }),
       "invalid ICC profile: CLUT too large"},
      {"lut8 3x1 g=255",
       with([](auto &s) { s.lut16 = false, s.out = 1, s.grid = 255, s.clut = {}; }),
       "ICC profile is truncated"},
  };
  for (const auto &c : cases)
    EXPECT_THAT(decode(icc_test::lut_tag(c.spec)), HasErrorText(c.error)) << c.name;
  EXPECT_THAT(decode(Bytes{'m', 'f', 't'}), HasErrorText("ICC profile is truncated"));
  EXPECT_THAT(decode(icc_test::typed("mft3")),
              HasErrorText("unsupported ICC feature: LUT type mft3"));
}

TEST(LutTag, Lut8TablesAreFullTables) {
  icc_test::LutSpec s;
  s.lut16 = false;
  s.clut = std::vector<double>(8 * 3, 1.0);
  const auto lut = decode(icc_test::lut_tag(s));
  ASSERT_THAT(lut, HasValue());
  EXPECT_EQ(lut->kind, LutTagKind::Lut8);
  const auto &in = std::get<stage::Curves>(lut->stages[0]).curves[0];
  EXPECT_EQ(std::get<curve::Table>(in).values.size(), 256u);
}

Bytes identity_curves(std::size_t n) { return icc_test::curve_set(n, icc_test::curv_identity()); }

TEST(LutTag, LutAbElementOrders) {
  const Bytes clut = icc_test::ab_clut({2, 2, 2}, 2, std::vector<double>(24, 0.5));
  const Bytes matrix = icc_test::ab_matrix({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
  const Bytes atob = icc_test::lut_ab_tag(true, 3, 3,
                                          {{AbElement::B, identity_curves(3)},
                                           {AbElement::Matrix, matrix},
                                           {AbElement::M, identity_curves(3)},
                                           {AbElement::Clut, clut},
                                           {AbElement::A, identity_curves(3)}});
  const auto a = decode(atob);
  ASSERT_THAT(a, HasValue());
  EXPECT_EQ(kinds(*a), "CLCMC");
  EXPECT_EQ(a->kind, LutTagKind::LutAB);
  Bytes btoa = atob;
  btoa[1] = 'B', btoa[2] = 'A';
  const auto b = decode(btoa, LutDirection::AToB); // the type decides the order, not the slot
  ASSERT_THAT(b, HasValue());
  EXPECT_EQ(kinds(*b), "CMCLC");

  const auto only_b =
      decode(icc_test::lut_ab_tag(true, 3, 3, {{AbElement::B, identity_curves(3)}}));
  ASSERT_THAT(only_b, HasValue());
  EXPECT_EQ(kinds(*only_b), "C");
  // A curves without a CLUT are ignored, even when they would not decode.
  const auto ignored = decode(icc_test::lut_ab_tag(
      true, 3, 3, {{AbElement::B, identity_curves(3)}, {AbElement::A, icc_test::typed("junk")}}));
  ASSERT_THAT(ignored, HasValue());
  EXPECT_EQ(kinds(*ignored), "C");
}

TEST(LutTag, LutAbErrors) {
  const Bytes b3 = identity_curves(3);
  const Bytes clut = icc_test::ab_clut({2, 2, 2}, 2, std::vector<double>(24, 0.5));
  struct Case {
    const char *name;
    bool atob;
    std::uint8_t in, out;
    std::vector<AbElement> elements;
    const char *error;
  } cases[] = {
      {"no clut 4->3",
       true,
       4,
       3,
       {{AbElement::B, b3}},
       "invalid ICC profile: lutAtoB without CLUT changes channel count"},
      {"clut no A",
       true,
       3,
       3,
       {{AbElement::B, b3}, {AbElement::Clut, clut}},
       "invalid ICC profile: lutAtoB with CLUT but no A curves"},
      {"no B", true, 3, 3, {}, "invalid ICC profile: lutAtoB without B curves"},
      {"btoa no B", false, 3, 3, {}, "invalid ICC profile: lutBtoA without B curves"},
      {"btoa no clut 3->4",
       false,
       3,
       4,
       {{AbElement::B, b3}},
       "invalid ICC profile: lutBtoA without CLUT changes channel count"},
      {"btoa clut no A",
       false,
       3,
       3,
       {{AbElement::B, b3}, {AbElement::Clut, clut}},
       "invalid ICC profile: lutBtoA with CLUT but no A curves"},
      {"zero inputs", true, 0, 3, {}, "invalid ICC profile: bad lutAB dimensions"},
      {"precision 3",
       true,
       3,
       3,
       {{AbElement::B, b3},
        {AbElement::A, b3},
        {AbElement::Clut, icc_test::ab_clut({2, 2, 2}, 3, {})}},
       "invalid ICC profile: CLUT precision 3"},
      {"zero grid on input 2",
       true,
       3,
       3,
       {{AbElement::B, b3},
        {AbElement::A, b3},
        {AbElement::Clut, icc_test::ab_clut({2, 0, 2}, 2, {})}},
       "invalid ICC profile: zero grid points"},
      {"clut too large",
       true,
       15,
       15,
       {{AbElement::B, identity_curves(15)},
        {AbElement::A, identity_curves(15)},
        {AbElement::Clut, icc_test::ab_clut(std::vector<std::uint8_t>(15, 255), 7, {})}},
       "invalid ICC profile: CLUT too large"},
      {"clut data short",
       true,
       3,
       3,
       {{AbElement::B, b3},
        {AbElement::A, b3},
        {AbElement::Clut, icc_test::ab_clut({2, 2, 2}, 2, std::vector<double>(23, 0.5))}},
       "ICC profile is truncated"},
      {"bad curve",
       true,
       3,
       3,
       {{AbElement::B, icc_test::para(7, {1.0})}},
       "unsupported ICC feature: parametric curve type 7"},
  };
  for (const auto &c : cases)
    EXPECT_THAT(decode(icc_test::lut_ab_tag(c.atob, c.in, c.out, c.elements)),
                HasErrorText(c.error))
        << c.name;
  // Header shorter than the element offsets.
  Bytes short_header = icc_test::lut_ab_tag(true, 3, 3, {});
  short_header.resize(31);
  EXPECT_THAT(decode(short_header), HasErrorText("ICC profile is truncated"));
  // A matrix offset pointing at the last bytes of the tag.
  Bytes m = icc_test::lut_ab_tag(true, 3, 3, {{AbElement::B, b3}});
  icc_test::set_u32(m, 16, static_cast<std::uint32_t>(m.size() - 40));
  icc_test::set_u32(m, 20, 32);
  EXPECT_THAT(decode(m), HasErrorText("ICC profile is truncated"));
}

TEST(LutTag, CurveSetAdvancesByPaddedLength) {
  // A 14-byte gamma curve takes 16 bytes; a 2-entry table after it must be found at +16.
  Bytes set = icc_test::curv_gamma_raw(0x0100);
  icc_test::pad4(set);
  const Bytes table = icc_test::curv_table({0, 65535});
  set.insert(set.end(), table.begin(), table.end());
  icc_test::pad4(set);
  set.insert(set.end(), table.begin(), table.end());
  const auto lut = decode(icc_test::lut_ab_tag(true, 3, 3, {{AbElement::B, set}}));
  ASSERT_THAT(lut, HasValue());
  const auto &curves = std::get<stage::Curves>(lut->stages[0]).curves;
  EXPECT_TRUE(std::holds_alternative<curve::Gamma>(curves[0]));
  EXPECT_TRUE(std::holds_alternative<curve::Table>(curves[1]));
  EXPECT_TRUE(std::holds_alternative<curve::Table>(curves[2]));
}

TEST(LutTag, AbsentTagAndTableBounds) {
  const Bytes profile = icc_test::Profile{}.tag("A2B0", icc_test::typed("mAB ")).build();
  TagTable table{{{signature("A2B0"), 144, 8}}, profile};
  const auto absent = read_lut_tag(table, signature("A2B1"), LutDirection::AToB);
  ASSERT_THAT(absent, HasValue());
  EXPECT_FALSE(absent->has_value());
  table.entries[0].offset = 0xFFFFFFF0u;
  EXPECT_THAT(read_lut_tag(table, signature("A2B0"), LutDirection::AToB),
              HasErrorText("ICC profile is truncated"));
  EXPECT_THAT(u8_table_to_f32(std::vector<std::uint8_t>{0, 255}), testing::ElementsAre(0.0f, 1.0f));
}

} // namespace
} // namespace cms
