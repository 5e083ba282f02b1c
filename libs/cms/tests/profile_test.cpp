#include "cms/profile.hpp"

#include "icc_test_bytes.hpp"
#include "support/expected_matchers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace cms {
namespace {

using icc_test::Bytes;
using testing_support::HasErrorText;
using testing_support::HasValue;

std::expected<IccProfile, IccError> parse(const Bytes &b) { return parse_profile(b); }

Bytes minimal() {
  Bytes b(132, 0);
  b[36] = 'a', b[37] = 'c', b[38] = 's', b[39] = 'p';
  return b;
}

TEST(ParseProfile, MinimalHeaderGivesDefaults) {
  EXPECT_THAT(parse(Bytes(131, 0)), HasErrorText("ICC profile is truncated"));
  EXPECT_THAT(parse(Bytes(132, 0)), HasErrorText("not an ICC profile (missing 'acsp' signature)"));
  const auto p = parse(minimal());
  ASSERT_THAT(p, HasValue());
  EXPECT_EQ(p->media_white_point, kD50);
  EXPECT_FALSE(p->rgb_trc || p->gray_trc || p->a2b[0] || p->colorant_matrix);
  EXPECT_EQ(p->description, "");
  EXPECT_EQ(*p->icc_bytes, minimal());
  EXPECT_FALSE(p->identity.get());
  EXPECT_EQ(p->profile_class.kind, ProfileClass::Kind::Unknown);
}

TEST(ParseProfile, HeaderFields) {
  icc_test::Profile spec;
  spec.device_class = "prtr";
  spec.space = "CMYK";
  spec.pcs = "Lab ";
  spec.intent = 0x00010002;
  const auto p = parse(spec.build());
  ASSERT_THAT(p, HasValue());
  EXPECT_EQ(p->rendering_intent, 2);
  EXPECT_TRUE(p->pcs_is_lab);
  EXPECT_EQ(p->version_major, 4);
  EXPECT_EQ(p->color_space.kind, IccColorSpace::Kind::Cmyk);
  EXPECT_EQ(p->profile_class.kind, ProfileClass::Kind::Output);
  spec.intent = 4;
  EXPECT_EQ(parse(spec.build())->rendering_intent, 0);
}

TEST(ParseProfile, EffectiveLength) {
  // Declared 200 on 132 bytes is accepted, but a tag beyond byte 132 is then truncated.
  Bytes short_data = minimal();
  icc_test::set_u32(short_data, 0, 200);
  EXPECT_THAT(parse(short_data), HasValue());
  Bytes with_tag = icc_test::Profile{}.tag("wtpt", icc_test::xyz_tag(1, 1, 1)).build();
  with_tag.resize(150);
  icc_test::set_u32(with_tag, 0, 500);
  EXPECT_THAT(parse(with_tag), HasErrorText("ICC profile is truncated"));
  // A declared size below 132 makes every given byte usable.
  Bytes small_declared = icc_test::Profile{}.tag("wtpt", icc_test::xyz_tag(0.5, 1, 1)).build();
  icc_test::set_u32(small_declared, 0, 100);
  EXPECT_THAT(parse(small_declared), HasValue());
  // A declared size cutting a tag off makes it truncated although the bytes are there.
  Bytes cut = icc_test::Profile{}.tag("wtpt", icc_test::xyz_tag(0.5, 1, 1)).build();
  icc_test::set_u32(cut, 0, static_cast<std::uint32_t>(cut.size() - 1));
  EXPECT_THAT(parse(cut), HasErrorText("ICC profile is truncated"));
}

TEST(ParseProfile, TagCountLimit) {
  for (std::uint32_t count : {1024u, 1025u}) {
    Bytes b = minimal();
    icc_test::set_u32(b, 128, count);
    b.resize(132 + 12 * count, 0); // entries of signature 0, size 0
    if (count == 1024)
      EXPECT_THAT(parse(b), HasValue());
    else
      EXPECT_THAT(parse(b), HasErrorText("invalid ICC profile: 1025 tags"));
  }
  Bytes table_cut = minimal();
  icc_test::set_u32(table_cut, 128, 2);
  table_cut.resize(132 + 12 + 11);
  EXPECT_THAT(parse(table_cut), HasErrorText("ICC profile is truncated"));
}

TEST(ParseProfile, FirstDuplicateTagWins) {
  const auto p = parse(icc_test::Profile{}
                           .tag("desc", icc_test::desc_tag("first"))
                           .tag("desc", icc_test::desc_tag("second"))
                           .build());
  ASSERT_THAT(p, HasValue());
  EXPECT_EQ(p->description, "first");
}

TEST(ParseProfile, XyzTags) {
  using icc_test::xyz_tag;
  const auto partial = parse(icc_test::Profile{}
                                 .tag("rXYZ", xyz_tag(0.4, 0.2, 0.01))
                                 .tag("gXYZ", xyz_tag(0.3, 0.7, 0.1))
                                 .build());
  ASSERT_THAT(partial, HasValue());
  EXPECT_FALSE(partial->colorant_matrix);

  const auto full = parse(icc_test::srgb_like().build());
  ASSERT_THAT(full, HasValue());
  ASSERT_TRUE(full->colorant_matrix);
  EXPECT_NEAR((*full->colorant_matrix)[1], 0.3851, 1e-4); // row X, column green
  EXPECT_NEAR((*full->colorant_matrix)[3], 0.2225, 1e-4); // row Y, column red
  ASSERT_TRUE(full->rgb_trc);

  EXPECT_THAT(parse(icc_test::Profile{}.tag("rXYZ", xyz_tag(1, 1, 1, "sf32")).build()),
              HasErrorText("invalid ICC profile: tag rXYZ is not XYZType"));
  Bytes short_white = xyz_tag(1, 1, 1);
  short_white.resize(19);
  EXPECT_THAT(parse(icc_test::Profile{}.tag("wtpt", short_white).build()),
              HasErrorText("invalid ICC profile: tag wtpt is not XYZType"));
}

TEST(ParseProfile, BrokenBlackPointIsDroppedButBrokenWhiteFails) {
  Bytes b = icc_test::Profile{}.tag("bkpt", icc_test::xyz_tag(0.01, 0.01, 0.01)).build();
  icc_test::set_u32(b, 132 + 4, 5000); // bkpt offset past the end
  const auto p = parse(b);
  ASSERT_THAT(p, HasValue());
  EXPECT_FALSE(p->media_black_point);
  const auto typo = parse(icc_test::Profile{}.tag("bkpt", icc_test::typed("text")).build());
  ASSERT_THAT(typo, HasValue());
  EXPECT_FALSE(typo->media_black_point);

  Bytes w = icc_test::Profile{}.tag("wtpt", icc_test::xyz_tag(1, 1, 1)).build();
  icc_test::set_u32(w, 132 + 4, 5000);
  EXPECT_THAT(parse(w), HasErrorText("ICC profile is truncated"));
}

TEST(ParseProfile, ChromaticAdaptation) {
  Bytes chad = icc_test::typed("sf32");
  for (double v : {1.0, 0.0, 0.5, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0})
    icc_test::put_s15f16(chad, v);
  const auto p = parse(icc_test::Profile{}.tag("chad", chad).build());
  ASSERT_THAT(p, HasValue());
  ASSERT_TRUE(p->chromatic_adaptation);
  EXPECT_DOUBLE_EQ((*p->chromatic_adaptation)[2], 0.5);
  chad.resize(43);
  EXPECT_FALSE(parse(icc_test::Profile{}.tag("chad", chad).build())->chromatic_adaptation);
}

TEST(ParseProfile, ToneCurveTags) {
  const auto gamma =
      parse(icc_test::Profile{}.tag("kTRC", icc_test::curv_gamma_raw(0x0233)).build());
  ASSERT_THAT(gamma, HasValue());
  EXPECT_EQ(*gamma->gray_trc, ToneCurve{curve::Gamma{2.19921875}});

  Bytes too_long = icc_test::typed("curv");
  icc_test::put_u32(too_long, 1'048'577);
  EXPECT_THAT(parse(icc_test::Profile{}.tag("rTRC", too_long).build()),
              HasErrorText("invalid ICC profile: curve too long"));
  EXPECT_THAT(parse(icc_test::Profile{}.tag("gTRC", icc_test::para(5, {1.0})).build()),
              HasErrorText("unsupported ICC feature: parametric curve type 5"));
  EXPECT_THAT(parse(icc_test::Profile{}.tag("bTRC", icc_test::xyz_tag(1, 1, 1, "sf32")).build()),
              HasErrorText("unsupported ICC feature: curve type sf32"));
  EXPECT_THAT(parse(icc_test::Profile{}.tag("kTRC", icc_test::para(3, {1, 2, 3})).build()),
              HasErrorText("ICC profile is truncated"));
}

TEST(ParseProfile, ChannelChecks) {
  icc_test::LutSpec three;
  three.clut = std::vector<double>(8 * 3, 0.5);
  icc_test::Profile cmyk;
  cmyk.space = "CMYK";
  cmyk.tag("A2B0", icc_test::lut_tag(three));
  EXPECT_THAT(
      parse(cmyk.build()),
      HasErrorText("invalid ICC profile: AToB tag has 3\u21923 channels for a Cmyk profile"));

  icc_test::LutSpec two_in = three;
  two_in.in = 2;
  two_in.clut = std::vector<double>(4 * 3, 0.5);
  icc_test::Profile duo;
  duo.space = "2CLR";
  duo.tag("A2B0", icc_test::lut_tag(two_in));
  EXPECT_THAT(parse(duo.build()), HasValue());
  icc_test::Profile unknown;
  unknown.space = "zzzz";
  unknown.tag("A2B0", icc_test::lut_tag(two_in));
  EXPECT_THAT(parse(unknown.build()), HasValue());

  icc_test::LutSpec rgb_to_cmyk = three;
  rgb_to_cmyk.out = 4;
  rgb_to_cmyk.clut = std::vector<double>(8 * 4, 0.5);
  icc_test::Profile link;
  link.device_class = "link";
  link.pcs = "CMYK";
  link.tag("A2B0", icc_test::lut_tag(rgb_to_cmyk));
  EXPECT_THAT(parse(link.build()), HasValue());
  link.pcs = "RGB ";
  EXPECT_THAT(
      parse(link.build()),
      HasErrorText("invalid ICC profile: AToB tag has 3\u21924 channels for a Rgb profile"));
  icc_test::Profile rgb;
  rgb.tag("B2A1", icc_test::lut_tag(rgb_to_cmyk));
  EXPECT_THAT(
      parse(rgb.build()),
      HasErrorText("invalid ICC profile: BToA tag has 3\u21924 channels for a Rgb profile"));
}

// Every prefix and every single-byte corruption of a profile using each tag kind parses to a
// record or an error; under the sanitizers this also proves no read leaves the buffer.
TEST(ParseProfile, TruncatedAndCorruptedImagesNeverCrash) {
  using icc_test::AbElement;
  icc_test::Profile rich = icc_test::srgb_like();
  rich.version = 4;
  rich.tag("A2B0",
           icc_test::lut_ab_tag(
               true, 3, 3,
               {{AbElement::B, icc_test::curve_set(3, icc_test::srgb_para())},
                {AbElement::Matrix, icc_test::ab_matrix({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0})},
                {AbElement::M, icc_test::curve_set(3, icc_test::curv_identity())},
                {AbElement::Clut, icc_test::ab_clut({2, 2, 2}, 1, std::vector<double>(24, 0.5))},
                {AbElement::A, icc_test::curve_set(3, icc_test::curv_table({0, 40000, 65535}))}}));
  icc_test::LutSpec lut;
  lut.clut = std::vector<double>(24, 0.25);
  rich.tag("B2A0", icc_test::lut_tag(lut));
  rich.tag("cprt", icc_test::mluc_tag({{"en", "US", u"(c) test"}}));
  const Bytes image = rich.build();
  ASSERT_THAT(parse(image), HasValue());
  for (std::size_t n = 0; n < image.size(); ++n)
    (void)parse(Bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(n)));
  for (std::size_t at = 0; at < image.size(); ++at)
    for (std::uint8_t v : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x7F}}) {
      Bytes b = image;
      b[at] = v;
      (void)parse(b);
    }
}

TEST(OnceU64, ComputesOnceUnderConcurrencyAndSurvivesMoves) {
  OnceU64 cell;
  std::atomic<int> computed{0};
  std::vector<std::thread> threads;
  std::vector<std::uint64_t> seen(8);
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] {
      seen[i] = cell.get_or_init([&] {
        ++computed;
        return std::uint64_t{0xC0FFEE};
      });
    });
  for (auto &t : threads)
    t.join();
  EXPECT_EQ(computed.load(), 1);
  EXPECT_THAT(seen, testing::Each(0xC0FFEEu));
  const OnceU64 moved(std::move(cell));
  EXPECT_EQ(moved.get(), 0xC0FFEEu);
}

TEST(ColorSpaceSignature, TableAndDebugText) {
  struct Case {
    const char *sig;
    std::size_t channels;
    const char *text;
  } cases[] = {{"RGB ", 3, "Rgb"},
               {"GRAY", 1, "Gray"},
               {"CMYK", 4, "Cmyk"},
               {"5CLR", 5, "Color(5)"},
               {"FCLR", 15, "Color(15)"},
               {"YCbr", 3, "YCbCr"},
               {"1CLR", 0, "Unknown(826494034)"},
               {"GCLR", 0, "Unknown(1195592786)"},
               {"rgb ", 0, "Unknown(1919377952)"}};
  for (const auto &c : cases) {
    const IccColorSpace s =
        color_space_from_signature(signature({c.sig[0], c.sig[1], c.sig[2], c.sig[3], 0}));
    EXPECT_EQ(channel_count(s), c.channels) << c.sig;
    EXPECT_EQ(debug_text(s), c.text) << c.sig;
  }
  EXPECT_EQ(debug_text(profile_class_from_signature(signature("link"))), "DeviceLink");
}

} // namespace
} // namespace cms
