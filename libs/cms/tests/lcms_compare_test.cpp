// Our built-in profiles, written to ICC bytes and opened in LittleCMS, must convert like our own
// transforms. LittleCMS is only a black-box peer here.

#include "builtin_profiles_test_support.hpp"
#include "cms/transform_apply.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

namespace {

using B = cms::BuiltinProfile;
using cms_test::profile;

struct LcmsProfile {
  cmsHPROFILE handle;
  explicit LcmsProfile(const cms::IccProfile &p)
      : handle(cmsOpenProfileFromMem(p.icc_bytes->data(),
                                     static_cast<cmsUInt32Number>(p.icc_bytes->size()))) {}
  ~LcmsProfile() {
    if (handle)
      cmsCloseProfile(handle);
  }
  LcmsProfile(const LcmsProfile &) = delete;
  LcmsProfile &operator=(const LcmsProfile &) = delete;
};

struct LcmsTransform {
  cmsHTRANSFORM handle;
  LcmsTransform(const LcmsProfile &src, cmsUInt32Number in_format, const LcmsProfile &dst,
                cmsUInt32Number out_format, int intent)
      : handle(cmsCreateTransform(src.handle, in_format, dst.handle, out_format,
                                  static_cast<cmsUInt32Number>(intent), 0)) {}
  ~LcmsTransform() {
    if (handle)
      cmsDeleteTransform(handle);
  }
  LcmsTransform(const LcmsTransform &) = delete;
  LcmsTransform &operator=(const LcmsTransform &) = delete;
};

struct Pair {
  B destination;
  const char *name;
  // Allowed differences (see the comment in the test): the largest over all samples for the
  // RGB pairs; for CMYK the 99th percentile of the per-sample largest channel difference.
  int tolerance_u8;
  double tolerance_f32;
  bool percentile;
};

void PrintTo(const Pair &p, std::ostream *os) { *os << p.name; }

// An RGB test set: the 17-point grid (it holds white, black and the primaries) plus random
// colours.
std::vector<std::uint8_t> rgb_samples() {
  std::vector<std::uint8_t> out;
  for (int b = 0; b < 17; ++b)
    for (int g = 0; g < 17; ++g)
      for (int r = 0; r < 17; ++r)
        for (int v : {r, g, b})
          out.push_back(static_cast<std::uint8_t>(std::min(255, v * 16)));
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> code(0, 255);
  for (int i = 0; i < 3 * 20000; ++i)
    out.push_back(static_cast<std::uint8_t>(code(rng)));
  return out;
}

// Per-sample largest channel difference, summarised.
struct Spread {
  double max = 0, p99 = 0, mean = 0;
};

Spread spread(std::vector<double> d) {
  Spread s;
  if (d.empty())
    return s;
  std::ranges::sort(d);
  s.max = d.back();
  s.p99 = d[d.size() * 99 / 100];
  for (double v : d)
    s.mean += v;
  s.mean /= static_cast<double>(d.size());
  return s;
}

class LcmsCompare : public testing::TestWithParam<Pair> {};

// What may differ. Both sides read the same bytes, so curves, matrices and tables are equal;
// what is left is evaluation:
// - Matrix/TRC pairs: in 8 bits both quantise through tables of about 4096 entries and the
//   inverse of a pure gamma is steep near black, so a code may land up to 2 apart. In float
//   our samples pass unclamped (a colour just outside the destination keeps its negative
//   value) while LittleCMS clips to 0..1, so ours are clipped before comparing; what remains is
//   float rounding.
// - The CMYK pair: our three-input tables interpolate tetrahedrally; LittleCMS switches the
//   Lab-indexed output tables to trilinear interpolation, and the two part where the
//   separation bends (dark, saturated colours outside the printable gamut, the start of black
//   generation). LittleCMS also forces black-point compensation for version-4 profiles in the
//   perceptual and saturation intents, so ours runs with it there. The largest differences are
//   printed; the assertion is on the 99th percentile.
// - Our transforms map source white exactly to destination white (a rule of our assembly that
//   LittleCMS's float path does not apply); white is reported apart.
TEST_P(LcmsCompare, BuiltinsAgreeWithLittleCms) {
  const Pair &pair = GetParam();
  const cms::IccProfile &src = profile(B::Srgb);
  const cms::IccProfile &dst = profile(pair.destination);
  const bool cmyk = pair.destination == B::CoatedCmyk;
  const std::size_t out_channels = cmyk ? 4 : 3;
  const LcmsProfile lsrc(src), ldst(dst);
  ASSERT_NE(lsrc.handle, nullptr);
  ASSERT_NE(ldst.handle, nullptr);

  const std::vector<std::uint8_t> in8 = rgb_samples();
  const std::size_t pixels = in8.size() / 3;
  std::vector<float> in_f(in8.size());
  for (std::size_t i = 0; i < in8.size(); ++i)
    in_f[i] = in8[i] / 255.0f;

  for (int intent = 0; intent < 4; ++intent) {
    const bool forced_bpc = cmyk && (intent == 0 || intent == 2);
    const auto ours = cms::transform_new(
        src, dst, cms_test::flags(static_cast<std::uint8_t>(intent), forced_bpc));
    ASSERT_THAT(ours, testing_support::HasValue());

    const LcmsTransform l8(lsrc, TYPE_RGB_8, ldst, cmyk ? TYPE_CMYK_8 : TYPE_RGB_8, intent);
    const LcmsTransform lf(lsrc, TYPE_RGB_FLT, ldst, cmyk ? TYPE_CMYK_FLT : TYPE_RGB_FLT, intent);
    ASSERT_NE(l8.handle, nullptr);
    ASSERT_NE(lf.handle, nullptr);
    std::vector<std::uint8_t> ours8(pixels * out_channels), theirs8(pixels * out_channels);
    cms::transform_u8(*ours, in8, 3, ours8, out_channels, 0);
    cmsDoTransform(l8.handle, in8.data(), theirs8.data(), static_cast<cmsUInt32Number>(pixels));
    std::vector<float> oursf(pixels * out_channels), theirsf(pixels * out_channels);
    cms::transform_f32(*ours, in_f, 3, oursf, out_channels, 0);
    cmsDoTransform(lf.handle, in_f.data(), theirsf.data(), static_cast<cmsUInt32Number>(pixels));

    // LittleCMS scales CMYK floats to 0..100.
    const double scale = cmyk ? 100.0 : 1.0;
    std::vector<double> d8, df;
    double white_f = 0;
    for (std::size_t p = 0; p < pixels; ++p) {
      double worst8 = 0, worst_f = 0;
      for (std::size_t c = 0; c < out_channels; ++c) {
        const std::size_t i = p * out_channels + c;
        worst8 = std::max(worst8, std::abs(double(ours8[i]) - double(theirs8[i])));
        const double mine = std::clamp(double(oursf[i]), 0.0, 1.0);
        worst_f = std::max(worst_f, std::abs(mine - double(theirsf[i]) / scale));
      }
      const std::uint8_t *rgb = &in8[p * 3];
      if (rgb[0] == 255 && rgb[1] == 255 && rgb[2] == 255) {
        white_f = std::max(white_f, worst_f);
        continue;
      }
      d8.push_back(worst8);
      df.push_back(worst_f);
    }
    const Spread s8 = spread(d8), sf = spread(df);
    std::printf("sRGB -> %s, intent %d: 8-bit largest %.0f, p99 %.0f, mean %.3f codes; "
                "float largest %.6f, p99 %.6f, mean %.6f; white %.6f\n",
                pair.name, intent, s8.max, s8.p99, s8.mean, sf.max, sf.p99, sf.mean, white_f);
    EXPECT_LE(pair.percentile ? s8.p99 : s8.max, pair.tolerance_u8) << "intent " << intent;
    EXPECT_LE(pair.percentile ? sf.p99 : sf.max, pair.tolerance_f32) << "intent " << intent;
    // On average the two interpolations stay within a fraction of the tolerance.
    EXPECT_LE(s8.mean, pair.tolerance_u8 / 4.0) << "intent " << intent;
    EXPECT_LE(sf.mean, pair.tolerance_f32 / 4.0) << "intent " << intent;
  }
}

INSTANTIATE_TEST_SUITE_P(Builtins, LcmsCompare,
                         testing::Values(Pair{B::AdobeRgbCompat, "adobe-rgb-compat", 2, 1e-4,
                                              false},
                                         Pair{B::ProphotoCompat, "prophoto-compat", 2, 1e-4, false},
                                         Pair{B::CoatedCmyk, "coated-cmyk", 10, 0.04, true}),
                         [](const testing::TestParamInfo<Pair> &param_info) {
                           std::string n = param_info.param.name;
                           std::ranges::replace(n, '-', '_');
                           return n;
                         });

// With the interpolation matched, the CMYK conversion agrees to float rounding: our sRGB to
// Lab stages, the legacy 16-bit Lab encoding of the lut16 table and a trilinear lookup in our
// colorimetric table give LittleCMS's relative colorimetric result.
TEST(LcmsCompareCmyk, StagesAgreeWhenTheInterpolationIsMatched) {
  const cms::IccProfile &srgb = profile(B::Srgb);
  const cms::IccProfile &cmyk = profile(B::CoatedCmyk);
  const auto to_lab = cms::transform_new(srgb, profile(B::LabD50), cms_test::flags(1));
  ASSERT_THAT(to_lab, testing_support::HasValue());
  const cms::Clut &table = std::get<cms::stage::Lut>(cmyk.b2a[1]->stages[1]).table;
  const LcmsProfile lsrc(srgb), ldst(cmyk);
  const LcmsTransform lf(lsrc, TYPE_RGB_FLT, ldst, TYPE_CMYK_FLT, 1);
  ASSERT_NE(lf.handle, nullptr);

  const std::vector<std::uint8_t> in8 = rgb_samples();
  double worst = 0;
  for (std::size_t p = 0; p < in8.size() / 3; ++p) {
    const float rgb[3] = {in8[3 * p] / 255.0f, in8[3 * p + 1] / 255.0f, in8[3 * p + 2] / 255.0f};
    std::array<float, cms::kMaxPipelineChannels> lab{};
    cms::pipeline_eval(to_lab->pipeline, rgb, lab);
    const float legacy[3] = {static_cast<float>(lab[0] * 65280.0 / 65535.0),
                             static_cast<float>(lab[1] * 255.0 * 256.0 / 65535.0),
                             static_cast<float>(lab[2] * 255.0 * 256.0 / 65535.0)};
    float ours[4], theirs[4];
    cms::clut_eval_multilinear(table, legacy, ours);
    cmsDoTransform(lf.handle, rgb, theirs, 1);
    for (int c = 0; c < 4; ++c)
      worst = std::max(worst, std::abs(double(ours[c]) - double(theirs[c]) / 100.0));
  }
  std::printf("sRGB -> coated-cmyk, relative colorimetric, trilinear lookup: largest %.6f\n",
              worst);
  EXPECT_LE(worst, 2e-4);
}

} // namespace
