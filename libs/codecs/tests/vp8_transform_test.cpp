#include "vp8_transform.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <random>

namespace codecs {
namespace {

struct QualityRow {
  int quality, qi, filter, y1_dc, y1_ac;
};

void PrintTo(const QualityRow &r, std::ostream *os) { *os << "quality " << r.quality; }

class QuantiserSelection : public ::testing::TestWithParam<QualityRow> {};

TEST_P(QuantiserSelection, FollowsTheQualityCurve) {
  const auto r = GetParam();
  const QuantChoice c = select_quantiser(r.quality);
  EXPECT_EQ(c.index, r.qi);
  EXPECT_EQ(c.filter_level, r.filter);
  EXPECT_EQ(c.factors.y1_dc, r.y1_dc);
  EXPECT_EQ(c.factors.y1_ac, r.y1_ac);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuantiserSelection,
    ::testing::Values(QualityRow{100, 0, 0, 4, 4}, QualityRow{95, 5, 6, 9, 9},
                      QualityRow{90, 10, 9, 13, 14}, QualityRow{80, 22, 15, 22, 26},
                      QualityRow{75, 28, 18, 25, 32}, QualityRow{50, 59, 33, 54, 68},
                      QualityRow{25, 93, 50, 87, 146}, QualityRow{0, 127, 63, 157, 284},
                      QualityRow{150, 0, 0, 4, 4}));

TEST(QuantiserSelection, DerivedStepsAndTheirLimits) {
  const QuantFactors best = select_quantiser(100).factors;
  EXPECT_EQ(best.y2_dc, 8);
  EXPECT_EQ(best.y2_ac, 8); // 4 x 155 / 100 = 6, raised to 8
  EXPECT_EQ(best.uv_dc, 4);
  EXPECT_EQ(best.uv_ac, 4);
  const QuantFactors worst = select_quantiser(0).factors;
  EXPECT_EQ(worst.uv_dc, 132); // 157 capped
  EXPECT_EQ(worst.y2_dc, 314);
  EXPECT_EQ(worst.y2_ac, 440);
}

TEST(Quantise, RoundingBiasesAndLimit) {
  EXPECT_EQ(quantise(9, 16, false), 1);
  EXPECT_EQ(quantise(8, 16, false), 0);
  EXPECT_EQ(quantise(8, 16, true), 1);
  EXPECT_EQ(quantise(-9, 16, false), -1);
  EXPECT_EQ(quantise(100000, 4, true), 2048);
  EXPECT_EQ(quantise(-100000, 4, false), -2048);
  EXPECT_EQ(dequantise(-3, 13), -39);
}

TEST(Transforms, ConstantBlocks) {
  Block16 tens;
  tens.fill(10);
  const Block16 f = forward_dct(tens);
  EXPECT_EQ(f[0], 80);
  for (std::size_t k = 1; k < 16; ++k)
    EXPECT_EQ(f[k], 0) << k;
  Block16 dc{};
  dc[0] = 80;
  Block16 expected;
  expected.fill(10);
  EXPECT_EQ(inverse_dct(dc), expected);

  Block16 threes;
  threes.fill(3);
  const Block16 w = forward_wht(threes);
  EXPECT_EQ(w[0], 24);
  for (std::size_t k = 1; k < 16; ++k)
    EXPECT_EQ(w[k], 0) << k;
}

TEST(Transforms, SingleWalshHadamardInputSpreadsToEveryOutput) {
  for (std::size_t at = 0; at < 16; ++at) {
    Block16 one{};
    one[at] = 1;
    for (const std::int32_t v : forward_wht(one))
      EXPECT_EQ(std::abs(v), 1) << at;
  }
}

// The forward transforms are scaled so that their exact inverses give back the input; with the
// decoder's inverses the error stays within a unit or two.
TEST(Transforms, InversesUndoTheForwardTransforms) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> residual(-255, 255), dcs(-2000, 2000);
  for (int trial = 0; trial < 500; ++trial) {
    Block16 r, d;
    for (auto &v : r)
      v = residual(rng);
    for (auto &v : d)
      v = dcs(rng);
    const Block16 back = inverse_dct(forward_dct(r));
    const Block16 wback = inverse_wht(forward_wht(d));
    for (std::size_t k = 0; k < 16; ++k) {
      EXPECT_LE(std::abs(back[k] - r[k]), 1) << trial;
      EXPECT_LE(std::abs(wback[k] - d[k]), 1) << trial;
    }
  }
}

} // namespace
} // namespace codecs
