// Show/Hide Effects and Expand/Collapse Effects by id: the whole style or one effect with its
// step name, toggles, the kept per-effect flags, the entry's collapsed list and the errors.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Bottom to top: "Plain" without effects, "Fx" with a drop shadow, a stroke (off) and a bevel,
// "Fx2" with a colour overlay; "Fx" is active.
struct EffectsSession {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  // The tests address layers by these ids, which stay valid while commands replace the document.
  std::uint64_t plain = 0, fx = 0, fx2 = 0;
  EffectsSession() {
    // The document has to start without layers, as the ids are taken by position further down.
    doc::Document document = engine_test::small_document(8, 8, 0);
    document.layers.push_back(engine_test::pixel_layer("Plain"));
    doc::Layer fx_layer = engine_test::pixel_layer("Fx");
    doc::Stroke stroke;
    // One effect starts switched off, so that a toggle by index can be seen to turn something on.
    stroke.fx.common.enabled = false;
    fx_layer.effects.items = {doc::DropShadow{}, stroke, doc::BevelEmboss{}};
    document.layers.push_back(std::move(fx_layer));
    doc::Layer second = engine_test::pixel_layer("Fx2");
    second.effects.items = {doc::ColorOverlay{}};
    document.layers.push_back(std::move(second));
    // The ids are read before the document is moved into the engine, after which the local one
    // must not be used.
    plain = document.layers[0].id;
    fx = document.layers[1].id;
    fx2 = document.layers[2].id;
    engine::add_document(engine, std::move(document));
    (void)engine::select_layer(engine, fx);
  }
  engine::DocumentEntry &entry() { return *engine::active_entry(engine); }
  // Looks the layer up in the current state on each call, since a command may have replaced the
  // document. The id must exist.
  const doc::Layer &layer(std::uint64_t id) {
    return *doc::find_layer_by_id(entry().state->layers, id);
  }
  engine::EngineResult<json> run(std::string_view id, json params = json::object()) {
    return engine::execute_and_wait(engine, id, std::move(params));
  }
};

TEST(LayerEffectsView, ShowsAndHidesTheStyleOrOneEffect) {
  EffectsSession s;
  struct Step {
    json params;
    // Null when the whole style was switched, otherwise the position of the effect.
    json answer_index;
    bool visible;
    const char *step; // the newest history step afterwards
  };
  // The steps run in order on one session and build on each other. The style starts on with the
  // flags on, off, on. The first call turns the style off, the second the bevel off, the third the
  // stroke on, the fourth changes nothing and the last turns the style on again, leaving on, on,
  // off.
  const Step steps[] = {
      {json::object(), nullptr, false, "Hide Layer Effects"},
      {{{"index", 2}}, 2, false, "Hide Bevel & Emboss"},
      {{{"index", 1}}, 1, true, "Show Stroke"},
      {{{"visible", false}}, nullptr, false, "Show Stroke"}, // already hidden: no step
      {{{"visible", true}}, nullptr, true, "Show Layer Effects"},
  };
  for (const Step &step : steps) {
    EXPECT_THAT(
        s.run("layer.setEffectsVisible", step.params),
        HasValue(json{{"layer", s.fx}, {"index", step.answer_index}, {"visible", step.visible}}))
        << step.params;
    // For the call that changes nothing, the newest step must still be the one from the call
    // before.
    EXPECT_EQ(s.entry().history.current_name, step.step) << step.params;
  }
  // The style's switch never touched the effects' own flags.
  const auto &items = s.layer(s.fx).effects.items;
  EXPECT_TRUE(s.layer(s.fx).effects.enabled);
  EXPECT_TRUE(doc::effect_enabled(items[0]));
  EXPECT_TRUE(doc::effect_enabled(items[1]));
  EXPECT_FALSE(doc::effect_enabled(items[2]));
  // Five calls but four steps, because hiding a hidden style records nothing.
  EXPECT_EQ(s.entry().history.undo.size(), 4u);
  const auto prefix = [](std::string text) {
    return "invalid parameters for `layer.setEffectsVisible`: " + text;
  };
  // The layer has three effects, so index 3 is the first one past the end. The others are a
  // negative position, a number in place of a truth value, a name in place of an id and a layer
  // without effects.
  const std::pair<json, std::string> cases[] = {
      {{{"index", 3}}, prefix(fmt::format("layer {} has no effect at index 3", s.fx))},
      {{{"index", -1}}, prefix("`index` must be an effect position (0, 1, …)")},
      {{{"visible", 1}}, prefix("`visible` must be true or false")},
      {{{"layer", "Fx"}}, prefix("`layer` must be a layer id")},
      {{{"layer", s.plain}}, prefix(fmt::format("layer {} has no effects", s.plain))},
  };
  for (const auto &[params, text] : cases)
    EXPECT_THAT(s.run("layer.setEffectsVisible", params), HasErrorText(text)) << params;
}

TEST(LayerEffectsView, EffectsRowsOpenAndCloseOnTheEntry) {
  EffectsSession s;
  // Without parameters the call toggles the active layer, whose effects start expanded, so it
  // collapses them.
  EXPECT_THAT(s.run("layer.setEffectsExpanded"),
              HasValue(json{{"expanded", false}, {"layers", 1}}));
  EXPECT_EQ(s.entry().collapsed_effects, (std::vector<std::uint64_t>{s.fx}));
  // One of the two layers is still expanded, and in this mixed state the toggle collapses both.
  // The layer without effects is not counted.
  EXPECT_THAT(s.run("layer.setEffectsExpanded", {{"all", true}}),
              HasValue(json{{"expanded", false}, {"layers", 2}}));
  EXPECT_EQ(s.entry().collapsed_effects, (std::vector<std::uint64_t>{s.fx, s.fx2}));
  // Now both are collapsed, so the same call expands them.
  EXPECT_THAT(s.run("layer.setEffectsExpanded", {{"all", true}}),
              HasValue(json{{"expanded", true}, {"layers", 2}}));
  EXPECT_TRUE(s.entry().collapsed_effects.empty());
  // A deleted layer's id is dropped by the next command, whatever layer it acts on.
  s.entry().collapsed_effects = {4242};
  // This layer is already expanded, so the list can become empty only if the unknown id is removed
  // as well.
  EXPECT_THAT(s.run("layer.setEffectsExpanded", {{"layer", s.fx2}, {"expanded", true}}),
              HasValue(json{{"expanded", true}, {"layers", 1}}));
  EXPECT_TRUE(s.entry().collapsed_effects.empty());
  // Expanding and collapsing changes the entry and not the document, so there is nothing to undo.
  EXPECT_EQ(s.entry().history.undo.size(), 0u);
  EXPECT_THAT(s.run("layer.setEffectsExpanded", {{"layer", s.plain}}),
              HasErrorText(fmt::format("invalid parameters for `layer.setEffectsExpanded`: layer "
                                       "{} has no effects",
                                       s.plain)));
}

} // namespace
