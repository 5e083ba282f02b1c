#pragma once
// Coefficient token coding: a quantised block in zigzag order becomes tree branches, category
// extra bits and sign bits. Writing and counting walk a block the same way; the counts of a
// frame adapt the token probabilities once per frame.

#include "vp8_bool_encoder.hpp"
#include "vp8_tables.hpp"

#include <array>
#include <cstdint>
#include <variant>
#include <vector>

namespace codecs {

using vp8::TokenProbs;

struct CoeffBlock {
  std::array<std::int32_t, 16> coeffs{}; // quantised levels in zigzag order
  int first = 0;                         // 1 for luma blocks whose DC went to Y2
  int end = 0;                           // zigzag index after the last non-zero level
};

// Block types of the token probabilities.
enum class BlockType : std::uint8_t { LumaAfterY2 = 0, Y2 = 1, Chroma = 2, LumaWithDc = 3 };

using TokenCounts =
    std::array<std::array<std::array<std::array<std::array<std::uint32_t, 2>, 11>, 3>, 8>, 4>;

// Levels given in raster coefficient order; `end` follows from `first`.
[[nodiscard]] CoeffBlock make_coeff_block(const std::array<std::int32_t, 16> &levels, int first);

struct TreeBranchBit {
  int type = 0, band = 0, context = 0, branch = 0; // branch = tree index / 2
  bool bit = false;
};
struct ExtraBits {
  int category = 1; // 1..6
  std::uint32_t value = 0;
};
struct SignBit {
  bool negative = false;
};
using CodedBit = std::variant<TreeBranchBit, ExtraBits, SignBit>;

// (tree index / 2, bit) pairs of `token` (0..11), from the root (start 0) or below the
// end-of-block test (start 2).
[[nodiscard]] std::vector<std::pair<int, bool>> token_path(int start, int token);

void write_coded_bit(BoolEncoder &e, const TokenProbs &probs, const CodedBit &bit);
void write_block_tokens(BoolEncoder &e, const TokenProbs &probs, const CoeffBlock &block,
                        BlockType type, int context);
void count_block_tokens(TokenCounts &counts, const CoeffBlock &block, BlockType type, int context);

[[nodiscard]] TokenProbs adapt_token_probs(const TokenCounts &counts);

} // namespace codecs
