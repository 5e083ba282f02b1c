// The layer selection commands by id: "layer.select" by id or name with each mode, Find Layers,
// All Layers, Deselect Layers and Select Linked Layers, their answers, errors and that they push
// no history step and leave a saved document unmodified.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Bottom to top: Background, "Sky", "Tree", "Sky" (a second one), "Cloud"; Tree and Cloud share
// link group 4; "Cloud" is active.
struct SelectSession {
  // Declared before the constructor's work, so the engine is ready when the document is added.
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  // Indexed by position and not by name because two layers are called "Sky": ids[1] is the lower
  // one and ids[3] the upper.
  std::vector<std::uint64_t> ids; // bottom to top
  SelectSession() {
    doc::Document document = engine_test::small_document(8, 8, 0);
    for (const char *name : {"Background", "Sky", "Tree", "Sky", "Cloud"})
      document.layers.push_back(engine_test::pixel_layer(name));
    document.layers[0].locks.transparency = document.layers[0].locks.position = true;
    document.layers[2].link_group = 4;
    document.layers[4].link_group = 4;
    // The ids are gathered before the document is moved into the engine, after which the local
    // copy can't be read.
    for (const doc::Layer &layer : document.layers)
      ids.push_back(layer.id);
    engine::add_document(engine, std::move(document));
  }
  engine::DocumentEntry &entry() { return *engine::active_entry(engine); }
  engine::EngineResult<json> run(std::string_view id, json params = json::object()) {
    return engine::execute_and_wait(engine, id, std::move(params));
  }
  // Turns positions into the answer the commands give: selected({1, 3}) becomes an object whose
  // "selected" array holds ids[1] and ids[3]. The array is compared in order, so positions are
  // listed bottom first.
  json selected(std::vector<std::size_t> picks) {
    json out = json::array();
    for (const std::size_t i : picks)
      out.push_back(ids[i]);
    return json{{"selected", out}};
  }
};

// The steps share one session and each starts from the selection the previous one left. Adding or
// moving a step changes what the later ones must expect.
TEST(LayerSelect, ModesInSequence) {
  SelectSession s;
  struct Step {
    json params;
    std::vector<std::size_t> selected;
    std::size_t active;
  };
  // Toggling ids[3] off hands the active role back to ids[1], while toggling the sole selected
  // layer leaves it selected. The range runs from the active ids[1] to ids[4] and takes both ends.
  // A mode that isn't text, such as 7, acts as a plain select. Occurrences count from 0 at the
  // bottom, so 1 is the upper "Sky". Removing "Cloud" when it isn't selected changes nothing.
  const Step steps[] = {
      {{{"layer", s.ids[1]}}, {1}, 1},
      {{{"layer", s.ids[3]}, {"mode", "add"}}, {1, 3}, 3},
      {{{"layer", s.ids[3]}, {"mode", "toggle"}}, {1}, 1},
      {{{"layer", s.ids[1]}, {"mode", "toggle"}}, {1}, 1},
      {{{"layer", s.ids[4]}, {"mode", "range"}}, {1, 2, 3, 4}, 4},
      {{{"layer", s.ids[2]}, {"mode", "remove"}}, {1, 3, 4}, 4},
      {{{"name", "Tree"}, {"mode", 7}}, {2}, 2},
      {{{"name", "Sky"}, {"occurrence", 1}}, {3}, 3},
      {{{"layer", "Cloud"}, {"mode", "remove"}}, {3}, 3},
  };
  for (const Step &step : steps) {
    EXPECT_THAT(s.run("layer.select", step.params), HasValue(s.selected(step.selected)))
        << step.params;
    EXPECT_EQ(s.entry().active_layer, s.ids[step.active]) << step.params;
  }
  // Selecting isn't an edit: no undo step appears, and the revision still equals the clean one, so
  // the document doesn't count as modified.
  EXPECT_EQ(s.entry().history.undo.size(), 0u);
  EXPECT_EQ(s.entry().revision, s.entry().clean_revision);
  const auto prefix = [](std::string text) {
    return "invalid parameters for `layer.select`: " + text;
  };
  // With two layers called "Sky" the valid occurrences are 0 and 1, so 2 is the first one past the
  // end. An unknown mode text is refused, unlike the non-text mode accepted above.
  const std::pair<json, std::string> cases[] = {
      {{{"name", "Sky"}}, prefix("multiple layers named `Sky`; specify `occurrence`")},
      {{{"name", "Sky"}, {"occurrence", 2}}, prefix("no layer named `Sky` at occurrence 2")},
      {{{"name", "Sky"}, {"occurrence", -1}},
       prefix("`occurrence` must be a non-negative integer")},
      {{{"name", 3}}, prefix("`name` must be a string")},
      {{{"name", "Sky"}, {"layer", 1}}, prefix("use either `layer` or `name`, not both")},
      {{{"occurrence", 0}}, prefix("`occurrence` requires `name`")},
      {json::object(), prefix("needs `layer` or `name`")},
      {{{"layer", s.ids[1]}, {"mode", "Add"}}, prefix("unknown mode `Add`")},
  };
  for (const auto &[params, text] : cases)
    EXPECT_THAT(s.run("layer.select", params), HasErrorText(text)) << params;
}

TEST(LayerSelect, FindAllNoneAndLinked) {
  SelectSession s;
  // The search ignores case and matches part of a name, so "SK" finds both "Sky" layers. The
  // topmost match becomes active.
  EXPECT_THAT(s.run("select.findLayers", {{"name", "SK"}}), HasValue(s.selected({1, 3})));
  EXPECT_EQ(s.entry().active_layer, s.ids[3]);
  EXPECT_THAT(s.run("select.findLayers", {{"name", "moon"}}),
              HasErrorText("no layer name contains \"moon\""));
  EXPECT_THAT(s.run("select.findLayers", {{"name", 1}}),
              HasErrorText("invalid parameters for `select.findLayers`: missing `name`"));
  // This command answers with a count instead of ids: four of the five layers.
  EXPECT_THAT(s.run("select.allLayers"), HasValue(json{{"selected", 4}}));
  EXPECT_EQ(s.entry().active_layer, s.ids[3]) << "the active layer stays";
  // Starts from Tree alone, so Cloud can enter the selection just through their shared link group
  // 4.
  ASSERT_THAT(s.run("layer.select", {{"layer", s.ids[2]}}), HasValue());
  EXPECT_THAT(s.run("layer.selectLinkedLayers"), HasValue(json{{"selected", 2}}));
  EXPECT_EQ(selected_layer_ids(s.entry()), (std::vector<std::uint64_t>{s.ids[2], s.ids[4]}));
  EXPECT_THAT(s.run("select.deselectLayers"), HasValue(json()));
  // The active layer is optional. After this command there is none, and code that reads it has to
  // allow for that.
  EXPECT_FALSE(s.entry().active_layer);
  EXPECT_TRUE(s.entry().selected_layers.empty());
  EXPECT_EQ(s.entry().history.undo.size(), 0u);
}

} // namespace
