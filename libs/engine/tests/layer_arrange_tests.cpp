// Layer › Arrange by id: stepping one layer inside its own list, to the front and back, the
// Background rules, clipping after a step, Reverse across lists, and the error texts.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Writes siblings in stored order, bottom first, with one space between them; the recursion puts a
// group's children in brackets right after its name. An A below a group holding X and Y gives "A
// G[X Y]", and a clipped K is written "K*".
std::string arrange_tree(const std::vector<doc::Layer> &layers) {
  std::string out;
  for (const doc::Layer &layer : layers) {
    if (!out.empty())
      out += ' ';
    out += layer.name + (layer.clipped ? "*" : "");
    if (const auto *children = doc::children_of(layer))
      out += "[" + arrange_tree(*children) + "]";
  }
  return out;
}

// Words bottom first: "Background" becomes the Background, "name*" is clipped, "G" is a group
// holding X and Y.
struct ArrangeSession {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  // Keyed by name, so names in one session must differ: a repeated name would keep just one id.
  std::map<std::string, std::uint64_t> ids;
  explicit ArrangeSession(const std::vector<std::string> &names) {
    doc::Document document = engine_test::small_document(8, 8, 0);
    for (std::string name : names) {
      // back() needs a non-empty word. The star is cut off before the name is compared or stored,
      // so "A*" is later looked up as "A".
      const bool clipped = name.back() == '*';
      if (clipped)
        name.pop_back();
      doc::Layer layer = engine_test::pixel_layer(name);
      if (name == "G") {
        doc::GroupContent group;
        group.children.push_back(engine_test::pixel_layer("X"));
        group.children.push_back(engine_test::pixel_layer("Y"));
        layer = doc::new_layer("G", std::move(group));
      }
      if (name == "Background")
        layer.locks.transparency = layer.locks.position = true;
      // Set after the group branch, which replaces the whole layer and would drop a flag set
      // earlier.
      layer.clipped = clipped;
      document.layers.push_back(std::move(layer));
    }
    engine::add_document(engine, std::move(document));
    // The document has been moved into the engine by now, so ids are read back from the active
    // entry. Flattening also reaches X and Y inside the group.
    for (const auto &entry : doc::flatten_layers(*engine::active_entry(engine)->state))
      ids[entry.layer->name] = entry.layer->id;
  }
  engine::DocumentEntry &entry() { return *engine::active_entry(engine); }
  std::string tree() { return arrange_tree(entry().state->layers); }
  engine::EngineResult<json> run(std::string_view id, json params) {
    return engine::execute_and_wait(engine, id, std::move(params));
  }
};

TEST(LayerArrange, StepsInsideTheLayersOwnList) {
  const std::string background_rule =
      "the Background layer stays at the bottom of the stack (Layer \u203a New \u203a Layer from "
      "Background makes it a normal layer)";
  struct Case {
    std::vector<std::string> names;
    const char *command;
    const char *layer;
    std::string expected; // the tree, or the error text
  };
  // The last two rows cover clipping. B1 steps over U1 and lands directly under the clipped K, so
  // it becomes clipped too. K steps below B1 to the bottom, where nothing lies under it to clip
  // to, so it loses its flag while J keeps its own.
  const Case cases[] = {
      {{"A", "B", "C"}, "layer.arrange.bringForward", "A", "B A C"},
      {{"A", "B", "C"}, "layer.arrange.bringToFront", "A", "B C A"},
      {{"A", "B", "C"}, "layer.arrange.sendToBack", "C", "C A B"},
      {{"A", "B", "C"}, "layer.arrange.bringForward", "C", "layer can't move further"},
      {{"A", "G"}, "layer.arrange.bringToFront", "X", "A G[Y X]"},
      {{"A", "G"}, "layer.arrange.sendBackward", "X", "layer can't move further"},
      {{"Background", "A", "B", "C"}, "layer.arrange.sendToBack", "C", "Background C A B"},
      {{"Background", "A", "B"}, "layer.arrange.sendBackward", "A", background_rule},
      {{"Background", "A"},
       "layer.arrange.bringForward",
       "Background",
       "the Background layer can't be moved"},
      {{"B1", "U1", "K*"}, "layer.arrange.bringForward", "B1", "U1 B1* K*"},
      {{"B1", "K*", "J*"}, "layer.arrange.sendBackward", "K", "K B1 J*"},
  };
  for (const Case &c : cases) {
    ArrangeSession s(c.names);
    // A copy taken before the command runs, to compare with the state after a refusal.
    const engine::DocState before = s.entry().state;
    const auto answer = s.run(c.command, {{"layer", s.ids.at(c.layer)}});
    // Decides whether the expected text is an error or a tree. Errors are known by "can't" or
    // "stays", so a new error row needs one of those words, and a new tree row needs a space in
    // its text.
    if (c.expected.find(' ') == std::string::npos ||
        c.expected.find("can't") != std::string::npos ||
        c.expected.find("stays") != std::string::npos) {
      EXPECT_THAT(answer, HasErrorText(c.expected)) << c.command << " " << c.layer;
      EXPECT_EQ(s.entry().state, before);
      continue;
    }
    ASSERT_THAT(answer, HasValue(json())) << c.command << " " << c.layer;
    EXPECT_EQ(s.tree(), c.expected) << c.command << " " << c.layer;
    EXPECT_EQ(s.entry().history.current_name, "Arrange");
  }
  ArrangeSession s({"A", "B", "C"});
  // An id that matches no layer gets the same error as a layer already at the end of its list.
  EXPECT_THAT(s.run("layer.arrange.bringForward", {{"layer", 4242}}),
              HasErrorText("layer can't move further"));
}

TEST(LayerArrange, ReverseSwapsPlacesAcrossLists) {
  {
    ArrangeSession s({"A", "B", "C"});
    // Selecting all three makes the outer two trade places while B, in the middle, stays.
    engine::set_selected_layers(s.engine, {s.ids["A"], s.ids["B"], s.ids["C"]}, s.ids["C"]);
    ASSERT_THAT(s.run("layer.arrange.reverse", json::object()), HasValue(json()));
    EXPECT_EQ(s.tree(), "C B A");
    EXPECT_EQ(s.entry().history.current_name, "Reverse");
  }
  {
    ArrangeSession s({"A*", "G", "B"});
    // The four selected places, bottom first, are A, X, Y, B and receive B, Y, X, A. G is not
    // selected, so it stays put while its children swap inside it.
    engine::set_selected_layers(s.engine, {s.ids["A"], s.ids["X"], s.ids["Y"], s.ids["B"]},
                                s.ids["B"]);
    ASSERT_THAT(s.run("layer.arrange.reverse", json::object()), HasValue());
    EXPECT_EQ(s.tree(), "B G[Y X] A*") << "a clipped layer keeps its flag";
  }
  {
    ArrangeSession s({"A", "G"});
    // X lies inside the selected G, so the pair does not count as two layers to reverse.
    engine::set_selected_layers(s.engine, {s.ids["G"], s.ids["X"]}, s.ids["G"]);
    EXPECT_THAT(s.run("layer.arrange.reverse", json::object()),
                HasErrorText("select two or more layers to reverse"));
  }
  {
    ArrangeSession s({"Background", "A"});
    // Reversing these two would lift the Background above A, so the command is refused with the
    // same text as a step below it.
    engine::set_selected_layers(s.engine, {s.ids["Background"], s.ids["A"]}, s.ids["A"]);
    const engine::DocState before = s.entry().state;
    EXPECT_THAT(s.run("layer.arrange.reverse", json::object()),
                HasErrorText("the Background layer stays at the bottom of the stack (Layer "
                             "\u203a New \u203a Layer from Background makes it a normal layer)"));
    EXPECT_EQ(s.entry().state, before);
  }
}

} // namespace
