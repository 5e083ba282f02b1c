#include "cms/profile_writer.hpp"

#include "support/expected_matchers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using testing_support::HasValue;

std::uint32_t be32(const cms::IccBytes &b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
         std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

struct TagEntry {
  std::string signature;
  std::uint32_t offset, size;
};

std::vector<TagEntry> tag_table(const cms::IccBytes &b) {
  std::vector<TagEntry> out;
  for (std::uint32_t i = 0; i < be32(b, 128); ++i) {
    const std::size_t at = 132 + 12 * i;
    out.push_back(
        {std::string(reinterpret_cast<const char *>(&b[at]), 4), be32(b, at + 4), be32(b, at + 8)});
  }
  return out;
}

cms::IccProfile base_profile() {
  cms::IccProfile p;
  p.profile_class = {cms::ProfileClass::Kind::Display, 0};
  p.color_space = {cms::IccColorSpace::Kind::Rgb, 0};
  p.description = "Test RGB";
  p.copyright = "No copyright";
  return p;
}

cms::IccProfile rgb_profile() {
  cms::IccProfile p = base_profile();
  p.colorant_matrix =
      cms::Matrix3{0.4360, 0.3851, 0.1431, 0.2225, 0.7169, 0.0606, 0.0139, 0.0971, 0.7139};
  p.chromatic_adaptation =
      cms::Matrix3{1.0479, 0.0229, -0.0502, 0.0296, 0.9905, -0.0171, -0.0092, 0.0151, 0.7517};
  const cms::ToneCurve srgb =
      cms::curve::Parametric{3, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045, 0, 0}};
  p.rgb_trc = std::array<cms::ToneCurve, 3>{srgb, srgb, srgb};
  p.media_black_point = cms::Xyz{0.01, 0.01, 0.01};
  return p;
}

cms::Clut clut_2x(std::size_t inputs, std::size_t outputs, std::size_t points = 2) {
  std::size_t nodes = 1;
  for (std::size_t i = 0; i < inputs; ++i)
    nodes *= points;
  std::vector<float> data(nodes * outputs);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<float>(i % 7) / 6.0f;
  return cms::clut_new(std::vector<std::size_t>(inputs, points), outputs, std::move(data));
}

cms::stage::Curves identity_curves(std::size_t n) {
  return {std::vector<cms::ToneCurve>(n, cms::curve::Identity{})};
}

TEST(ProfileWriter, MatrixTrcProfileSharesItsEqualCurvesAndReadsBack) {
  const cms::IccProfile p = rgb_profile();
  const cms::IccBytes bytes = cms::write_profile(p);
  EXPECT_EQ(bytes, cms::write_profile(p)) << "the writer is deterministic";
  EXPECT_EQ(be32(bytes, 0), bytes.size());
  EXPECT_EQ(bytes.size() % 4, 0u);
  EXPECT_EQ(be32(bytes, 8), 0x04300000u);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(&bytes[36]), 4), "acsp");

  const auto tags = tag_table(bytes);
  std::vector<std::string> names;
  for (const TagEntry &t : tags)
    names.push_back(t.signature);
  EXPECT_THAT(names, testing::ElementsAre("desc", "cprt", "wtpt", "bkpt", "chad", "rXYZ", "gXYZ",
                                          "bXYZ", "rTRC", "gTRC", "bTRC"));
  EXPECT_EQ(tags[8].offset, tags[9].offset);
  EXPECT_EQ(tags[8].offset, tags[10].offset);
  EXPECT_EQ(tags[8].size, 32u); // para type 3: five parameters
  for (const TagEntry &t : tags)
    EXPECT_EQ(t.offset % 4, 0u) << t.signature;
  // The data area holds the curve once.
  EXPECT_EQ(bytes.size(), tags[8].offset + 32u);

  const auto back = cms::parse_profile(bytes);
  ASSERT_THAT(back, HasValue());
  EXPECT_EQ(back->description, "Test RGB");
  EXPECT_EQ(back->copyright, "No copyright");
  ASSERT_TRUE(back->rgb_trc);
  const auto *curve = std::get_if<cms::curve::Parametric>(&(*back->rgb_trc)[1]);
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(curve->function_type, 3);
  const auto &written = std::get<cms::curve::Parametric>((*p.rgb_trc)[1]);
  for (int i = 0; i < 7; ++i)
    EXPECT_NEAR(curve->params[i], written.params[i], 0.5 / 65536) << i;
  ASSERT_TRUE(back->colorant_matrix && back->chromatic_adaptation && back->media_black_point);
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR((*back->colorant_matrix)[i], (*p.colorant_matrix)[i], 0.5 / 65536);
    EXPECT_NEAR((*back->chromatic_adaptation)[i], (*p.chromatic_adaptation)[i], 0.5 / 65536);
  }
  EXPECT_EQ(back->profile_class.kind, cms::ProfileClass::Kind::Display);
  EXPECT_EQ(back->color_space.kind, cms::IccColorSpace::Kind::Rgb);
  EXPECT_FALSE(back->pcs_is_lab);
}

TEST(ProfileWriter, MinimalProfileHasThreeTags) {
  const cms::IccBytes bytes = cms::write_profile(base_profile());
  const auto tags = tag_table(bytes);
  ASSERT_EQ(tags.size(), 3u);
  EXPECT_EQ(tags[0].offset, 168u);
  EXPECT_EQ(tags[0].size, 28u + 2 * 8);
}

TEST(ProfileWriter, SealStoresTheImageAndEmptiesTheIdentity) {
  cms::IccProfile p = rgb_profile();
  p.icc_bytes = std::make_shared<const cms::IccBytes>(cms::IccBytes{1, 2, 3});
  (void)p.identity.get_or_init([] { return std::uint64_t{42}; });
  EXPECT_EQ(*cms::profile_icc_bytes(p), (cms::IccBytes{1, 2, 3}));
  const cms::IccProfile sealed = cms::seal_profile(std::move(p));
  ASSERT_TRUE(sealed.icc_bytes);
  EXPECT_EQ(*sealed.icc_bytes, cms::write_profile(sealed));
  EXPECT_FALSE(sealed.identity.get().has_value());
  EXPECT_EQ(cms::profile_icc_bytes(sealed), sealed.icc_bytes);
}

TEST(ProfileWriter, NumberEncodings) {
  EXPECT_EQ(cms::s15fixed16(40000.0), 0x7FFFFFFF);
  EXPECT_EQ(cms::s15fixed16(-40000.0), std::int32_t(0x80000000));
  EXPECT_EQ(cms::s15fixed16(NAN), 0);
  EXPECT_EQ(cms::s15fixed16(0.5), 0x8000);
  EXPECT_EQ(cms::s15fixed16(-1.5 / 65536), -2) << "halves round away from zero";
  EXPECT_EQ(cms::sample16(-0.2f), 0);
  EXPECT_EQ(cms::sample16(1.7f), 65535);
  EXPECT_EQ(cms::sample16(0.5f), 32768);
  EXPECT_EQ(cms::sample16(NAN), 0);
  EXPECT_EQ(cms::sample8(0.5f), 128);
  EXPECT_EQ(cms::sample8(2.0f), 255);
}

TEST(ProfileWriter, MlucTagIsUtf16BigEndian) {
  EXPECT_EQ(cms::write_mluc_tag("").size(), 28u);
  const cms::IccBytes tag = cms::write_mluc_tag("A\xC3\xA9\xF0\x9F\x98\x80");
  ASSERT_EQ(tag.size(), 28u + 8);
  EXPECT_EQ(be32(tag, 16), 0x656E5553u); // enUS
  EXPECT_EQ(be32(tag, 20), 8u);
  EXPECT_EQ(be32(tag, 28), 0x004100E9u);
  EXPECT_EQ(be32(tag, 32), 0xD83DDE00u);
}

TEST(ProfileWriter, ColourSpaceSignatures) {
  auto space_of = [](std::uint32_t channels) {
    cms::IccProfile p = base_profile();
    p.color_space = {cms::IccColorSpace::Kind::Color, channels};
    const cms::IccBytes b = cms::write_profile(p);
    return std::string(reinterpret_cast<const char *>(&b[16]), 4);
  };
  EXPECT_EQ(space_of(2), "2CLR");
  EXPECT_EQ(space_of(10), "ACLR");
  EXPECT_EQ(space_of(15), "FCLR");
}

TEST(ProfileWriter, CurveFormsReadBack) {
  auto round_trip = [](const cms::ToneCurve &c) {
    cms::IccProfile p = base_profile();
    p.color_space = {cms::IccColorSpace::Kind::Gray, 0};
    p.gray_trc = c;
    return cms::parse_profile(cms::write_profile(p));
  };
  const auto gamma = round_trip(cms::curve::Parametric{0, {2.2, 0, 0, 0, 0, 0, 0}});
  ASSERT_THAT(gamma, HasValue());
  EXPECT_EQ(*gamma->gray_trc, cms::ToneCurve(cms::curve::Gamma{std::round(2.2 * 65536) / 65536}))
      << "type 0 reads back as Gamma";
  const auto empty = round_trip(cms::curve::Table{});
  ASSERT_THAT(empty, HasValue());
  EXPECT_EQ(*empty->gray_trc, cms::ToneCurve(cms::curve::Identity{}));
  const auto table = round_trip(cms::curve::Table{{0.0f, -0.2f, 0.5f, 1.7f}});
  ASSERT_THAT(table, HasValue());
  EXPECT_EQ(*table->gray_trc,
            cms::ToneCurve(cms::curve::Table{{0.0f, 0.0f, 32768 / 65535.0f, 1.0f}}));
  EXPECT_THAT(round_trip(cms::curve::Parametric{5, {1, 2, 3, 4, 5, 6, 7}}),
              testing_support::HasErrorText("unsupported ICC feature: parametric curve type 5"));
}

cms::IccProfile cmyk_with(std::vector<cms::Stage> a2b, cms::LutTagKind kind) {
  cms::IccProfile p = base_profile();
  p.profile_class = {cms::ProfileClass::Kind::Output, 0};
  p.color_space = {cms::IccColorSpace::Kind::Cmyk, 0};
  p.pcs_is_lab = true;
  p.a2b[0] = cms::IccLut{std::move(a2b), 4, 3, kind};
  return p;
}

TEST(ProfileWriter, Lut16TableLengths) {
  const std::vector<cms::ToneCurve> in{cms::curve::Identity{},
                                       cms::curve::Table{std::vector<float>(5000, 0.25f)},
                                       cms::curve::Identity{}, cms::curve::Identity{}};
  const std::vector<cms::ToneCurve> in300{cms::curve::Identity{},
                                          cms::curve::Table{std::vector<float>(300, 0.25f)},
                                          cms::curve::Identity{}, cms::curve::Identity{}};
  for (const auto &[curves, length] : {std::pair{in, 4096u}, std::pair{in300, 300u}}) {
    const cms::IccBytes tag = *cms::write_lut_tag(
        std::vector<cms::Stage>{cms::stage::Curves{curves}, cms::stage::Lut{clut_2x(4, 3)},
                                identity_curves(3)},
        true);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(tag.data()), 4), "mft2");
    EXPECT_EQ(tag[8], 4);
    EXPECT_EQ(tag[9], 3);
    EXPECT_EQ(tag[10], 2);
    EXPECT_EQ((tag[48] << 8 | tag[49]), int(length));
    EXPECT_EQ((tag[50] << 8 | tag[51]), 2);
    EXPECT_EQ(tag.size(), 52u + 4 * length * 2 + 16 * 3 * 2 + 3 * 2 * 2);
  }
}

TEST(ProfileWriter, Lut16SlotReadsBackWithItsStages) {
  const std::vector<cms::Stage> stages{identity_curves(4), cms::stage::Lut{clut_2x(4, 3)},
                                       identity_curves(3)};
  const cms::IccProfile p = cmyk_with(stages, cms::LutTagKind::Lut16);
  const auto back = cms::parse_profile(cms::write_profile(p));
  ASSERT_THAT(back, HasValue());
  ASSERT_TRUE(back->a2b[0]);
  EXPECT_EQ(back->a2b[0]->kind, cms::LutTagKind::Lut16);
  ASSERT_EQ(back->a2b[0]->stages.size(), 3u);
  const auto *clut = std::get_if<cms::stage::Lut>(&back->a2b[0]->stages[1]);
  ASSERT_NE(clut, nullptr);
  const cms::Clut original = clut_2x(4, 3);
  ASSERT_EQ(clut->table.data.size(), original.data.size());
  for (std::size_t i = 0; i < original.data.size(); ++i)
    EXPECT_NEAR(clut->table.data[i], original.data[i], 0.5f / 65535);
}

TEST(ProfileWriter, Lut16MatrixSurvivesInABToASlot) {
  const cms::stage::Matrix m = cms::matrix3x3({0.9, 0.1, 0, 0, 1, 0, 0.05, 0, 0.95});
  cms::IccProfile p =
      cmyk_with({identity_curves(4), cms::stage::Lut{clut_2x(4, 3)}, identity_curves(3)},
                cms::LutTagKind::Lut16);
  p.b2a[1] =
      cms::IccLut{{m, identity_curves(3), cms::stage::Lut{clut_2x(3, 4)}, identity_curves(4)},
                  3,
                  4,
                  cms::LutTagKind::Lut16};
  const auto back = cms::parse_profile(cms::write_profile(p));
  ASSERT_THAT(back, HasValue());
  ASSERT_TRUE(back->b2a[1]);
  ASSERT_EQ(back->b2a[1]->stages.size(), 4u);
  const auto *matrix = std::get_if<cms::stage::Matrix>(&back->b2a[1]->stages[0]);
  ASSERT_NE(matrix, nullptr);
  for (std::size_t i = 0; i < 9; ++i)
    EXPECT_NEAR(matrix->coefficients[i], m.coefficients[i], 0.5 / 65536) << i;
}

TEST(ProfileWriter, InexpressibleLutSlotsAreLeftOut) {
  const cms::stage::Matrix m = cms::matrix3x3({1, 0, 0, 0, 1, 0, 0, 0, 1});
  const cms::Clut uneven = cms::clut_new({17, 9, 9, 9}, 3, std::vector<float>(17 * 9 * 9 * 9 * 3));
  const std::vector<std::vector<cms::Stage>> refused{
      {identity_curves(4), cms::stage::Lut{uneven}, identity_curves(3)},
      {m, m, identity_curves(4), cms::stage::Lut{clut_2x(4, 3)}, identity_curves(3)},
      {m, identity_curves(4), cms::stage::Lut{clut_2x(4, 3)}, identity_curves(3),
       identity_curves(3)},
      {identity_curves(4), cms::stage::Lut{clut_2x(4, 3)}},
      {identity_curves(3), cms::stage::Lut{clut_2x(4, 3)}, identity_curves(3)},
  };
  for (cms::LutTagKind kind : {cms::LutTagKind::Lut8, cms::LutTagKind::Lut16})
    for (const auto &stages : refused) {
      const cms::IccBytes bytes = cms::write_profile(cmyk_with(stages, kind));
      EXPECT_EQ(tag_table(bytes).size(), 3u);
    }
}

TEST(ProfileWriter, LutAbWithOnlyBCurves) {
  cms::IccProfile p = base_profile();
  p.color_space = {cms::IccColorSpace::Kind::Lab, 0};
  p.profile_class = {cms::ProfileClass::Kind::ColorSpace, 0};
  p.pcs_is_lab = true;
  p.a2b[0] = cms::IccLut{{identity_curves(3)}, 3, 3, cms::LutTagKind::LutAB};
  p.b2a[0] = cms::IccLut{{identity_curves(3)}, 3, 3, cms::LutTagKind::LutAB};
  const cms::IccBytes bytes = cms::write_profile(p);
  const auto tags = tag_table(bytes);
  ASSERT_EQ(tags.size(), 5u);
  EXPECT_EQ(tags[3].signature, "A2B0");
  const std::size_t at = tags[3].offset;
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(&bytes[at]), 4), "mAB ");
  EXPECT_EQ(be32(bytes, at + 12), 32u);
  for (int element = 1; element < 5; ++element)
    EXPECT_EQ(be32(bytes, at + 12 + 4 * element), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(&bytes[tags[4].offset]), 4), "mBA ");
  const auto back = cms::parse_profile(bytes);
  ASSERT_THAT(back, HasValue());
  ASSERT_TRUE(back->a2b[0] && back->b2a[0]);
  EXPECT_EQ(back->a2b[0]->stages, p.a2b[0]->stages);
}

TEST(ProfileWriter, LutAbFullElementsReadBack) {
  cms::IccProfile p = base_profile();
  p.pcs_is_lab = true;
  cms::stage::Matrix m = cms::matrix3x3({0.9, 0.1, 0, 0, 1, 0, 0.05, 0, 0.95});
  m.offsets = {0.01, 0, -0.01};
  const cms::ToneCurve g = cms::curve::Gamma{1.8};
  const std::vector<cms::Stage> a2b{cms::stage::Curves{{g, g, g}},
                                    cms::stage::Lut{clut_2x(3, 3, 3)},
                                    cms::stage::Curves{{g, g, g}}, m, identity_curves(3)};
  const std::vector<cms::Stage> b2a{identity_curves(3), m, cms::stage::Curves{{g, g, g}},
                                    cms::stage::Lut{clut_2x(3, 3, 5)}, identity_curves(3)};
  p.a2b[1] = cms::IccLut{a2b, 3, 3, cms::LutTagKind::LutAB};
  p.b2a[1] = cms::IccLut{b2a, 3, 3, cms::LutTagKind::LutAB};
  p.b2a[2] = cms::IccLut{{cms::stage::Lut{clut_2x(3, 3)}, identity_curves(3)},
                         3,
                         3,
                         cms::LutTagKind::LutAB}; // a BToA must start with curves
  const auto back = cms::parse_profile(cms::write_profile(p));
  ASSERT_THAT(back, HasValue());
  ASSERT_TRUE(back->a2b[1] && back->b2a[1]);
  EXPECT_FALSE(back->b2a[2]);
  EXPECT_EQ(back->a2b[1]->stages.size(), a2b.size());
  EXPECT_EQ(back->b2a[1]->stages.size(), b2a.size());
}

} // namespace
