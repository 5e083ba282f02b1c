// "layer.moveTo" by id and JSON parameters: moves and copies above, below and into, the
// Background rule, clipping repair, the nesting limit, the selection afterwards, undo and the
// parameter errors.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// One word per layer, bottom first: its name, "*" when clipped, a group's children in brackets.
std::string reorder_tree_text(const std::vector<doc::Layer> &layers) {
  // Calls itself for a group's children, so nesting of whatever depth comes out as nested
  // brackets. The star is written before the brackets, which makes a clipped group read "G*[C]",
  // and an empty group reads "G[]" because children_of gives a list for it, although an empty one.
  std::string out;
  for (const doc::Layer &layer : layers) {
    // The separator goes before a word once there is text, so neither end of the result has a
    // stray blank that would break the comparisons.
    if (!out.empty())
      out += ' ';
    out += layer.name;
    if (layer.clipped)
      out += '*';
    if (const auto *children = doc::children_of(layer))
      out += "[" + reorder_tree_text(*children) + "]";
  }
  return out;
}

doc::Layer reorder_group(std::string name, std::vector<doc::Layer> children = {}) {
  doc::GroupContent content;
  content.children = std::move(children);
  return doc::new_layer(std::move(name), std::move(content));
}

// One engine with one open document, plus a map from layer name to id, since the command takes
// ids. The map is filled once in the constructor, so layers made later by a copy aren't in it.
// Names should differ within a session, because a repeated name keeps the id of the layer visited
// last.
struct ReorderSession {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  std::map<std::string, std::uint64_t> ids;
  // Layers named by the words of `names`, bottom first; "Background" is made the Background,
  // a trailing "*" clips the layer, "G" is a group holding one layer "C".
  explicit ReorderSession(const std::vector<std::string> &names) {
    doc::Document document = engine_test::small_document(8, 8, 0);
    // Taken by value because the star is cut off below. The word must not be empty, as back()
    // needs a character to read.
    for (std::string name : names) {
      const bool clipped = name.back() == '*';
      if (clipped)
        name.pop_back();
      doc::Layer layer = name == "G" ? reorder_group("G", {engine_test::pixel_layer("C")})
                                     : engine_test::pixel_layer(name);
      // Both locks are set along with the name. A copy that comes out with default locks is
      // therefore an ordinary layer, which the copy test relies on.
      if (name == "Background")
        layer.locks.transparency = layer.locks.position = true;
      layer.clipped = clipped;
      document.layers.push_back(std::move(layer));
    }
    engine::add_document(engine, std::move(document));
    // The flattened list also reaches nested layers, which is how "C" inside "G" gets an entry. It
    // is read from the engine after the document was handed over, since the local document has
    // been moved away by then.
    for (const auto &entry : doc::flatten_layers(doc()))
      ids[entry.layer->name] = entry.layer->id;
  }
  // Looks the state up afresh on each call. A command that commits replaces the entry's state, so
  // a reference taken before a move shows the old tree.
  const doc::Document &doc() { return *engine::active_entry(engine)->state; }
  engine::DocumentEntry &entry() { return *engine::active_entry(engine); }
  std::string tree() { return reorder_tree_text(doc().layers); }
  engine::EngineResult<json> move(json params) {
    return engine::execute_and_wait(engine, "layer.moveTo", std::move(params));
  }
};

// Moves layers in both parameter forms and checks tree, step name, answer and selection, then
// undoes. Clipping is repaired from the neighbours at the landing place, so a moved layer can gain
// or lose its star.
TEST(LayerReorder, MovesKeepDocumentOrderAndClippingGroups) {
  struct Case {
    const char *what;
    std::vector<std::string> names;
    std::vector<std::string> moved; // one name: the single form
    const char *target;
    const char *position;
    std::string expected;
  };
  // In the first case L5 and L1 are given in that order but land as L1 L5, because document order
  // decides. U1 put above B1 in "B1 K* U1" gets K* as its upper neighbour and becomes clipped. K
  // put above U1 has the unclipped U2 above it and is released. When B1 leaves "B1 K* U1", K is at
  // the bottom with no base left and loses its star.
  const Case cases[] = {
      {"two far apart land together",
       {"L1", "L2", "L3", "L4", "L5"},
       {"L5", "L1"},
       "L3",
       "above",
       "L2 L3 L1 L5 L4"},
      {"below", {"L1", "L2", "L3"}, {"L3"}, "L1", "below", "L3 L1 L2"},
      {"into a group lands on top", {"L1", "G", "L2"}, {"L1"}, "G", "into", "G[C L1] L2"},
      {"a clipped layer between unclipped ones unclips",
       {"B1", "K*", "U1", "U2"},
       {"K"},
       "U1",
       "above",
       "B1 U1 K U2"},
      {"above a clipped layer joins that group",
       {"B1", "K*", "B2", "J*"},
       {"K"},
       "J",
       "above",
       "B1 B2 J* K*"},
      {"between a base and its clipped layers clips",
       {"B1", "K*", "U1"},
       {"U1"},
       "B1",
       "above",
       "B1 U1* K*"},
      {"a base with its clipped layers stays whole",
       {"B1", "K*", "U1", "U2"},
       {"B1", "K"},
       "U2",
       "above",
       "U1 U2 B1 K*"},
      {"a base moved alone leaves its layers unclipped",
       {"B1", "K*", "U1"},
       {"B1"},
       "U1",
       "above",
       "K U1 B1"},
      {"no list starts with a clipped layer", {"B1", "K*", "U1"}, {"B1"}, "K", "above", "K B1 U1"},
  };
  for (const Case &c : cases) {
    // A new session per case, so the names and ids of one case can't leak into the next.
    ReorderSession s(c.names);
    json params{{"target", s.ids.at(c.target)}, {"position", c.position}};
    // One name is sent as `layer`, several as the array `layers`. The command refuses both
    // together, and the two forms also answer differently, which the checks below follow.
    if (c.moved.size() == 1) {
      params["layer"] = s.ids.at(c.moved.front());
    } else {
      json layers = json::array();
      for (const auto &name : c.moved)
        layers.push_back(s.ids.at(name));
      params["layers"] = layers;
    }
    // Kept before the move so that the undo at the end can be compared with it.
    const engine::DocState before = s.entry().state;
    const auto answer = s.move(params);
    ASSERT_THAT(answer, HasValue()) << c.what;
    EXPECT_EQ(s.tree(), c.expected) << c.what;
    EXPECT_EQ(s.entry().history.current_name, "Reorder Layers") << c.what;
    // The list form answers with the number moved and selects the moved layers. The single form
    // answers null and makes the moved layer active.
    if (c.moved.size() > 1) {
      EXPECT_EQ(*answer, (json{{"moved", c.moved.size()}})) << c.what;
      EXPECT_EQ(s.entry().selected_layers.size(), c.moved.size()) << c.what;
    } else {
      EXPECT_EQ(*answer, json()) << c.what;
      EXPECT_EQ(s.entry().active_layer, s.ids.at(c.moved.front())) << c.what;
    }
    ASSERT_THAT(engine::execute_and_wait(s.engine, "edit.undo", json::object()), HasValue());
    EXPECT_EQ(s.entry().state, before) << c.what;
  }
}

// First the refusals around the Background, then copies that are allowed, on one session. The
// later trees build on the earlier ones, so the order of the blocks matters.
TEST(LayerReorder, CopiesAndTheBackground) {
  const std::string background_rule =
      "the Background layer stays at the bottom of the stack (Layer \u203a New \u203a Layer from "
      "Background makes it a normal layer)";
  ReorderSession s({"Background", "L1", "G"});
  // Three ways to break the rule: something moved under the Background, the Background itself
  // moved, and a copy placed under it. The tree check afterwards shows that none of them left a
  // trace.
  EXPECT_THAT(
      s.move({{"layer", s.ids["L1"]}, {"target", s.ids["Background"]}, {"position", "below"}}),
      HasErrorText(background_rule));
  EXPECT_THAT(s.move({{"layer", s.ids["Background"]}, {"target", s.ids["L1"]}}),
              HasErrorText(background_rule));
  EXPECT_THAT(s.move({{"layer", s.ids["L1"]},
                      {"target", s.ids["Background"]},
                      {"position", "below"},
                      {"copy", true}}),
              HasErrorText(background_rule));
  EXPECT_EQ(s.tree(), "Background L1 G[C]");
  // A layer may be its own target when it is copied. No position is given, and the copy lands
  // above, so that is the default.
  const auto copied =
      s.move({{"layer", s.ids["Background"]}, {"target", s.ids["Background"]}, {"copy", true}});
  ASSERT_THAT(copied, HasValue());
  EXPECT_EQ(s.tree(), "Background Background copy L1 G[C]");
  const doc::Layer &copy = s.doc().layers[1];
  EXPECT_EQ(*copied, (json{{"layer", copy.id}}));
  // The copy loses the Background's locks. If it kept them, the document would hold a second layer
  // locked like the Background.
  EXPECT_EQ(copy.locks, doc::Locks{});
  EXPECT_EQ(s.entry().active_layer, copy.id);
  EXPECT_EQ(s.entry().history.current_name, "Duplicate Layer");
  // Copies into a group land on top with fresh ids and their own copy names.
  const auto into = s.move({{"layers", {s.ids["L1"], s.ids["G"]}},
                            {"target", s.ids["G"]},
                            {"position", "into"},
                            {"copy", true}});
  // The refusal holds for copies as well as moves: G is both a source and the target here.
  EXPECT_THAT(into, HasErrorText("invalid parameters for `layer.moveTo`: target cannot be one "
                                 "of the moved layers or its descendant"));
  // C already lies inside G, which is fine, because the rule forbids a target within the sources
  // and not a source within the target.
  const auto copies = s.move({{"layers", {s.ids["L1"], s.ids["C"]}},
                              {"target", s.ids["G"]},
                              {"position", "into"},
                              {"copy", true}});
  ASSERT_THAT(copies, HasValue());
  EXPECT_EQ(s.tree(), "Background Background copy L1 G[C L1 copy C copy]");
  // G is at index 3 now, above Background, its copy and L1. Its child 0 is the old C, so the two
  // copies are children 1 and 2.
  const auto &children = *doc::children_of(s.doc().layers[3]);
  // Copies in the list form answer with the new ids, bottom first, besides the count. A plain move
  // of several layers gives the count alone.
  EXPECT_EQ(*copies, (json{{"layers", {children[1].id, children[2].id}}, {"moved", 2}}));
  EXPECT_NE(children[1].id, s.ids["L1"]);
  EXPECT_EQ(s.entry().selected_layers,
            (std::vector<std::uint64_t>{children[1].id, children[2].id}));
}

TEST(LayerReorder, NestingLimitAndParameterErrors) {
  {
    // 101 nested groups: the innermost one is at depth 100, so nothing may go into it.
    doc::Layer innermost = reorder_group("G101");
    // Read before the group is moved into its parent. Moving keeps the id, so it still names the
    // innermost group once the nest is complete.
    const std::uint64_t deepest = innermost.id;
    // Wraps from the inside out: G101 goes into G100, and so on down to G1, which ends up
    // outermost at depth 0. That puts G101 at depth 100 and anything inside it at depth 101, one
    // past the limit.
    for (int depth = 100; depth >= 1; --depth) {
      std::vector<doc::Layer> children;
      children.push_back(std::move(innermost));
      innermost = reorder_group("G" + std::to_string(depth), std::move(children));
    }
    ReorderSession s({"L1"});
    doc::Document next = s.doc();
    next.layers.push_back(std::move(innermost));
    // The nest is committed as a document edit because the session's constructor knows just the
    // flat names and "G".
    engine::commit_document_state(s.engine, std::move(next), "Nest");
    const engine::DocState before = s.entry().state;
    EXPECT_THAT(s.move({{"layer", s.ids["L1"]}, {"target", deepest}, {"position", "into"}}),
                HasErrorText("Reorder Layer would nest layers deeper than 100 groups"));
    EXPECT_EQ(s.entry().state, before);
  }
  ReorderSession s({"L1", "L2", "G"});
  const auto prefix = [](std::string text) {
    return "invalid parameters for `layer.moveTo`: " + text;
  };
  // Some cases have a second gap, which fixes the order of the checks: a target of -1 with no
  // layer given still reports the missing target. Position words are case sensitive, so "Above" is
  // refused. The last case leaves the position out and fails because C lies inside G, the layer
  // being moved.
  const std::pair<json, std::string> cases[] = {
      {{{"layer", s.ids["L1"]}}, prefix("missing `target`")},
      {{{"target", -1}}, prefix("missing `target`")},
      {{{"target", s.ids["L2"]}, {"position", "Above"}},
       prefix("position must be above, below, or into")},
      {{{"target", s.ids["L2"]}, {"layer", s.ids["L1"]}, {"layers", {s.ids["L1"]}}},
       prefix("give either `layer` or `layers`, not both")},
      {{{"target", s.ids["L2"]}, {"layers", json::array()}},
       prefix("`layers` must be a nonempty array of ids")},
      {{{"target", s.ids["L2"]}, {"layers", {"L1"}}},
       prefix("every layer id must be an unsigned integer")},
      {{{"target", s.ids["L2"]}, {"layers", {s.ids["L1"], s.ids["L1"]}}},
       prefix("duplicate layer id")},
      {{{"target", s.ids["L2"]}, {"layer", s.ids["L1"]}, {"position", "into"}},
       prefix("target is not a group")},
      {{{"target", s.ids["C"]}, {"layer", s.ids["G"]}},
       prefix("target cannot be one of the moved layers or its descendant")},
  };
  for (const auto &[params, text] : cases) {
    // Taken anew for each case. A refused command must leave the state as it was, not a changed
    // one that happens to read the same.
    const engine::DocState before = s.entry().state;
    EXPECT_THAT(s.move(params), HasErrorText(text)) << params;
    EXPECT_EQ(s.entry().state, before) << params;
  }
  // A layer moved onto itself changes nothing and records nothing.
  const std::size_t steps = s.entry().history.undo.size();
  // Success with a null answer, not an error, although the same id is both source and target. The
  // undo count is compared because a step recorded for nothing would cost the user one undo.
  EXPECT_THAT(s.move({{"layer", s.ids["L1"]}, {"target", s.ids["L1"]}}), HasValue(json()));
  EXPECT_EQ(s.entry().history.undo.size(), steps);
}

} // namespace
