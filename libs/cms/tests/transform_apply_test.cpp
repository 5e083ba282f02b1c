#include "cms/transform_apply.hpp"

#include "cms/builtin_profiles.hpp"

#include "cmyk_test_profile.hpp"
#include "icc_test_bytes.hpp"
#include "pixel/sample_encoding.hpp"
#include "support/expected_matchers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace cms {
namespace {

using testing::ElementsAre;

ColorTransform from_stages(std::vector<Stage> stages, std::size_t inputs,
                           std::uint32_t flags = kFlagExactFloat) {
  return transform_from_pipeline(pipeline_new(std::move(stages), inputs), flags);
}

ColorTransform profiles(const icc_test::Profile &src, const icc_test::Profile &dst) {
  auto s = parse_profile(src.build());
  auto d = parse_profile(dst.build());
  auto t = transform_new(*s, *d, kFlagExactFloat | intent_flag(kRelativeColorimetric));
  EXPECT_THAT(t, testing_support::HasValue());
  return std::move(*t);
}

// Every output set to a constant through the matrix offsets.
ColorTransform constant(std::vector<double> values) {
  const std::size_t n = values.size();
  return from_stages({stage::Matrix{std::vector<double>(n * 3, 0.0), std::move(values), n, 3}}, 3);
}

TEST(TransformApply, EncodesRoundingHalvesUpAndClamps) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const ColorTransform t = constant({0.5 / 255, 0.49 / 255, 1.2, -0.1, nan});
  ASSERT_TRUE(std::holds_alternative<form::Shaper>(t.form));
  std::vector<std::uint8_t> in(3, 0), out(5, 7);
  transform_u8(t, in, 3, out, 5, 0);
  EXPECT_THAT(out, ElementsAre(1, 0, 255, 0, 0));
  std::vector<std::uint16_t> in16(3, 0), out16(5, 7);
  const ColorTransform t16 = constant({0.5 / 65535, 0.5, 1.2, -0.1, nan});
  transform_u16(t16, in16, 3, out16, 5, 0);
  EXPECT_THAT(out16, ElementsAre(1, 32768, 65535, 0, 0));
}

TEST(TransformApply, OnlyWholePixelsOfTheSmallerBufferChange) {
  const ColorTransform t = constant({1, 1, 1});
  std::vector<std::uint8_t> src(2 * 3 + 2, 0), dst(4 * 3, 9);
  transform_u8_parallel(t, src, 3, dst, 3, false);
  EXPECT_THAT(dst, ElementsAre(255, 255, 255, 255, 255, 255, 9, 9, 9, 9, 9, 9));
  std::vector<std::uint8_t> tiny(2, 0), untouched(3, 9);
  transform_u8_parallel(t, tiny, 3, untouched, 3, false);
  EXPECT_THAT(untouched, ElementsAre(9, 9, 9));
  transform_u8_parallel(t, {}, 3, untouched, 3, false);
  EXPECT_THAT(untouched, ElementsAre(9, 9, 9));
}

TEST(TransformApply, ExtraSamplesCopiedOnlyWhenAsked) {
  const ColorTransform t = profiles(icc_test::srgb_like(), icc_test::cmyk_lut_profile());
  const std::vector<std::uint8_t> rgba{255, 255, 255, 77};
  std::vector<std::uint8_t> cmyka(5, 9);
  transform_u8_parallel(t, rgba, 4, cmyka, 5, true);
  EXPECT_THAT(cmyka, ElementsAre(0, 0, 0, 0, 77));
  std::fill(cmyka.begin(), cmyka.end(), 9);
  transform_u8_parallel(t, rgba, 4, cmyka, 5, false);
  EXPECT_EQ(cmyka[4], 9);
  std::vector<float> f_src{1, 1, 1, -0.0f}, f_dst(5, 2.0f);
  transform_f32_parallel(t, f_src, 4, f_dst, 5, true);
  EXPECT_TRUE(std::signbit(f_dst[4])); // copied bit for bit
}

TEST(TransformApply, ShaperInputTablesExtrapolate) {
  const ColorTransform t =
      from_stages({stage::Curves{{curve::Gamma{2}, curve::Gamma{2}, curve::Gamma{2}}}}, 3);
  ASSERT_FALSE(t.output_tables.has_value());
  std::array<float, 3> out{};
  transform_pixel(t, std::array<float, 3>{1.5f, 0.5f, -0.5f}, out);
  const float below_one = static_cast<float>((4095.0 / 4096) * (4095.0 / 4096));
  EXPECT_FLOAT_EQ(out[0], below_one + (1.0f - below_one) * 2049.0f);
  EXPECT_NEAR(out[1], 0.25f, 1e-6);
  EXPECT_LT(out[2], 0.0f); // extrapolated below the first segment

  const ColorTransform clipped =
      from_stages({stage::Curves{{curve::Gamma{2}, curve::Gamma{2}, curve::Gamma{2}}},
                   stage::InverseCurves{{curve::Gamma{2.2}, curve::Gamma{2.2}, curve::Gamma{2.2}}}},
                  3);
  ASSERT_TRUE(clipped.output_tables.has_value());
  transform_pixel(clipped, std::array<float, 3>{1.5f, -1.0f, 0.5f}, out);
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  EXPECT_FLOAT_EQ(out[1], 0.0f);
  EXPECT_NEAR(out[2], std::pow(0.25, 1 / 2.2), 2e-4);
}

TEST(TransformApply, LookupClampsItsInputs) {
  const ColorTransform t = profiles(icc_test::srgb_like(), icc_test::cmyk_lut_profile());
  std::array<float, 4> a{}, b{};
  transform_pixel(t, std::array<float, 3>{-0.2f, 0.5f, 1.3f}, a);
  transform_pixel(t, std::array<float, 3>{0.0f, 0.5f, 1.0f}, b);
  EXPECT_EQ(a, b);
}

// The 8-bit lookup paths read index tables; they must agree exactly with decoding the codes and
// running the float evaluation.
TEST(TransformApply, EightBitLookupMatchesFloatPath) {
  const ColorTransform forward = profiles(icc_test::srgb_like(), icc_test::cmyk_lut_profile());
  const ColorTransform backward = profiles(icc_test::cmyk_lut_profile(), icc_test::srgb_like());
  for (const ColorTransform *t : {&forward, &backward}) {
    std::vector<std::uint8_t> in;
    for (int i = 0; i < 4000; ++i)
      for (std::size_t k = 0; k < t->inputs; ++k)
        in.push_back(static_cast<std::uint8_t>((i * (37 + 64 * k) + 11 * k) % 256));
    in.insert(in.end(), t->inputs, 255);
    in.insert(in.end(), t->inputs, 0);
    const std::size_t pixels = in.size() / t->inputs;
    std::vector<std::uint8_t> fast(pixels * t->outputs);
    transform_u8(*t, in, t->inputs, fast, t->outputs, 0);
    for (std::size_t p = 0; p < pixels; ++p) {
      std::array<float, 16> x{}, y{};
      for (std::size_t k = 0; k < t->inputs; ++k)
        x[k] = static_cast<float>(in[p * t->inputs + k]) / 255.0f;
      transform_pixel(*t, x, y);
      for (std::size_t j = 0; j < t->outputs; ++j)
        ASSERT_EQ(fast[p * t->outputs + j], color::encode_u8(y[j])) << "pixel " << p;
    }
  }
}

// Every built-in conversion that becomes a three- or four-input lookup, in both intents used
// most, with an alpha sample carried across, and again without output tables: the vector road
// must give the codes of decoding, evaluating per pixel and encoding.
TEST(TransformApply, EightBitLookupOfEveryBuiltinShapeMatchesFloatPath) {
  std::size_t checked = 0;
  for (const BuiltinProfile from : builtin_profile_catalogue())
    for (const BuiltinProfile to : builtin_profile_catalogue())
      for (const std::uint8_t intent : {kPerceptual, kRelativeColorimetric}) {
        auto made = transform_new(*builtin_profile(from), *builtin_profile(to),
                                  kFlagExactFloat | intent_flag(intent));
        if (!made || !std::holds_alternative<form::Lookup>(made->form) || made->inputs < 3 ||
            made->inputs > 4 || made->outputs < 3 || made->outputs > 4)
          continue;
        ColorTransform bare = *made;
        bare.output_tables.reset();
        for (const ColorTransform *t : {&*made, &bare}) {
          SCOPED_TRACE(std::string(builtin_profile_key(from)) + " to " +
                       std::string(builtin_profile_key(to)) + (t == &bare ? ", no tables" : ""));
          const std::size_t ss = t->inputs + 1, ds = t->outputs + 1, pixels = 3001;
          std::vector<std::uint8_t> in(pixels * ss), out(pixels * ds, 7);
          for (std::size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<std::uint8_t>((i * 40503u) >> 4);
          std::fill_n(in.begin(), ss, 255); // device white and black at the start
          std::fill_n(in.begin() + static_cast<std::ptrdiff_t>(ss), ss, 0);
          transform_u8(*t, in, ss, out, ds, 1);
          for (std::size_t p = 0; p < pixels; ++p) {
            std::array<float, 16> x{}, y{};
            for (std::size_t k = 0; k < t->inputs; ++k)
              x[k] = static_cast<float>(in[p * ss + k]) / 255.0f;
            transform_pixel(*t, x, y);
            for (std::size_t j = 0; j < t->outputs; ++j)
              ASSERT_EQ(out[p * ds + j], color::encode_u8(y[j])) << "pixel " << p << " " << j;
            ASSERT_EQ(out[p * ds + t->outputs], in[p * ss + t->inputs]) << "pixel " << p;
          }
          ++checked;
        }
      }
  EXPECT_GE(checked, 4u); // at least sRGB to CMYK and back, with and without tables
}

// The 8-bit RGB shaper runs in blocks with vector arithmetic; it must give exactly the codes of
// the per-pixel formula: 8-bit input table, matrix row by row, fourth-root output table, encode.
TEST(TransformApply, EightBitShaperMatchesItsFormula) {
  const ColorTransform t = profiles(icc_test::srgb_like(), icc_test::adobe_like());
  const auto &s = std::get<form::Shaper>(t.form);
  const auto &m = *s.matrix;
  const std::size_t pixels = 3 * 256 + 7;
  std::vector<std::uint8_t> in(pixels * 4), out(pixels * 5, 0);
  for (std::size_t i = 0; i < in.size(); ++i)
    in[i] = static_cast<std::uint8_t>((i * 40503u) >> 3);
  transform_u8(t, in, 4, out, 5, 1);
  for (std::size_t p = 0; p < pixels; ++p) {
    const std::uint8_t *px = &in[p * 4];
    for (std::size_t r = 0; r < 3; ++r) {
      float acc = 0.0f;
      for (std::size_t c = 0; c < 3; ++c)
        acc += m.coefficients[r * 3 + c] * s.input_tables_8bit[c][px[c]];
      const float x = std::clamp(acc + m.offsets[r], 0.0f, 1.0f);
      const float v = 4095.0f * std::sqrt(std::sqrt(x));
      const std::size_t cell = std::min<std::size_t>(static_cast<std::size_t>(v), 4094);
      const auto &table = (*t.output_tables)[r];
      const float y =
          table[cell] + (table[cell + 1] - table[cell]) * (v - static_cast<float>(cell));
      ASSERT_EQ(out[p * 5 + r], color::encode_u8(y)) << "pixel " << p << " channel " << r;
    }
    ASSERT_EQ(out[p * 5 + 3], px[3]);
    ASSERT_EQ(out[p * 5 + 4], 0);
  }
}

TEST(TransformApply, ParallelThresholdGivesIdenticalResults) {
  const ColorTransform t = profiles(icc_test::srgb_like(), icc_test::adobe_like());
  for (std::size_t pixels : {16'383u, 16'384u, 40'000u}) {
    std::vector<std::uint8_t> in(pixels * 4);
    for (std::size_t i = 0; i < in.size(); ++i)
      in[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    std::vector<std::uint8_t> parallel(pixels * 4, 1), serial(pixels * 4, 1);
    transform_u8_parallel(t, in, 4, parallel, 4, true);
    transform_u8(t, in, 4, serial, 4, 1);
    EXPECT_EQ(parallel, serial) << pixels;

    std::vector<float> fin(in.begin(), in.end()), fpar(pixels * 4), fser(pixels * 4);
    for (float &v : fin)
      v /= 255.0f;
    transform_f32_parallel(t, fin, 4, fpar, 4, true);
    transform_f32(t, fin, 4, fser, 4, 1);
    EXPECT_EQ(fpar, fser) << pixels;
    transform_f32_in_place(t, fin, 4);
    EXPECT_EQ(fin, fser) << pixels;
  }
}

TEST(TransformApply, InPlaceFewerOutputsKeepsTheRest) {
  const ColorTransform t = profiles(icc_test::cmyk_lut_profile(), icc_test::srgb_like());
  std::vector<float> px{0, 0, 0, 0.25f, 0, 0, 0, 0.5f, 0.3f};
  transform_f32_in_place(t, px, 4);
  EXPECT_NEAR(px[0], 1.0f - 0.25f, 0.05f);
  EXPECT_FLOAT_EQ(px[3], 0.25f);
  EXPECT_FLOAT_EQ(px[7], 0.5f);
  EXPECT_FLOAT_EQ(px[8], 0.3f); // the partial pixel is left alone
}

TEST(TransformApply, ExactFloatFollowsTheStagesAndSixteenBitsClamp) {
  const std::vector<Stage> stages{stage::Matrix{{2, 0, 0, 0, 2, 0, 0, 0, 2}, {0, 0, -0.5}, 3, 3},
                                  stage::Lut{clut_new({2, 2, 2}, 3, std::vector<float>(24, 0.5f))}};
  const ColorTransform exact = from_stages(stages, 3, kFlagExactFloat);
  const ColorTransform tabled = from_stages(stages, 3, 0);
  const ColorTransform scaled = from_stages({stages[0]}, 3, kFlagExactFloat);
  const std::vector<float> in{0.75f, 0.1f, 0.0f};
  std::vector<float> out(3);
  transform_f32(scaled, in, 3, out, 3, 0);
  EXPECT_THAT(out, ElementsAre(1.5f, 0.2f, -0.5f));
  transform_f32(exact, in, 3, out, 3, 0);
  EXPECT_THAT(out, ElementsAre(0.5f, 0.5f, 0.5f));
  transform_f32(tabled, in, 3, out, 3, 0);
  EXPECT_THAT(out, ElementsAre(0.5f, 0.5f, 0.5f));
  std::vector<std::uint16_t> in16{49151, 6554, 0}, out16(3);
  transform_u16(scaled, in16, 3, out16, 3, 0);
  EXPECT_THAT(out16, ElementsAre(65535, 13108, 0));
}

TEST(TransformApply, ByteBuffersOfEachFormat) {
  const ColorTransform t = profiles(icc_test::srgb_like(), icc_test::adobe_like());
  // One RGBA pixel of sRGB red per format, with a trailing odd byte that must be ignored.
  std::vector<std::uint8_t> u8_src{255, 0, 0, 200, 1}, u8_dst(5, 0);
  std::vector<std::uint8_t> u16_src{0xFF, 0xFF, 0, 0, 0, 0, 0x34, 0x12, 5}, u16_dst(9, 0);
  std::vector<std::uint8_t> f32_src(17, 0), f32_dst(17, 0);
  const float red[4] = {1, 0, 0, 0.5f};
  std::memcpy(f32_src.data(), red, 16);
  transform_buffers_parallel(t, color::SampleFormat::U8, {{u8_src, u8_dst}}, 4, 4, true);
  transform_buffers_parallel(
      t, color::SampleFormat::U16,
      {{u16_src, u16_dst}, {std::span(u16_src).subspan(1), std::span(u16_dst).subspan(1, 0)}}, 4, 4,
      true);
  transform_buffers_parallel(t, color::SampleFormat::F32, {{f32_src, f32_dst}}, 4, 4, true);
  EXPECT_GE(u8_dst[0], 216);
  EXPECT_EQ(u8_dst[3], 200);
  EXPECT_EQ(u8_dst[4], 0);
  const int r16 = u16_dst[0] | (u16_dst[1] << 8);
  EXPECT_NEAR(r16 / 257.0, u8_dst[0], 1.0);
  EXPECT_EQ(u16_dst[6], 0x34);
  EXPECT_EQ(u16_dst[7], 0x12);
  float out[4];
  std::memcpy(out, f32_dst.data(), 16);
  EXPECT_NEAR(out[0] * 255.0f, u8_dst[0], 1.0f);
  EXPECT_EQ(out[3], 0.5f);
}

TEST(TransformApplyDeathTest, StridesBelowChannelCountsStop) {
  const ColorTransform t = constant({1, 1, 1});
  std::vector<std::uint8_t> b(12);
  EXPECT_DEATH(transform_u8_parallel(t, b, 2, b, 3, false),
               "pixel stride smaller than the channel count");
  std::vector<float> f(12);
  EXPECT_DEATH(transform_f32_in_place(t, f, 2), "stride too small");
}

} // namespace
} // namespace cms
