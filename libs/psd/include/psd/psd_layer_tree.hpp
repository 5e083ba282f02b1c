#pragma once
// The flat layer records of a file arranged as the tree their section dividers describe: a
// group is its header record (open or closed folder) with the records between it and its end
// marker below. Unmatched markers are ignored, unclosed groups give up their children to the
// level around them, and content nested deeper than the given depth is left out.

#include "psd/psd_file.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace psd {

struct LayerTreeNode {
  enum class Kind : std::uint8_t { Leaf, Group };
  Kind kind = Kind::Leaf;
  std::size_t index = 0;                 // the record (a group's header record)
  std::optional<std::size_t> end_marker; // a group's end marker record
  std::vector<LayerTreeNode> children;   // in file order
  friend bool operator==(const LayerTreeNode &, const LayerTreeNode &) = default;
};

std::vector<LayerTreeNode> layer_group_tree(const PsdFile &file, std::uint64_t max_depth);

// The record's divider kind: 0 any other layer, 1 open folder, 2 closed folder, 3 end marker.
std::uint32_t layer_divider_kind(const LayerRecord &record);

} // namespace psd
