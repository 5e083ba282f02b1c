#include "cms/transform.hpp"

#include "cms/transform_apply.hpp"
#include "cmyk_test_profile.hpp"
#include "icc_test_bytes.hpp"
#include "support/expected_matchers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace cms {
namespace {

using testing_support::HasValue;

IccProfile parsed(const icc_test::Profile &p) {
  auto r = parse_profile(p.build());
  EXPECT_THAT(r, HasValue());
  return std::move(*r);
}

ColorTransform make(const icc_test::Profile &src, const icc_test::Profile &dst,
                    std::uint8_t intent = kRelativeColorimetric, bool bpc = false) {
  auto t = transform_new(parsed(src), parsed(dst),
                         kFlagExactFloat | intent_flag(intent) |
                             (bpc ? kFlagBlackPointCompensation : 0));
  EXPECT_THAT(t, HasValue());
  return std::move(*t);
}

std::vector<std::uint8_t> convert_u8(const ColorTransform &t, std::vector<std::uint8_t> in) {
  std::vector<std::uint8_t> out(in.size() / t.inputs * t.outputs);
  transform_u8_parallel(t, in, t.inputs, out, t.outputs, false);
  return out;
}

const float *node(const form::Lookup &l, std::initializer_list<std::size_t> index) {
  std::size_t offset = 0, i = 0;
  for (std::size_t k : index)
    offset += k * l.table.strides[i++];
  return l.table.data.data() + offset;
}

TEST(Transform, SrgbToAdobeIsShaperWithKnownColours) {
  const ColorTransform t = make(icc_test::srgb_like(), icc_test::adobe_like());
  ASSERT_THAT(t.pipeline.stages.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<stage::Curves>(t.pipeline.stages[0]));
  EXPECT_TRUE(std::holds_alternative<stage::InverseCurves>(t.pipeline.stages[2]));
  const auto &shaper = std::get<form::Shaper>(t.form);
  EXPECT_TRUE(shaper.matrix.has_value());
  EXPECT_EQ(shaper.input_tables.size(), 3u);
  EXPECT_EQ(shaper.input_tables[0].size(), kInputTableSize);
  ASSERT_TRUE(t.output_tables.has_value());
  EXPECT_EQ(t.flags, kFlagExactFloat);
  EXPECT_EQ(t.intent, kRelativeColorimetric);

  // Red, green and blue of sRGB sit inside the Adobe-RGB gamut; white and black stay.
  const auto out =
      convert_u8(t, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 128, 128, 128});
  EXPECT_THAT(std::vector<int>(out.begin(), out.begin() + 3),
              testing::ElementsAre(testing::AllOf(testing::Ge(216), testing::Le(221)),
                                   testing::Le(2), testing::Le(2)));
  EXPECT_THAT(std::vector<int>(out.begin() + 3, out.begin() + 6),
              testing::ElementsAre(testing::AllOf(testing::Ge(140), testing::Le(146)),
                                   testing::Ge(253),
                                   testing::AllOf(testing::Ge(55), testing::Le(65))));
  EXPECT_THAT(std::vector<int>(out.begin() + 9, out.end()),
              testing::ElementsAre(255, 255, 255, 0, 0, 0,
                                   testing::AllOf(testing::Ge(126), testing::Le(128)),
                                   testing::AllOf(testing::Ge(126), testing::Le(128)),
                                   testing::AllOf(testing::Ge(126), testing::Le(128))));
}

TEST(Transform, SameProfileKeepsFusedMatrixAndRoundTrips) {
  const ColorTransform t = make(icc_test::srgb_like(), icc_test::srgb_like());
  EXPECT_TRUE(std::get<form::Shaper>(t.form).matrix.has_value());
  std::vector<std::uint8_t> in;
  for (int v = 0; v < 256; v += 5)
    in.insert(in.end(), {std::uint8_t(v), std::uint8_t(255 - v), std::uint8_t(v / 2)});
  const auto out = convert_u8(t, in);
  for (std::size_t i = 0; i < in.size(); ++i)
    EXPECT_NEAR(out[i], in[i], 1) << i;
}

TEST(Transform, GrayToGrayIsDirectWithUnusedOutputTables) {
  const ColorTransform t = make(icc_test::gray_gamma22(), icc_test::gray_gamma22());
  EXPECT_TRUE(std::holds_alternative<form::Direct>(t.form));
  EXPECT_TRUE(t.output_tables.has_value());
  std::array<float, 1> out{};
  transform_pixel(t, std::array<float, 1>{0.25f}, out);
  EXPECT_NEAR(out[0], 0.25f, 1e-4);
}

TEST(Transform, RgbToCmykLookupWithWhiteCorrection) {
  const ColorTransform t = make(icc_test::srgb_like(), icc_test::cmyk_lut_profile());
  const auto &l = std::get<form::Lookup>(t.form);
  EXPECT_FALSE(t.output_tables.has_value());
  EXPECT_EQ(l.table.grid, (std::vector<std::size_t>{33, 33, 33}));
  EXPECT_EQ(l.table.outputs, 4u);
  EXPECT_THAT(std::vector<float>(node(l, {32, 32, 32}), node(l, {32, 32, 32}) + 4),
              testing::ElementsAre(0, 0, 0, 0));
  EXPECT_EQ(t.index_tables.size(), 3u * 256);
  EXPECT_EQ(t.index_tables[255],
            (IndexEntry{static_cast<std::uint32_t>(31 * l.table.strides[0]), 1.0f}));

  const auto out = convert_u8(t, {255, 255, 255, 0, 0, 0, 255, 0, 0});
  EXPECT_THAT(std::vector<int>(out.begin(), out.begin() + 4), testing::ElementsAre(0, 0, 0, 0));
  EXPECT_GE(out[7], 240);  // black is mostly K
  EXPECT_LE(out[8], 20);   // red: little cyan
  EXPECT_GE(out[9], 200);  // ... much magenta
  EXPECT_GE(out[10], 200); // ... and yellow

  // Absolute colorimetric skips the white correction: the node holds the sampled value.
  const ColorTransform abs =
      make(icc_test::srgb_like(), icc_test::cmyk_lut_profile(), kAbsoluteColorimetric);
  std::array<float, 16> direct{};
  pipeline_eval(abs.pipeline, std::array<float, 3>{1, 1, 1}, direct);
  const auto &al = std::get<form::Lookup>(abs.form);
  EXPECT_EQ(node(al, {32, 32, 32})[3], direct[3]);
}

TEST(Transform, CmykToRgbLookupOnFourAxes) {
  const ColorTransform t = make(icc_test::cmyk_lut_profile(), icc_test::srgb_like());
  const auto &l = std::get<form::Lookup>(t.form);
  ASSERT_TRUE(t.output_tables.has_value());
  EXPECT_EQ(l.table.grid, (std::vector<std::size_t>(4, 17)));
  EXPECT_THAT(std::vector<float>(node(l, {0, 0, 0, 0}), node(l, {0, 0, 0, 0}) + 3),
              testing::ElementsAre(1, 1, 1));
  const auto out = convert_u8(t, {0, 0, 0, 0, 0, 0, 0, 255, 0, 255, 255, 0});
  EXPECT_THAT(std::vector<int>(out.begin(), out.begin() + 3), testing::ElementsAre(255, 255, 255));
  EXPECT_THAT(std::vector<int>(out.begin() + 3, out.begin() + 6), testing::Each(testing::Le(3)));
  EXPECT_GE(out[6], 250); // magenta + yellow = red
  EXPECT_LE(out[7], 5);
}

TEST(Transform, LabSpaceMeetsLut8EncodingAndCancels) {
  icc_test::Profile lab;
  lab.device_class = "spac";
  lab.space = "Lab ";
  lab.pcs = "Lab ";
  icc_test::LutSpec b2a;
  b2a.lut16 = false;
  b2a.out = 4;
  b2a.clut = icc_test::sample_grid(3, 2, 4, [](const std::vector<double> &x) {
    return std::vector<double>{1 - x[0], x[1], x[2], 0.5};
  });
  icc_test::Profile cmyk = icc_test::cmyk_lut_profile();
  cmyk.tags[1].data = icc_test::lut_tag(b2a);
  const ColorTransform t = make(lab, cmyk);
  EXPECT_TRUE(std::holds_alternative<form::Lookup>(t.form));
  for (const Stage &s : t.pipeline.stages) {
    EXPECT_FALSE(std::holds_alternative<stage::LabDecode>(s));
    EXPECT_FALSE(std::holds_alternative<stage::LabEncode>(s));
  }
}

TEST(Transform, FiveInputsWithLutAreDirect) {
  icc_test::LutSpec five;
  five.in = 5;
  five.clut = icc_test::sample_grid(5, 2, 3, [](const std::vector<double> &) {
    return std::vector<double>{0.5, 0.5, 0.5};
  });
  icc_test::Profile src;
  src.device_class = "prtr";
  src.space = "5CLR";
  src.pcs = "Lab ";
  src.tag("A2B0", icc_test::lut_tag(five));
  const ColorTransform t = make(src, icc_test::srgb_like());
  EXPECT_EQ(t.inputs, 5u);
  EXPECT_TRUE(std::holds_alternative<form::Direct>(t.form));
}

TEST(Transform, DeviceWhitesAndDeltaE) {
  EXPECT_EQ(device_white({IccColorSpace::Kind::Lab, 0}), (std::vector<float>{1.0f, 0.5f, 0.5f}));
  EXPECT_EQ(device_white({IccColorSpace::Kind::Cmyk, 0}), (std::vector<float>(4, 0.0f)));
  EXPECT_FALSE(device_white({IccColorSpace::Kind::Hsv, 0}));
  const Pipeline p =
      pipeline_new({stage::Curves{{curve::Gamma{2.0}, curve::Gamma{1.5}, curve::Identity{}}}}, 3);
  const Clut zeros = delta_e_clut_new({5, 5, 5}, p, p);
  EXPECT_THAT(zeros.data, testing::Each(0.0f));
  const Clut shifted = delta_e_clut_new({2}, pipeline_new({}, 3),
                                        pipeline_new({stage::Matrix{{}, {0.01, 0, 0}, 3, 0}}, 3));
  EXPECT_EQ(shifted.inputs, 1u);
  EXPECT_NEAR(shifted.data[0], 1.0f, 1e-5); // 0.01 of L* range = 1 unit
}

} // namespace
} // namespace cms
