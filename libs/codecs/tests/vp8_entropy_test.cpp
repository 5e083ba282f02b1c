#include "vp8_support.hpp"
#include "vp8_tokens.hpp"

#include <gtest/gtest.h>
#include <random>

namespace codecs {
namespace {

using vp8_testing::BoolReader;

TEST(BoolEncoder, FreshEncoderFlushesToFourZeroBytes) {
  BoolEncoder e;
  EXPECT_EQ(bool_encoder_flush(e), std::vector<std::uint8_t>(4, 0));
}

TEST(BoolEncoder, FourZeroBitsAtHalfProbability) {
  BoolEncoder e;
  for (int i = 0; i < 4; ++i)
    put_bool(e, 128, false);
  EXPECT_EQ(e.range, 128u);
  EXPECT_EQ(e.bottom, 0u);
  EXPECT_EQ(e.bit_count, 21);
}

TEST(BoolEncoder, CarryRunsBackThroughBytesOf255) {
  BoolEncoder e;
  e.bytes = {7, 255, 255};
  e.bottom = 0x80000000u;
  e.range = 64; // the next bit forces a shift with bit 31 of bottom set
  e.bit_count = 8;
  put_bool(e, 128, false);
  EXPECT_EQ(e.bytes, (std::vector<std::uint8_t>{8, 0, 0}));
}

TEST(BoolEncoder, RandomBitsReadBackExactly) {
  std::mt19937 rng(11);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::pair<std::uint8_t, bool>> bits;
    const int n = 1 + static_cast<int>(rng() % 5000);
    for (int i = 0; i < n; ++i) {
      const auto p = static_cast<std::uint8_t>(1 + rng() % 255);
      // Bits mostly follow their probability, so long runs and carries both occur.
      bits.emplace_back(p, (rng() % 256) >= p);
    }
    BoolEncoder e;
    for (const auto &[p, b] : bits)
      put_bool(e, p, b);
    const auto bytes = bool_encoder_flush(e);
    BoolReader r(bytes);
    for (std::size_t i = 0; i < bits.size(); ++i)
      ASSERT_EQ(r.read(bits[i].first), bits[i].second) << "round " << round << " bit " << i;
  }
}

TEST(TreePath, FindsLeavesDepthFirstAndRejectsOthers) {
  const auto path = tree_path(vp8::bmode_tree, 9); // B_HU_PRED: seven 1 branches
  ASSERT_TRUE(path.has_value());
  ASSERT_EQ(path->size(), 7u);
  for (const auto &[branch, bit] : *path)
    EXPECT_TRUE(bit) << branch;
  const auto dc = tree_path(vp8::kf_ymode_tree, 0); // DC_PRED = 100
  ASSERT_TRUE(dc.has_value());
  EXPECT_EQ(*dc, (TreePath{{0, true}, {2, false}, {4, false}}));
  EXPECT_FALSE(tree_path(vp8::uv_mode_tree, 7).has_value());
}

TEST(TokenPath, BranchesOfTheCoefficientTree) {
  using Path = std::vector<std::pair<int, bool>>;
  EXPECT_EQ(token_path(0, 11), (Path{{0, false}}));           // end of block
  EXPECT_EQ(token_path(0, 0), (Path{{0, true}, {1, false}})); // ZERO
  EXPECT_EQ(token_path(2, 1), (Path{{1, true}, {2, false}})); // ONE after a zero
  EXPECT_EQ(token_path(0, 4),
            (Path{{0, true}, {1, true}, {2, true}, {3, false}, {4, true}, {5, true}}));
  EXPECT_EQ(token_path(0, 10),
            (Path{{0, true}, {1, true}, {2, true}, {3, true}, {6, true}, {8, true}, {10, true}}));
}

// Reads one block's tokens back (the decoder's walk) to check what writing produced.
std::array<std::int32_t, 16> read_block(BoolReader &r, const TokenProbs &probs, int type, int first,
                                        int ctx) {
  static constexpr std::array<int, 6> kBase = {5, 7, 11, 19, 35, 67};
  static constexpr std::array<std::span<const std::uint8_t>, 6> kCat = {
      vp8::pcat1, vp8::pcat2, vp8::pcat3, vp8::pcat4, vp8::pcat5, vp8::pcat6};
  std::array<std::int32_t, 16> out{};
  bool prev_zero = false;
  for (int i = first; i < 16; ++i) {
    const auto &p =
        probs[static_cast<std::size_t>(type)][vp8::coeff_bands[static_cast<std::size_t>(i)]]
             [static_cast<std::size_t>(ctx)];
    int node = prev_zero ? 2 : 0;
    int token = 0;
    while (true) {
      const int entry = vp8::coeff_tree[static_cast<std::size_t>(node) +
                                        (r.read(p[static_cast<std::size_t>(node / 2)]) ? 1 : 0)];
      if (entry <= 0) {
        token = -entry;
        break;
      }
      node = entry;
    }
    if (token == 11)
      break;
    std::int32_t m = token;
    if (token >= 5) {
      std::int32_t extra = 0;
      for (const std::uint8_t q : kCat[static_cast<std::size_t>(token - 5)])
        extra = 2 * extra + (r.read(q) ? 1 : 0);
      m = kBase[static_cast<std::size_t>(token - 5)] + extra;
    }
    if (m != 0 && r.read(128))
      m = -m;
    out[static_cast<std::size_t>(i)] = m;
    ctx = m == 0 ? 0 : (std::abs(m) == 1 ? 1 : 2);
    prev_zero = m == 0;
  }
  return out;
}

TEST(BlockTokens, WrittenBlocksReadBack) {
  std::mt19937 rng(5);
  const std::array<std::int32_t, 8> magnitudes = {0, 1, 4, 6, 18, 66, 67, 2048};
  for (int trial = 0; trial < 300; ++trial) {
    std::array<std::int32_t, 16> raster{};
    const int used = static_cast<int>(rng() % 17);
    for (int k = 0; k < used; ++k) {
      const std::int32_t m = magnitudes[rng() % magnitudes.size()];
      raster[rng() % 16] = rng() % 2 ? -m : m;
    }
    const int first = static_cast<int>(rng() % 2);
    const auto type = first ? BlockType::LumaAfterY2 : BlockType::Chroma;
    const int ctx = static_cast<int>(rng() % 3);
    const CoeffBlock b = make_coeff_block(raster, first);
    BoolEncoder e;
    write_block_tokens(e, vp8::default_coeff_probs, b, type, ctx);
    const auto bytes = bool_encoder_flush(e);
    BoolReader r(bytes);
    auto expected = b.coeffs;
    if (first)
      expected[0] = 0;
    EXPECT_EQ(read_block(r, vp8::default_coeff_probs, static_cast<int>(type), first, ctx), expected)
        << trial;
  }
}

TEST(BlockTokens, EndIsOnePastTheLastNonZeroLevel) {
  std::array<std::int32_t, 16> raster{};
  EXPECT_EQ(make_coeff_block(raster, 1).end, 1);
  raster[0] = 5; // DC only: ignored when the block starts at 1
  EXPECT_EQ(make_coeff_block(raster, 1).end, 1);
  EXPECT_EQ(make_coeff_block(raster, 0).end, 1);
  raster[4] = -1; // zigzag index 2
  EXPECT_EQ(make_coeff_block(raster, 0).end, 3);
  raster[15] = 2;
  EXPECT_EQ(make_coeff_block(raster, 0).end, 16);
}

TEST(BlockTokens, CountsEveryBranchIncludingEndOfBlock) {
  std::array<std::int32_t, 16> raster{};
  raster[0] = 1;
  TokenCounts counts{};
  count_block_tokens(counts, make_coeff_block(raster, 0), BlockType::Chroma, 2);
  // ONE at band 0 context 2: branches 0, 1 taken (1), branch 2 not taken (0).
  EXPECT_EQ(counts[2][0][2][0][1], 1u);
  EXPECT_EQ(counts[2][0][2][1][1], 1u);
  EXPECT_EQ(counts[2][0][2][2][0], 1u);
  // End of block at index 1: band 1, context 1.
  EXPECT_EQ(counts[2][1][1][0][0], 1u);
  std::uint32_t total = 0;
  for (const auto &a : counts)
    for (const auto &b : a)
      for (const auto &c : b)
        for (const auto &d : c)
          total += d[0] + d[1];
  EXPECT_EQ(total, 4u);
}

TEST(ProbabilityAdaptation, NeedsEnoughEvidenceAndGain) {
  TokenCounts counts{};
  counts[1][0][0][0][0] = 23;      // too few: default stays
  counts[0][1][0][0][0] = 24;      // default 253 vs 255: gain of 24 zeros is tiny
  counts[2][1][0][0][0] = 24;      // default 1 for a branch that is always 0: a large gain
  counts[3][2][1][2] = {100, 100}; // default 238 vs 128: large gain
  const TokenProbs p = adapt_token_probs(counts);
  EXPECT_EQ(p[1][0][0][0], vp8::default_coeff_probs[1][0][0][0]);
  EXPECT_EQ(p[0][1][0][0], vp8::default_coeff_probs[0][1][0][0]);
  EXPECT_EQ(p[2][1][0][0], 255);
  EXPECT_EQ(p[3][2][1][2], 128);
}

} // namespace
} // namespace codecs
