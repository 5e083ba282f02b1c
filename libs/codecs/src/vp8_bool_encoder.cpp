#include "vp8_bool_encoder.hpp"

#include "base/contract.hpp"

namespace codecs {
namespace {

// Propagates a carry out of `bottom` into the bytes already written.
void add_carry(std::vector<std::uint8_t> &bytes) {
  for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) {
    if (*it != 255) {
      ++*it;
      return;
    }
    *it = 0;
  }
}

bool find_path(std::span<const std::int8_t> tree, int node, int value, TreePath &path) {
  for (int bit = 0; bit < 2; ++bit) {
    const int entry = tree[static_cast<std::size_t>(node + bit)];
    path.emplace_back(node, bit == 1);
    if (entry > 0) {
      if (static_cast<std::size_t>(entry) + 1 < tree.size() && find_path(tree, entry, value, path))
        return true;
    } else if (-entry == value) {
      return true;
    }
    path.pop_back();
  }
  return false;
}

} // namespace

void put_bool(BoolEncoder &e, std::uint8_t probability, bool bit) {
  const std::uint32_t split = 1 + (((e.range - 1) * probability) >> 8);
  if (bit) {
    e.bottom += split;
    e.range -= split;
  } else {
    e.range = split;
  }
  while (e.range < 128) {
    e.range <<= 1;
    if (e.bottom & (1u << 31))
      add_carry(e.bytes);
    e.bottom <<= 1;
    if (--e.bit_count == 0) {
      e.bytes.push_back(static_cast<std::uint8_t>(e.bottom >> 24));
      e.bottom &= 0xffffff;
      e.bit_count = 8;
    }
  }
}

void put_literal(BoolEncoder &e, std::uint32_t value, int bits) {
  for (int b = bits - 1; b >= 0; --b)
    put_bool(e, 128, ((value >> b) & 1u) != 0);
}

std::vector<std::uint8_t> bool_encoder_flush(BoolEncoder &e) {
  const int c = e.bit_count;
  std::uint32_t v = e.bottom;
  if (c < 32 && c > 0 && (v & (1u << (32 - c))))
    add_carry(e.bytes);
  v <<= (c % 8);
  for (int i = 0; i < c / 8; ++i)
    v <<= 8;
  for (int shift = 24; shift >= 0; shift -= 8)
    e.bytes.push_back(static_cast<std::uint8_t>(v >> shift));
  return std::move(e.bytes);
}

std::optional<TreePath> tree_path(std::span<const std::int8_t> tree, int value) {
  TreePath path;
  if (tree.size() < 2 || !find_path(tree, 0, value, path))
    return std::nullopt;
  return path;
}

void write_tree(BoolEncoder &e, std::span<const std::int8_t> tree,
                std::span<const std::uint8_t> probs, int value) {
  const auto path = tree_path(tree, value);
  base::expects(path.has_value(), "write_tree: value is no leaf of the tree");
  for (const auto &[branch, bit] : *path)
    put_bool(e, probs[static_cast<std::size_t>(branch / 2)], bit);
}

} // namespace codecs
