#include "cms/synthetic_cmyk.hpp"

#include "cms/profile_writer.hpp"
#include "support/expected_matchers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

using testing_support::HasValue;

// One synthesis per test binary: it is the expensive part.
const cms::IccProfile &synthesized() {
  static const cms::IccProfile profile = cms::synthetic_coated_cmyk();
  return profile;
}

const cms::Clut &clut_of(const cms::IccLut &lut) {
  return std::get<cms::stage::Lut>(lut.stages[1]).table;
}

std::array<std::uint16_t, 4> node16(const cms::Clut &clut, std::size_t i, std::size_t j,
                                    std::size_t l) {
  const std::size_t at = ((i * 21 + j) * 21 + l) * 4;
  std::array<std::uint16_t, 4> out{};
  for (int c = 0; c < 4; ++c)
    out[c] = cms::sample16(clut.data[at + c]);
  return out;
}

TEST(SyntheticCmyk, StoredImageIsTheSynthesisResult) {
  const cms::IccBytes &fresh = *synthesized().icc_bytes;
  if (const char *dump = std::getenv("SORVANTA_WRITE_COATED_CMYK")) {
    std::ofstream(dump, std::ios::binary)
        .write(reinterpret_cast<const char *>(fresh.data()), std::streamsize(fresh.size()));
  }
  EXPECT_EQ(fresh.size(), 236844u);
  const auto stored = cms::synthetic_coated_cmyk_image();
  ASSERT_EQ(stored.size(), fresh.size());
  EXPECT_TRUE(std::equal(stored.begin(), stored.end(), fresh.begin()))
      << "regenerate src/synthetic_cmyk_image.cpp from SORVANTA_WRITE_COATED_CMYK=<file>";
}

TEST(SyntheticCmyk, AtobPaperNode) {
  const cms::Clut &atob = clut_of(*synthesized().a2b[0]);
  EXPECT_EQ(atob.grid, (std::vector<std::size_t>{11, 11, 11, 11}));
  EXPECT_FLOAT_EQ(atob.data[0], static_cast<float>(100.0 / 100.390625));
  EXPECT_FLOAT_EQ(atob.data[1], static_cast<float>(128.0 * 256.0 / 65535.0));
  EXPECT_FLOAT_EQ(atob.data[2], static_cast<float>(128.0 * 256.0 / 65535.0));
}

TEST(SyntheticCmyk, BlackPointLightness) {
  const cms::SyntheticCmykParams params = cms::default_coated_cmyk_params();
  const cms::InkModel model = cms::ink_model_new(0.14, 0.14, 0.14, 0.17);
  const cms::GamutBoundary boundary = cms::gamut_boundary_new(model, params);
  EXPECT_NEAR(boundary.black_point_lightness, 6.0856, 5e-5);
  EXPECT_EQ(boundary.chroma.size(), 41u * 72u);
}

TEST(SyntheticCmyk, BtoaAnchors) {
  const cms::Clut &perceptual = clut_of(*synthesized().b2a[0]);
  const cms::Clut &colorimetric = clut_of(*synthesized().b2a[1]);
  using Node = std::array<std::uint16_t, 4>;
  const Node p0 = node16(perceptual, 0, 10, 10);
  EXPECT_EQ(p0, (Node{51436, 44935, 39060, 61174}));
  EXPECT_EQ(p0[0] + p0[1] + p0[2] + p0[3], 3 * 65535) << "the whole 300% limit";
  EXPECT_EQ(node16(colorimetric, 0, 10, 10), (Node{51096, 52523, 31480, 61506}));
  EXPECT_EQ(node16(colorimetric, 10, 10, 10), (Node{24956, 16898, 16140, 13449}));
  EXPECT_EQ(node16(perceptual, 10, 10, 10), (Node{24715, 16703, 15964, 10751}));
  // Bare paper: at most one 16-bit step of cyan where the fit trades a hair of lightness for
  // the target's tiny negative a* and b*.
  EXPECT_THAT(node16(perceptual, 20, 10, 10), testing::Each(testing::Le(1)));
  EXPECT_EQ(node16(colorimetric, 20, 10, 10), (Node{0, 0, 0, 0}));
}

TEST(SyntheticCmyk, ProfileShapeAndSharedTables) {
  const cms::IccProfile &p = synthesized();
  EXPECT_EQ(p.description, cms::kCoatedCmykDescription);
  EXPECT_EQ(p.copyright.size(), 76u);
  EXPECT_EQ(p.a2b[0]->stages, p.a2b[1]->stages);
  EXPECT_EQ(p.a2b[0]->stages, p.a2b[2]->stages);
  EXPECT_EQ(p.b2a[0]->stages, p.b2a[2]->stages);
  EXPECT_NE(p.b2a[0]->stages, p.b2a[1]->stages);
  for (double v : p.media_white_point)
    EXPECT_EQ(v * 65536.0, std::round(v * 65536.0));

  const cms::IccBytes &bytes = *p.icc_bytes;
  auto be32 = [&](std::size_t at) {
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
           std::uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
  };
  ASSERT_EQ(be32(128), 9u);
  std::vector<std::string> names;
  std::vector<std::uint32_t> offsets;
  for (std::size_t t = 0; t < 9; ++t) {
    names.emplace_back(reinterpret_cast<const char *>(&bytes[132 + 12 * t]), 4);
    offsets.push_back(be32(136 + 12 * t));
  }
  EXPECT_THAT(names, testing::ElementsAre("desc", "cprt", "wtpt", "A2B0", "A2B1", "A2B2", "B2A0",
                                          "B2A1", "B2A2"));
  EXPECT_EQ(offsets[0], 240u);
  EXPECT_EQ(be32(140), 140u);
  EXPECT_EQ(offsets[3], offsets[4]);
  EXPECT_EQ(offsets[3], offsets[5]);
  EXPECT_EQ(offsets[6], offsets[8]);
  EXPECT_NE(offsets[6], offsets[7]);
}

TEST(SyntheticCmyk, StoredImageParsesToTheSameProfile) {
  const auto parsed = cms::parse_profile(cms::synthetic_coated_cmyk_image());
  ASSERT_THAT(parsed, HasValue());
  const cms::IccProfile &made = synthesized();
  EXPECT_EQ(parsed->description, made.description);
  EXPECT_EQ(parsed->media_white_point, made.media_white_point);
  for (int slot = 0; slot < 3; ++slot) {
    ASSERT_TRUE(parsed->a2b[slot] && parsed->b2a[slot]);
    EXPECT_EQ(parsed->a2b[slot]->kind, cms::LutTagKind::Lut16);
    const cms::Clut &read = clut_of(*parsed->b2a[slot]);
    const cms::Clut &built = clut_of(*made.b2a[slot]);
    ASSERT_EQ(read.data.size(), built.data.size());
    for (std::size_t i = 0; i < read.data.size(); ++i)
      ASSERT_NEAR(read.data[i], built.data[i], 0.5f / 65535 + 1e-7f) << i;
  }
  EXPECT_EQ(cms::write_profile(*parsed), *made.icc_bytes) << "written and re-read identically";
}

TEST(SyntheticCmyk, RowsDoNotDependOnScheduling) {
  // Rows are independent: a row computed alone equals the same row of the parallel table.
  const cms::SyntheticCmykParams params = cms::default_coated_cmyk_params();
  const cms::InkModel model = cms::ink_model_new(0.14, 0.14, 0.14, 0.17);
  const cms::Clut &colorimetric = clut_of(*synthesized().b2a[1]);
  for (std::size_t row : {0u, 137u, 440u}) {
    const std::vector<float> alone = cms::btoa_row(model, params, nullptr, row / 21, row % 21);
    const std::vector<float> in_table(colorimetric.data.begin() + std::ptrdiff_t(row * 21 * 4),
                                      colorimetric.data.begin() +
                                          std::ptrdiff_t((row + 1) * 21 * 4));
    EXPECT_EQ(alone, in_table) << row;
  }
}

} // namespace
