/*
 * Rebuilds nested groups from the flat layer list in one forward pass. An end marker comes before
 * the contents of its group and the folder header after them, so groups collect on a stack of
 * frames and become nodes when their header is reached. Nodes refer to layers by index, so the
 * tree holds only as long as the layer list keeps its order.
 */
#include "psd/psd_layer_tree.hpp"

#include "psd/psd_layer_blocks.hpp"

#include <set>

namespace psd {
namespace {

using Kind = SectionDivider::Kind;

// A group still being collected. The bottom frame has no end marker and gathers the root nodes.
struct Frame {
  std::optional<std::size_t> end_marker;
  std::vector<LayerTreeNode> children;
};

Kind kind_of(const LayerRecord &record) {
  const auto divider = layer_section_divider(record);
  return divider ? divider->kind : Kind::PlainLayer;
}

bool is_folder(Kind kind) { return kind == Kind::OpenFolder || kind == Kind::ClosedFolder; }

// End markers that a folder header above them closes.
std::set<std::size_t> matched_end_markers(const std::vector<Kind> &kinds) {
  std::set<std::size_t> matched;
  std::vector<std::size_t> open;
  for (std::size_t j = 0; j < kinds.size(); ++j) {
    if (kinds[j] == Kind::SectionEnd) {
      open.push_back(j);
    } else if (is_folder(kinds[j]) && !open.empty()) {
      // Pairs like brackets: a header closes the nearest open marker. For end, end, folder, only
      // index 1 is matched.
      matched.insert(open.back());
      open.pop_back();
    }
  }
  return matched;
}

} // namespace

std::vector<LayerTreeNode> layer_group_tree(const PsdFile &file, std::uint64_t max_depth) {
  std::vector<Kind> kinds;
  if (file.layer_info)
    for (const LayerRecord &record : file.layer_info->layers)
      kinds.push_back(kind_of(record));
  const std::set<std::size_t> matched = matched_end_markers(kinds);
  // Guards against wrapping to 0, which would drop every node.
  const std::uint64_t limit = max_depth == UINT64_MAX ? max_depth : max_depth + 1;
  std::vector<Frame> frames(1);
  const auto nested = [&] { return static_cast<std::uint64_t>(frames.size() - 1); };
  for (std::size_t j = 0; j < kinds.size(); ++j) {
    if (kinds[j] == Kind::SectionEnd) {
      // An unmatched marker opens no frame, so the layers after it stay at the current level.
      if (matched.contains(j))
        frames.push_back({j, {}});
      continue;
    }
    LayerTreeNode node{LayerTreeNode::Kind::Leaf, j, std::nullopt, {}};
    if (is_folder(kinds[j])) {
      node.kind = LayerTreeNode::Kind::Group;
      // A header with no open frame still becomes a group, with no children and no end marker.
      if (frames.size() > 1) {
        node.end_marker = frames.back().end_marker;
        node.children = std::move(frames.back().children);
        frames.pop_back();
      }
    }
    // Tested after the pop, so a group counts at its parent's level. With max_depth 0 the limit is
    // 1: root nodes stay, their children are dropped.
    if (nested() < limit)
      frames.back().children.push_back(std::move(node));
  }
  while (frames.size() > 1) {
    std::vector<LayerTreeNode> orphans = std::move(frames.back().children);
    frames.pop_back();
    for (LayerTreeNode &orphan : orphans)
      frames.back().children.push_back(std::move(orphan));
  }
  return std::move(frames.front().children);
}

std::uint32_t layer_divider_kind(const LayerRecord &record) {
  const auto divider = layer_section_divider(record);
  return divider ? divider->value : 0;
}

} // namespace psd
