// Hide Layers, Show Layers and Lock Transparent Pixels through the catalogue, by id and JSON.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"
#include "engine/undo.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using testing_support::HasErrorContaining;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Each test builds its own engine holding one 8 by 8 document with three layers. Both accessors
// look up the active entry anew on every call, because a command replaces the document state and a
// kept layer reference could outlive it. Index 0 is the bottom layer and 2 the top one; `at`
// throws on an index out of range.
struct LayerSession {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  LayerSession() { engine::add_document(engine, engine_test::small_document(8, 8, 3)); }
  engine::DocumentEntry &entry() { return *engine::active_entry(engine); }
  const doc::Layer &layer(std::size_t i) { return entry().state->layers.at(i); }
  // Waits for the command to finish, so a test can check the state on its next line. Without
  // parameters an empty object is sent, and the layer commands then act on the selected layers.
  engine::EngineResult<json> run(std::string_view id, json params = json::object()) {
    return engine::execute_and_wait(engine, id, std::move(params));
  }
};

TEST(LayerVisibility, HideTogglesAndNamesItsStep) {
  LayerSession s; // Layer 3, the top one, is active
  // The command answers JSON null, which is what a default-built `json()` holds.
  ASSERT_THAT(s.run("layer.hideLayers"), HasValue(json()));
  EXPECT_FALSE(s.layer(2).visible);
  EXPECT_EQ(s.entry().history.current_name, "Hide Layer");
  ASSERT_THAT(s.run("layer.hideLayers"), HasValue());
  EXPECT_TRUE(s.layer(2).visible) << "all hidden: shown again";
  EXPECT_EQ(s.entry().history.current_name, "Show Layer");
  // The `layer` parameter takes a name, as here, or a numeric id, as in the show call below, and
  // overrides the selection: the bottom layer changes although the top one is active.
  ASSERT_THAT(s.run("layer.hideLayers", {{"layer", "layer 1"}}), HasValue());
  EXPECT_FALSE(s.layer(0).visible);
  ASSERT_THAT(s.run("layer.showLayers", {{"layer", s.layer(0).id}}), HasValue());
  EXPECT_TRUE(s.layer(0).visible);

  // Selects two layers that aren't neighbours, with the top one active. Both are visible at this
  // point, so one call hides both, leaves the middle layer alone and gives its step the plural
  // name.
  engine::set_selected_layers(s.engine, {s.layer(0).id, s.layer(2).id}, s.layer(2).id);
  ASSERT_THAT(s.run("layer.hideLayers"), HasValue());
  EXPECT_FALSE(s.layer(0).visible);
  EXPECT_FALSE(s.layer(2).visible);
  EXPECT_TRUE(s.layer(1).visible);
  EXPECT_EQ(s.entry().history.current_name, "Hide Layers");
  // Kept so that the redo can be compared with the whole hidden state, not just with the flags of
  // single layers.
  const engine::DocState hidden = s.entry().state;
  ASSERT_TRUE(engine::undo(s.engine));
  EXPECT_TRUE(s.layer(0).visible);
  ASSERT_TRUE(engine::redo(s.engine));
  EXPECT_EQ(s.entry().state, hidden);
}

TEST(LayerVisibility, Refusals) {
  LayerSession s;
  // A refused command must leave the document as it was, so this state is compared again after
  // both refusals.
  const engine::DocState before = s.entry().state;
  // The command road checks the layer before the handler runs and lists the layers.
  EXPECT_THAT(s.run("layer.hideLayers", {{"layer", 999999}}),
              HasErrorContaining("no such layer 999999; the document's layers are"));
  EXPECT_THAT(s.run("layer.showLayers", {{"layer", "Nobody"}}),
              HasErrorContaining("no layer named \"Nobody\""));
  EXPECT_EQ(s.entry().state, before);
}

TEST(LayerVisibility, LockTransparentPixels) {
  LayerSession s;
  ASSERT_THAT(s.run("layer.toggleLockTransparency"), HasValue(json{{"locked", true}}));
  EXPECT_TRUE(s.layer(2).locks.transparency);
  EXPECT_EQ(s.entry().history.current_name, "Lock Transparent Pixels");
  // The selection is now mixed: the middle layer is unlocked and the top one was locked above. The
  // toggle unlocks only when every selected layer is locked, so the first call locks both and the
  // second unlocks both.
  engine::set_selected_layers(s.engine, {s.layer(1).id, s.layer(2).id}, s.layer(2).id);
  ASSERT_THAT(s.run("layer.toggleLockTransparency"), HasValue(json{{"locked", true}}))
      << "not every one was locked";
  ASSERT_THAT(s.run("layer.toggleLockTransparency"), HasValue(json{{"locked", false}}));
  EXPECT_EQ(s.entry().history.current_name, "Unlock Transparent Pixels");
  EXPECT_FALSE(s.layer(1).locks.transparency || s.layer(2).locks.transparency);

  // The Background (bottom pixel layer locked for transparency and position) cannot toggle.
  doc::Document next = *s.entry().state;
  next.layers[0].locks.transparency = next.layers[0].locks.position = true;
  // The state is changed by committing an edited copy as a step of its own; the command that
  // follows then reads the locks from the current state.
  engine::commit_document_state(s.engine, std::move(next), "Background");
  EXPECT_THAT(s.run("layer.toggleLockTransparency", {{"layer", s.layer(0).id}}),
              HasErrorText("the Background layer can't lock transparent pixels"));
}

// Colouring a group must reach its children too, be reported for each layer touched, and add a
// step only when a label really changes.
TEST(LayerLabels, AGroupLabelsEverythingInside) {
  LayerSession s;
  doc::Document next = *s.entry().state;
  doc::GroupContent group;
  group.children.push_back(engine_test::pixel_layer("Inner"));
  doc::Layer folder = doc::new_layer("Group", std::move(group));
  // Both ids are read before the folder is moved into the document, since its content can't be
  // relied on after the move.
  const std::uint64_t folder_id = folder.id;
  const std::uint64_t inner_id = std::get<doc::GroupContent>(folder.content).children[0].id;
  next.layers.push_back(std::move(folder));
  engine::commit_document_state(s.engine, std::move(next), "Group");
  ASSERT_THAT(
      s.run("layer.setLabelColor", {{"color", "red"}, {"layer", folder_id}}),
      HasValue(json{{"changed", true}, {"color", "red"}, {"layers", {folder_id, inner_id}}}));
  EXPECT_EQ(s.entry().history.current_name, "Layer Color");
  EXPECT_EQ(doc::find_layer_by_id(s.entry().state->layers, inner_id)->label, doc::LabelColor::Red);
  // The step count is taken after the first colouring. Repeating the same colour still lists both
  // layers but answers `changed` false and must leave this count alone.
  const std::size_t steps = s.entry().history.undo.size();
  ASSERT_THAT(
      s.run("layer.setLabelColor", {{"color", "red"}, {"layer", folder_id}}),
      HasValue(json{{"changed", false}, {"color", "red"}, {"layers", {folder_id, inner_id}}}));
  EXPECT_EQ(s.entry().history.undo.size(), steps) << "nothing to change, no step";

  struct Case {
    json params;
    std::string answer;
  };
  // The cases run from the shape of the parameters through the value of each one to the layer
  // lookup. The last expected text lists the child before its group and stops there, although the
  // document's other layers follow.
  const Case cases[] = {
      // The command road refuses parameters that are not an object before the handler runs.
      {json::array(), "invalid parameters for `layer.setLabelColor`: params must be a JSON object"},
      {{{"color", "Red"}},
       "invalid parameters for `layer.setLabelColor`: `color` must be a layer colour id (none, "
       "red, orange, yellow, green, seafoam, blue, indigo, magenta, fuchsia, violet, gray)"},
      {{{"color", "blue"}, {"layer", -1}},
       "invalid parameters for `layer.setLabelColor`: `layer` must be an unsigned integer"},
      {{{"color", "blue"}, {"layer", 999999}},
       "no such layer 999999; the document's layers are " +
           fmt::format("{} \"Inner\", {} \"Group\"", inner_id, folder_id)},
  };
  for (const Case &c : cases) {
    // Success and failure are both turned into text, so a command that wrongly succeeds shows its
    // JSON in the failure output. The text is cut to the length of the expected answer, which
    // makes this a prefix check; a shorter text still fails.
    const auto r = s.run("layer.setLabelColor", c.params);
    EXPECT_EQ((r ? r->dump() : r.error().display()).substr(0, c.answer.size()), c.answer)
        << c.params;
  }
}

TEST(LayerVisibility, ShowOnlyAndRestore) {
  LayerSession s;
  // Hiding the bottom layer first makes the starting state false, true, true. Restoring it can
  // then be told apart from simply showing every layer.
  ASSERT_THAT(s.run("layer.hideLayers", {{"layer", s.layer(0).id}}), HasValue());
  // Reads the three flags afresh on each call, from bottom to top.
  const auto shown = [&] {
    return std::vector<bool>{s.layer(0).visible, s.layer(1).visible, s.layer(2).visible};
  };
  ASSERT_THAT(s.run("layer.showOnly", {{"layer", s.layer(1).id}}),
              HasValue(json{{"shownAlone", true}}));
  EXPECT_EQ(shown(), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(s.entry().history.current_name, "Show Only This Layer");
  // A second layer in the same series still restores the state before the first.
  ASSERT_THAT(s.run("layer.showOnly", {{"layer", s.layer(2).id}}), HasValue());
  EXPECT_EQ(shown(), (std::vector<bool>{false, false, true}));
  // Asking again for the layer already shown alone ends the series. The result is the state before
  // the first call, so the bottom layer stays hidden while the middle one returns.
  ASSERT_THAT(s.run("layer.showOnly", {{"layer", s.layer(2).id}}),
              HasValue(json{{"shownAlone", false}}));
  EXPECT_EQ(shown(), (std::vector<bool>{false, true, true}));
  EXPECT_EQ(s.entry().history.current_name, "Show Layers");
  // Shown alone without a memo of it: every layer comes back.
  ASSERT_THAT(s.run("layer.hideLayers", {{"layer", s.layer(1).id}}), HasValue());
  // Hiding the middle layer left only the top one visible, without `layer.showOnly` having done
  // it. The call names no layer and so uses the active top one; even the bottom layer, hidden
  // since the start, is shown.
  ASSERT_THAT(s.run("layer.showOnly"), HasValue(json{{"shownAlone", false}}));
  EXPECT_EQ(shown(), (std::vector<bool>{true, true, true}));
}

} // namespace
