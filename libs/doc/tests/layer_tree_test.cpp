#include "doc/layer_tree.hpp"

#include "layer_tree_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

namespace {

using doc_test::document;
using doc_test::group;
using doc_test::names;
using doc_test::pixel;
using testing::ElementsAre;

// Root: Background, Group A { Child 1, Inner { Deep } , Child 2 }, Top
doc::Document sample() {
  return document(
      {pixel("Background"),
       group("Group A", {pixel("Child 1"), group("Inner", {pixel("Deep")}), pixel("Child 2")}),
       pixel("Top")});
}

std::uint64_t id_of(const doc::Document &d, std::string_view name) {
  for (const auto &entry : doc::flatten_layers(d))
    if (entry.layer->name == name)
      return entry.layer->id;
  ADD_FAILURE() << "no layer " << name;
  return 0;
}

TEST(Lookups, FindByIdAndIndexPath) {
  const auto d = sample();
  const auto deep = id_of(d, "Deep");
  ASSERT_NE(doc::find_layer_by_id(d.layers, deep), nullptr);
  EXPECT_EQ(doc::find_layer_by_id(d.layers, deep)->name, "Deep");
  EXPECT_EQ(doc::index_path_of(d, deep), (doc::IndexPath{1, 1, 0}));
  EXPECT_EQ(doc::index_path_of(d, id_of(d, "Top")), (doc::IndexPath{2}));
  EXPECT_EQ(doc::index_path_of(d, 999999999), std::nullopt);
  EXPECT_EQ(doc::find_layer_by_id(d.layers, 999999999), nullptr);

  doc::IndexPath path{7};
  EXPECT_FALSE(doc::layer_index_path(d.layers, 999999999, path));
  EXPECT_EQ(path, (doc::IndexPath{7})); // left as on entry

  auto edit = sample();
  doc::Layer *child = doc::layer_by_index_path(edit, id_of(edit, "Child 2"));
  ASSERT_NE(child, nullptr);
  child->visible = false;
  EXPECT_FALSE(doc::find_layer_by_id(edit.layers, child->id)->visible);
}

TEST(Lookups, StalePathsCountAsAbsent) {
  const auto d = sample();
  EXPECT_EQ(doc::layer_at_path(d.layers, std::vector<std::size_t>{0, 0}), nullptr); // not a group
  EXPECT_EQ(doc::layer_at_path(d.layers, std::vector<std::size_t>{1, 9}), nullptr);
  EXPECT_EQ(doc::layer_at_path(d.layers, std::vector<std::size_t>{}), nullptr);
  EXPECT_EQ(doc::layer_at_path(d.layers, std::vector<std::size_t>{1, 1, 0})->name, "Deep");
}

TEST(FlattenLayers, PreOrderWithPathsAndDepths) {
  const auto d = sample();
  const auto flat = doc::flatten_layers(d);
  std::vector<std::string> order;
  std::vector<std::size_t> depths;
  for (const auto &e : flat) {
    order.push_back(e.layer->name);
    depths.push_back(e.depth);
    EXPECT_EQ(e.depth + 1, e.path.size());
  }
  EXPECT_THAT(order,
              ElementsAre("Background", "Group A", "Child 1", "Inner", "Deep", "Child 2", "Top"));
  EXPECT_THAT(depths, ElementsAre(0, 0, 1, 1, 2, 1, 0));
}

TEST(InsertLayer, AboveOrBelowTheTargetInItsOwnList) {
  auto d = sample();
  const auto child1 = id_of(d, "Child 1");
  const auto above = doc::insert_layer(d, child1, pixel("New"));
  const auto &group_a = std::get<doc::GroupContent>(d.layers[1].content).children;
  EXPECT_THAT(names(group_a), ElementsAre("Child 1", "New", "Inner", "Child 2"));
  EXPECT_EQ(group_a[1].id, above);
  doc::insert_layer_below(d, child1, pixel("Under"));
  EXPECT_THAT(names(std::get<doc::GroupContent>(d.layers[1].content).children),
              ElementsAre("Under", "Child 1", "New", "Inner", "Child 2"));
}

TEST(InsertLayer, UnknownOrNoTargetGoesToTopOrBottom) {
  auto d = sample();
  doc::insert_layer(d, 999999999, pixel("A"));
  doc::insert_layer(d, std::nullopt, pixel("B"));
  doc::insert_layer_below(d, 999999999, pixel("C"));
  doc::insert_layer_below(d, std::nullopt, pixel("D"));
  EXPECT_THAT(names(d.layers), ElementsAre("D", "C", "Background", "Group A", "Top", "A", "B"));
}

TEST(RemoveLayer, TakesGroupsWithTheirChildren) {
  auto d = sample();
  const auto removed = doc::remove_layer_by_id(d, id_of(d, "Group A"));
  ASSERT_TRUE(removed.has_value());
  EXPECT_EQ(doc::children_of(*removed)->size(), 3u);
  EXPECT_THAT(names(d.layers), ElementsAre("Background", "Top"));
  EXPECT_EQ(doc::remove_layer_by_id(d, 999999999), std::nullopt);
  EXPECT_EQ(doc::flatten_layers(d).size(), 2u);
}

TEST(MoveLayerBy, WithinItsListAndNeverOut) {
  auto d = sample();
  const auto child1 = id_of(d, "Child 1");
  EXPECT_TRUE(doc::move_layer_by(d, child1, 2));
  EXPECT_THAT(names(std::get<doc::GroupContent>(d.layers[1].content).children),
              ElementsAre("Inner", "Child 2", "Child 1"));
  EXPECT_FALSE(doc::move_layer_by(d, child1, 1)); // already topmost of its list
  EXPECT_TRUE(doc::move_layer_by(d, child1, 0));
  EXPECT_TRUE(doc::move_layer_by(d, child1, -2));
  EXPECT_FALSE(doc::move_layer_by(d, child1, -1));
  EXPECT_THAT(names(std::get<doc::GroupContent>(d.layers[1].content).children),
              ElementsAre("Child 1", "Inner", "Child 2"));
  EXPECT_FALSE(doc::move_layer_by(d, 999999999, 0));
  EXPECT_FALSE(doc::move_layer_by(d, child1, std::numeric_limits<std::int32_t>::min()));
}

TEST(DuplicateLayer, FreshIdsDepthFirstAndPsdIdsCleared) {
  auto d = sample();
  auto &original = d.layers[1];
  original.psd_id = 12;
  std::get<doc::GroupContent>(original.content).children[0].psd_id = 13;
  const auto copy = doc::duplicate_layer(original);
  EXPECT_EQ(copy.name, "Group A");
  EXPECT_NE(copy.id, original.id);
  EXPECT_FALSE(copy.psd_id.has_value());
  const auto &kids = *doc::children_of(copy);
  EXPECT_FALSE(kids[0].psd_id.has_value());
  // The group takes its id before its children, children in list order.
  EXPECT_EQ(kids[0].id, copy.id + 1);
  EXPECT_EQ(kids[1].id, copy.id + 2);
  EXPECT_EQ(doc::children_of(kids[1])->front().id, copy.id + 3);
  EXPECT_EQ(kids[2].id, copy.id + 4);
  EXPECT_EQ(original.psd_id, 12u); // the original is untouched
}

TEST(UniqueLayerName, FirstFreeNumber) {
  EXPECT_EQ(doc::unique_layer_name(document({pixel("Layer 1"), pixel("Layer 2")}), "Layer"),
            "Layer 3");
  EXPECT_EQ(doc::unique_layer_name(document({pixel("Layer 2")}), "Layer"), "Layer 1");
  EXPECT_EQ(doc::unique_layer_name(document({}), "Group"), "Group 1");
  EXPECT_EQ(doc::unique_layer_name(document({group("G", {pixel("Layer 1")})}), "Layer"), "Layer 2");
}

TEST(CopyName, StripsCopySuffixAndNumbersFromTwo) {
  EXPECT_EQ(doc::copy_name(document({pixel("Photo")}), "Photo"), "Photo copy");
  EXPECT_EQ(doc::copy_name(document({pixel("Photo"), pixel("Photo copy")}), "Photo copy"),
            "Photo copy 2");
  EXPECT_EQ(doc::copy_name(document({pixel("Photo"), pixel("Photo copy 2")}), "Photo copy 2"),
            "Photo copy");
  EXPECT_EQ(doc::copy_name(document({pixel("Sky copy"), pixel("Sky copy 2")}), "Sky copy 3"),
            "Sky copy 3");
  EXPECT_EQ(doc::copy_name(document({}), "Sky copy x"), "Sky copy x copy");
  EXPECT_EQ(doc::copy_name(document({}), "Sky copy "), "Sky copy  copy");
  EXPECT_EQ(doc::copy_name(document({}), "Sky copy 3a"), "Sky copy 3a copy");
}

TEST(MaxGroupDepth, CountsNonEmptyListsOnly) {
  EXPECT_EQ(doc::max_group_depth(document({})), 0u);
  EXPECT_EQ(doc::max_group_depth(document({pixel("a")})), 0u);
  EXPECT_EQ(doc::max_group_depth(document({group("g", {})})), 0u);
  EXPECT_EQ(doc::max_group_depth(document({group("g", {pixel("a")})})), 1u);
  EXPECT_EQ(doc::max_group_depth(sample()), 2u);
  EXPECT_EQ(doc::max_group_depth(document({group("g", {group("h", {})})})), 1u);
}

TEST(NextLinkGroup, AboveTheLargestOrFirstFree) {
  auto d = sample();
  EXPECT_EQ(doc::next_link_group(d), 1u);
  d.layers[0].link_group = 4;
  std::get<doc::GroupContent>(d.layers[1].content).children[0].link_group = 2;
  EXPECT_EQ(doc::next_link_group(d), 5u); // gaps below are not reused
  d.layers[2].link_group = std::numeric_limits<std::uint64_t>::max();
  d.layers[1].link_group = 1;
  EXPECT_EQ(doc::next_link_group(d), 3u);
}

TEST(EffectiveLocks, GroupsLockTheirDescendants) {
  auto d = sample();
  d.layers[1].locks.position = true;
  auto &inner = std::get<doc::GroupContent>(d.layers[1].content).children[1];
  inner.locks.pixels = true;
  const auto deep = doc::effective_locks(d, id_of(d, "Deep"));
  EXPECT_TRUE(deep.position);
  EXPECT_TRUE(deep.pixels);
  EXPECT_FALSE(deep.transparency || deep.artboard || deep.all);
  const auto child2 = doc::effective_locks(d, id_of(d, "Child 2"));
  EXPECT_TRUE(child2.position);
  EXPECT_FALSE(child2.pixels);
  EXPECT_EQ(doc::effective_locks(d, id_of(d, "Top")), doc::Locks{});
  EXPECT_EQ(doc::effective_locks(d, 999999999), doc::Locks{});
  EXPECT_EQ(doc::effective_locks_at_path(d, std::vector<std::size_t>{}), doc::Locks{});
  // An unreachable layer still gets its ancestors' locks.
  EXPECT_TRUE(doc::effective_locks_at_path(d, std::vector<std::size_t>{1, 1, 7}).pixels);
}

TEST(Artboards, OnlyTopLevelArtboardGroups) {
  auto d = sample();
  d.layers.push_back(group("Board", {pixel("On board"), group("Nested", {})}));
  std::get<doc::GroupContent>(d.layers.back().content).artboard =
      doc::Artboard{{0, 0, 50, 50}, doc::ArtboardWhite{}, std::nullopt};
  auto &nested = std::get<doc::GroupContent>(d.layers.back().content).children[1];
  std::get<doc::GroupContent>(nested.content).artboard = doc::Artboard{};
  const auto board = d.layers.back().id;
  EXPECT_EQ(doc::enclosing_artboard(d, id_of(d, "On board")), board);
  EXPECT_EQ(doc::enclosing_artboard(d, board), board);
  EXPECT_EQ(doc::enclosing_artboard(d, id_of(d, "Deep")), std::nullopt);
  EXPECT_EQ(doc::enclosing_artboard(d, 999999999), std::nullopt);
  const auto boards = doc::artboard_rects(d);
  ASSERT_EQ(boards.size(), 1u);
  EXPECT_EQ(boards[0].name, "Board");
  EXPECT_EQ(boards[0].id, board);
  EXPECT_EQ(boards[0].artboard->rect, (geom::IntRect{0, 0, 50, 50}));
}

} // namespace
