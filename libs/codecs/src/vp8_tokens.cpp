#include "vp8_tokens.hpp"

#include <cmath>
#include <cstdlib>

namespace codecs {
namespace {

constexpr int kEob = 11;

struct TokenOf {
  int token = 0;
  int category = 0; // 0 for tokens without extra bits
  std::uint32_t extra = 0;
};

TokenOf token_of(std::int32_t magnitude) {
  struct Range {
    std::int32_t base;
    int category;
  };
  static constexpr std::array<Range, 6> kRanges = {
      {{67, 6}, {35, 5}, {19, 4}, {11, 3}, {7, 2}, {5, 1}}};
  if (magnitude <= 4)
    return {magnitude, 0, 0};
  for (const auto &r : kRanges)
    if (magnitude >= r.base)
      return {4 + r.category, r.category, static_cast<std::uint32_t>(magnitude - r.base)};
  return {};
}

std::span<const std::uint8_t> category_probs(int category) {
  switch (category) {
  case 1:
    return vp8::pcat1;
  case 2:
    return vp8::pcat2;
  case 3:
    return vp8::pcat3;
  case 4:
    return vp8::pcat4;
  case 5:
    return vp8::pcat5;
  default:
    return vp8::pcat6;
  }
}

bool path_from(int node, int token, std::vector<std::pair<int, bool>> &path) {
  for (int bit = 0; bit < 2; ++bit) {
    const int entry = vp8::coeff_tree[static_cast<std::size_t>(node + bit)];
    path.emplace_back(node / 2, bit == 1);
    if (entry > 0 ? path_from(entry, token, path) : -entry == token)
      return true;
    path.pop_back();
  }
  return false;
}

// Paths of every token from both starting branches, built once.
const std::vector<std::pair<int, bool>> &cached_path(int start, int token) {
  static const auto table = [] {
    std::array<std::array<std::vector<std::pair<int, bool>>, 12>, 2> t;
    for (int token_index = 0; token_index < 12; ++token_index) {
      t[0][static_cast<std::size_t>(token_index)] = token_path(0, token_index);
      t[1][static_cast<std::size_t>(token_index)] = token_path(2, token_index);
    }
    return t;
  }();
  return table[start == 0 ? 0 : 1][static_cast<std::size_t>(token)];
}

// Walks a block's coded bits in order and hands each to `emit`.
template <class Emit> void walk_block(const CoeffBlock &block, int type, int context, Emit &&emit) {
  int ctx = context;
  bool prev_zero = false;
  auto branches = [&](int start, int token, int band) {
    for (const auto &[branch, bit] : cached_path(start, token))
      emit(CodedBit{TreeBranchBit{type, band, ctx, branch, bit}});
  };
  for (int i = block.first; i < block.end; ++i) {
    const std::int32_t v = block.coeffs[static_cast<std::size_t>(i)];
    const std::int32_t m = std::abs(v);
    const TokenOf t = token_of(m);
    branches(prev_zero ? 2 : 0, t.token, vp8::coeff_bands[static_cast<std::size_t>(i)]);
    if (t.category > 0)
      emit(CodedBit{ExtraBits{t.category, t.extra}});
    if (m > 0)
      emit(CodedBit{SignBit{v < 0}});
    ctx = m == 0 ? 0 : (m == 1 ? 1 : 2);
    prev_zero = m == 0;
  }
  if (block.end < 16)
    branches(0, kEob, vp8::coeff_bands[static_cast<std::size_t>(block.end)]);
}

double bits_of(std::uint32_t zeros, std::uint32_t ones, int p) {
  const double q = p / 256.0;
  return zeros * std::log2(q) + ones * std::log2(1.0 - q);
}

} // namespace

CoeffBlock make_coeff_block(const std::array<std::int32_t, 16> &levels, int first) {
  CoeffBlock b;
  b.first = first;
  b.end = first;
  for (int i = 0; i < 16; ++i) {
    b.coeffs[static_cast<std::size_t>(i)] = levels[vp8::zigzag[static_cast<std::size_t>(i)]];
    if (i >= first && b.coeffs[static_cast<std::size_t>(i)] != 0)
      b.end = i + 1;
  }
  return b;
}

std::vector<std::pair<int, bool>> token_path(int start, int token) {
  std::vector<std::pair<int, bool>> path;
  path_from(start, token, path);
  return path;
}

void write_coded_bit(BoolEncoder &e, const TokenProbs &probs, const CodedBit &bit) {
  if (const auto *b = std::get_if<TreeBranchBit>(&bit)) {
    put_bool(e,
             probs[static_cast<std::size_t>(b->type)][static_cast<std::size_t>(b->band)]
                  [static_cast<std::size_t>(b->context)][static_cast<std::size_t>(b->branch)],
             b->bit);
  } else if (const auto *x = std::get_if<ExtraBits>(&bit)) {
    const auto p = category_probs(x->category);
    for (std::size_t k = 0; k < p.size(); ++k)
      put_bool(e, p[k], ((x->value >> (p.size() - 1 - k)) & 1u) != 0);
  } else {
    put_bool(e, 128, std::get<SignBit>(bit).negative);
  }
}

void write_block_tokens(BoolEncoder &e, const TokenProbs &probs, const CoeffBlock &block,
                        BlockType type, int context) {
  walk_block(block, static_cast<int>(type), context,
             [&](const CodedBit &bit) { write_coded_bit(e, probs, bit); });
}

void count_block_tokens(TokenCounts &counts, const CoeffBlock &block, BlockType type, int context) {
  walk_block(block, static_cast<int>(type), context, [&](const CodedBit &bit) {
    if (const auto *b = std::get_if<TreeBranchBit>(&bit))
      ++counts[static_cast<std::size_t>(b->type)][static_cast<std::size_t>(b->band)]
              [static_cast<std::size_t>(b->context)][static_cast<std::size_t>(b->branch)]
              [b->bit ? 1 : 0];
  });
}

TokenProbs adapt_token_probs(const TokenCounts &counts) {
  TokenProbs probs = vp8::default_coeff_probs;
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t j = 0; j < 8; ++j)
      for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t l = 0; l < 11; ++l) {
          const std::uint32_t z = counts[i][j][k][l][0];
          const std::uint32_t o = counts[i][j][k][l][1];
          const std::uint64_t t = std::uint64_t{z} + o;
          if (t < 24)
            continue;
          const std::uint64_t num = 256 * std::uint64_t{z} + t / 2;
          const int p_new = num < t ? 1 : static_cast<int>(std::min<std::uint64_t>(num / t, 255));
          const int p_old = probs[i][j][k][l];
          if (bits_of(z, o, p_new) - bits_of(z, o, p_old) > 18.0)
            probs[i][j][k][l] = static_cast<std::uint8_t>(p_new);
        }
  return probs;
}

} // namespace codecs
