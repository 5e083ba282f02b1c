// Lock Layers and Link Layers by id: the flag order, the lock-all toggle, groups' own flags, new
// and dissolved link groups, the availability texts and one step each.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Bottom to top: A, B, C, D and a group G holding E; `links` gives each of A..D a link group.
struct LockLinkSession {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  std::vector<std::uint64_t> ids; // A, B, C, D, G, E
  // `links` may be shorter than the four layers, and those it does not reach stay unlinked.
  explicit LockLinkSession(std::vector<std::optional<std::uint64_t>> links = {}) {
    doc::Document document = engine_test::small_document(8, 8, 0);
    for (const char *name : {"A", "B", "C", "D"}) {
      document.layers.push_back(engine_test::pixel_layer(name));
      // The layer has already been pushed, so its index is the list size less one. With two links
      // given, A and B take them and C finds the size at 3 and is skipped.
      if (links.size() >= document.layers.size())
        document.layers.back().link_group = links[document.layers.size() - 1];
    }
    doc::GroupContent group;
    group.children.push_back(engine_test::pixel_layer("E"));
    document.layers.push_back(doc::new_layer("G", std::move(group)));
    // Flattening lists a group before its children, which is why G sits at index 4 and E at 5. The
    // tests below address layers by these indices.
    for (const auto &entry : doc::flatten_layers(document))
      ids.push_back(entry.layer->id);
    engine::add_document(engine, std::move(document));
  }
  engine::DocumentEntry &entry() { return *engine::active_entry(engine); }
  // Looks the layer up in the current state on each call. A command can replace that state, so
  // fetch the layer again after a run instead of keeping the reference.
  const doc::Layer &layer(std::size_t i) {
    return *doc::find_layer_by_id(entry().state->layers, ids[i]);
  }
  // The last pick becomes the active layer, so `picks` must not be empty.
  void select(std::vector<std::size_t> picks) {
    std::vector<std::uint64_t> chosen;
    for (const std::size_t i : picks)
      chosen.push_back(ids[i]);
    engine::set_selected_layers(engine, chosen, chosen.back());
  }
  engine::EngineResult<json> run(std::string_view id, json params = json::object()) {
    return engine::execute_and_wait(engine, id, std::move(params));
  }
};

TEST(LockLayers, FlagsInOrderAndTheLockAllToggle) {
  LockLinkSession s;
  s.select({0, 1, 2});
  ASSERT_THAT(s.run("layer.lockLayers", {{"position", true}}), HasValue());
  ASSERT_THAT(s.run("layer.lockLayers", {{"all", true}}), HasValue());
  // A and B are fully locked by now and D is open, a mixed selection. C keeps its lock but is left
  // out of it.
  s.select({0, 1, 3});
  EXPECT_THAT(s.run("layer.lockLayers"), HasValue(json{{"layers", 3}}));
  EXPECT_TRUE(s.layer(3).locks.all) << "one open layer: the toggle locks all";
  // A flag that is not a boolean is treated as not given, so this is the plain toggle again and
  // not a change of the transparency lock.
  EXPECT_THAT(s.run("layer.lockLayers", {{"transparency", "yes"}}), HasValue(json{{"layers", 3}}));
  EXPECT_FALSE(s.layer(0).locks.all) << "all locked: the toggle unlocks";
  EXPECT_TRUE(s.layer(0).locks.position) << "the toggle leaves the other flags";
  EXPECT_EQ(s.entry().history.current_name, "Lock Layers");
  // With both flags given, one command sets one of them: pixels goes before transparency,
  // whichever is written first.
  for (const json &params : {json{{"pixels", true}, {"transparency", true}},
                             json{{"transparency", true}, {"pixels", true}}}) {
    LockLinkSession t;
    t.select({0});
    ASSERT_THAT(t.run("layer.lockLayers", params), HasValue());
    EXPECT_TRUE(t.layer(0).locks.pixels) << params;
    EXPECT_FALSE(t.layer(0).locks.transparency) << params;
  }
  // A group's flag is its own; its child's stay.
  LockLinkSession g;
  g.select({4});
  ASSERT_THAT(g.run("layer.lockLayers", {{"position", true}}), HasValue(json{{"layers", 1}}));
  EXPECT_TRUE(g.layer(4).locks.position);
  EXPECT_FALSE(g.layer(5).locks.position);
  // The child is still locked in effect, since the effective locks take in those of the groups
  // around it.
  EXPECT_TRUE(doc::effective_locks(*g.entry().state, g.ids[5]).position);
}

// Each case starts from given link groups, runs the command once on a selection and compares the
// links of A to D afterwards. The result's `linked` tells which way the command went.
TEST(LinkLayers, LinksUnlinksAndDissolvesLoneMembers) {
  struct Case {
    const char *what;
    std::vector<std::optional<std::uint64_t>> links;
    std::vector<std::size_t> selected;
    bool linked;
    std::vector<std::optional<std::uint64_t>> after; // A..D
  };
  const std::optional<std::uint64_t> none;
  // A new group takes the largest id in the document plus one: with 3, 3 and 9 in use it is 10,
  // and with no links it is 1. In that case A leaves group 3, so B would be its lone member and
  // loses its link too. Selecting layers that already share a group unlinks them instead.
  const Case cases[] = {
      {"two unlinked layers", {}, {0, 1}, true, {1, 1, none, none}},
      {"the same group again unlinks", {1, 1}, {0, 1}, false, {none, none, none, none}},
      {"a lone member left behind loses its link",
       {1, 1, 1},
       {0, 1},
       false,
       {none, none, none, none}},
      {"two members left stay linked", {1, 1, 1, 1}, {0, 1}, false, {none, none, 1, 1}},
      {"a new group above the largest id", {3, 3, none, 9}, {0, 2}, true, {10, none, 10, none}},
      {"one linked layer unlinks its group", {5, 5}, {1}, false, {none, none, none, none}},
  };
  for (const Case &c : cases) {
    LockLinkSession s(c.links);
    s.select(c.selected);
    ASSERT_THAT(s.run("layer.linkLayers"), HasValue(json{{"linked", c.linked}})) << c.what;
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_EQ(s.layer(i).link_group, c.after[i]) << c.what << ", layer " << i;
    EXPECT_EQ(s.entry().history.current_name, "Link Layers") << c.what;
  }
  // A single layer without a link can neither form a group nor leave one, so the command reports
  // itself as unavailable.
  LockLinkSession s;
  s.select({2});
  EXPECT_THAT(s.run("layer.linkLayers"),
              HasErrorText("command `layer.linkLayers` is not available right now: select two "
                           "or more layers to link"));
}

} // namespace
