#pragma once
// The boolean entropy encoder every bit of a VP8 frame goes through, and tree writing on top of
// it. One encoder per partition; flushing ends the partition and hands back its bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace codecs {

struct BoolEncoder {
  std::vector<std::uint8_t> bytes;
  std::uint32_t range = 255;
  std::uint32_t bottom = 0;
  int bit_count = 24;
};

void put_bool(BoolEncoder &e, std::uint8_t probability, bool bit);
// Writes `value` as `bits` bits, most significant first, each at probability 128.
void put_literal(BoolEncoder &e, std::uint32_t value, int bits);
[[nodiscard]] std::vector<std::uint8_t> bool_encoder_flush(BoolEncoder &e);

// (branch index, bit) pairs from the root to the leaf of `value`; nothing when it is no leaf.
using TreePath = std::vector<std::pair<int, bool>>;
[[nodiscard]] std::optional<TreePath> tree_path(std::span<const std::int8_t> tree, int value);
// Writes a leaf of a tree with its probability list; the leaf must exist.
void write_tree(BoolEncoder &e, std::span<const std::int8_t> tree,
                std::span<const std::uint8_t> probs, int value);

} // namespace codecs
