#include "psd/psd_layer_blocks.hpp"
#include "psd/psd_layer_tree.hpp"

#include "psd_test_models.hpp"

#include <gtest/gtest.h>

namespace {

using Node = psd::LayerTreeNode;
using Kind = psd::SectionDivider::Kind;

// Records of the given divider kinds (PlainLayer records carry no divider block).
psd::PsdFile tree_file(std::initializer_list<Kind> kinds) {
  std::vector<psd::LayerRecord> records;
  for (const Kind kind : kinds) {
    psd::LayerRecord record = psd_test::small_record("r");
    if (kind != Kind::PlainLayer)
      record.blocks.push_back(psd::make_lsct_block(psd::SectionDivider::of(kind)));
    records.push_back(std::move(record));
  }
  return psd_test::file_of(std::move(records));
}

Node leaf(std::size_t index) { return {Node::Kind::Leaf, index, std::nullopt, {}}; }
Node group(std::size_t index, std::optional<std::size_t> end, std::vector<Node> children) {
  return {Node::Kind::Group, index, end, std::move(children)};
}

TEST(PsdLayerTree, DividersMakeGroups) {
  EXPECT_EQ(
      psd::layer_group_tree(tree_file({Kind::SectionEnd, Kind::PlainLayer, Kind::OpenFolder}), 100),
      (std::vector<Node>{group(2, 0, {leaf(1)})}));
  EXPECT_EQ(psd::layer_group_tree(tree_file({Kind::PlainLayer, Kind::ClosedFolder}), 100),
            (std::vector<Node>{leaf(0), group(1, std::nullopt, {})}));
  EXPECT_EQ(psd::layer_group_tree(tree_file({Kind::SectionEnd, Kind::PlainLayer}), 100),
            (std::vector<Node>{leaf(1)}));
  const psd::PsdFile nested = tree_file({Kind::SectionEnd, Kind::SectionEnd, Kind::PlainLayer,
                                         Kind::OpenFolder, Kind::PlainLayer, Kind::OpenFolder});
  EXPECT_EQ(psd::layer_group_tree(nested, 100),
            (std::vector<Node>{group(5, 0, {group(3, 1, {leaf(2)}), leaf(4)})}));
  // Depth 0 keeps the top-level group but none of its content.
  EXPECT_EQ(psd::layer_group_tree(nested, 0), (std::vector<Node>{group(5, 0, {})}));
  EXPECT_TRUE(psd::layer_group_tree(psd_test::file_of({}), 100).empty());
}

TEST(PsdLayerTree, DividerKinds) {
  const psd::PsdFile file = tree_file({Kind::PlainLayer, Kind::ClosedFolder, Kind::SectionEnd});
  EXPECT_EQ(psd::layer_divider_kind(file.layer_info->layers[0]), 0U);
  EXPECT_EQ(psd::layer_divider_kind(file.layer_info->layers[1]), 2U);
  EXPECT_EQ(psd::layer_divider_kind(file.layer_info->layers[2]), 3U);
}

} // namespace
