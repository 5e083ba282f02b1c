// "layer.setProps" by id and JSON parameters: each property, the Background rule, the lock
// order, the step names, all-or-nothing failures with their texts, and undo.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// A Background, a group and a pixel layer on top (active).
struct PropsSession {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  std::uint64_t background = 0, group = 0, top = 0;
  PropsSession() {
    doc::Document document = engine_test::small_document(8, 8, 0);
    doc::Layer bottom = engine_test::pixel_layer("Background");
    bottom.locks.transparency = bottom.locks.position = true;
    document.layers.push_back(std::move(bottom));
    document.layers.push_back(doc::new_layer("Group 1", doc::GroupContent{}));
    document.layers.push_back(engine_test::pixel_layer("Layer 1"));
    background = document.layers[0].id;
    group = document.layers[1].id;
    top = document.layers[2].id;
    engine::add_document(engine, std::move(document));
  }
  engine::DocumentEntry &entry() { return *engine::active_entry(engine); }
  const doc::Layer &layer(std::uint64_t id) {
    return *doc::find_layer_by_id(entry().state->layers, id);
  }
  engine::EngineResult<json> run(json params) {
    return engine::execute_and_wait(engine, "layer.setProps", std::move(params));
  }
};

TEST(LayerProps, SetsEachPropertyWithItsStepName) {
  PropsSession s;
  struct Case {
    json params;
    const char *step;
  };
  const Case cases[] = {
      {{{"opacity", 0.25}}, "Opacity Change"},
      {{{"fill", 0}, {"layer", s.top}}, "Fill Opacity Change"},
      {{{"name", "  Sky  "}, {"coalesce", "x"}}, "Rename Layer"},
      {{{"blend", "Linear Dodge"}}, "Blending Change"},
      {{{"visible", false}}, "Layer Visibility"},
      {{{"clipped", true}, {"locked", true}}, "Layer Properties"},
      {{{"channels", {true, false, true}}}, "Layer Properties"},
      {{{"visible", "yes"}, {"blend", 3}, {"locks", json::array()}}, "Layer Properties"},
      {json::object(), "Layer Properties"},
  };
  for (const Case &c : cases) {
    ASSERT_THAT(s.run(c.params), HasValue(json())) << c.params;
    EXPECT_EQ(s.entry().history.current_name, c.step) << c.params;
  }
  const doc::Layer &top = s.layer(s.top);
  EXPECT_FLOAT_EQ(top.opacity, 0.25f);
  EXPECT_FLOAT_EQ(top.fill_opacity, 0);
  EXPECT_EQ(top.name, "  Sky  ");
  EXPECT_EQ(top.blend, color::BlendMode::LinearDodge);
  EXPECT_FALSE(top.visible);
  EXPECT_TRUE(top.clipped);
  EXPECT_TRUE(top.locks.all);
  EXPECT_EQ(top.excluded_channels, 2u);
  ASSERT_THAT(s.run({{"channels", json::array()}}), HasValue());
  EXPECT_EQ(s.layer(s.top).excluded_channels, 0u);
  EXPECT_EQ(s.entry().history.undo.size(), 10u);
}

TEST(LayerProps, LocksApplyInKeyOrder) {
  struct Case {
    json locks;
    bool start_pixels;
    bool transparency, pixels, all;
  };
  const Case cases[] = {
      {{{"transparency", true}, {"pixels", true}}, false, false, true, false},
      {{{"transparency", true}}, true, false, true, false},
      {{{"transparency", true}}, false, true, false, false},
      {{{"all", "yes"}}, false, false, false, false},
      {{{"all", true}, {"pixels", false}}, true, false, false, true},
  };
  for (const Case &c : cases) {
    PropsSession s;
    ASSERT_THAT(s.run({{"locks", {{"pixels", c.start_pixels}}}}), HasValue());
    ASSERT_THAT(s.run({{"locks", c.locks}}), HasValue()) << c.locks;
    const doc::Locks &locks = s.layer(s.top).locks;
    EXPECT_EQ(locks.transparency, c.transparency) << c.locks;
    EXPECT_EQ(locks.pixels, c.pixels) << c.locks;
    EXPECT_EQ(locks.all, c.all) << c.locks;
  }
}

TEST(LayerProps, TheBackgroundBecomesALayerOnlyWhenItMust) {
  {
    PropsSession s;
    ASSERT_THAT(s.run({{"layer", s.background}, {"opacity", 1}, {"blend", "Normal"}}), HasValue());
    EXPECT_EQ(s.layer(s.background).name, "Background");
    EXPECT_TRUE(s.layer(s.background).locks.position);
    ASSERT_THAT(s.run({{"layer", s.background}, {"opacity", 0.5}}), HasValue());
    const doc::Layer &converted = s.layer(s.background);
    EXPECT_EQ(converted.name, "Layer 0");
    EXPECT_FALSE(converted.locks.transparency);
    EXPECT_FALSE(converted.locks.position);
    EXPECT_FLOAT_EQ(converted.opacity, 0.5f);
    ASSERT_THAT(s.run({{"layer", s.group}, {"blend", "pass-through"}}), HasValue());
    EXPECT_EQ(s.layer(s.group).blend, color::BlendMode::PassThrough);
    // Undo brings the Background back in one step.
    ASSERT_THAT(engine::execute_and_wait(s.engine, "edit.undo", json::object()), HasValue());
    ASSERT_THAT(engine::execute_and_wait(s.engine, "edit.undo", json::object()), HasValue());
    EXPECT_EQ(s.layer(s.background).name, "Background");
  }
  {
    PropsSession s;
    EXPECT_THAT(s.run({{"layer", s.background}, {"blend", "Pass Through"}}),
                HasErrorText(fmt::format("invalid parameters for `layer.setProps`: Pass Through "
                                         "applies to groups only; layer {} isn't one",
                                         s.background)));
    EXPECT_EQ(s.layer(s.background).name, "Background");
  }
}

TEST(LayerProps, FailuresChangeNothing) {
  PropsSession s;
  const auto prefix = [](std::string text) {
    return "invalid parameters for `layer.setProps`: " + text;
  };
  const std::pair<json, std::string> cases[] = {
      {{{"opacity", 1.5}}, prefix("opacity must be a number in 0..1 (1 = 100 %), got 1.5")},
      {{{"fill", "50%"}}, prefix("fill must be a number in 0..1 (1 = 100 %), got \"50%\"")},
      {{{"opacity", -1}, {"fill", 2}},
       prefix("opacity must be a number in 0..1 (1 = 100 %), got -1")},
      {{{"blend", "Lighter"}}, prefix("unknown blend mode `Lighter`")},
      {{{"locks", {{"all", true}, {"colour", true}}}}, prefix("unknown lock `colour`")},
      {{{"layers", {s.group, s.top}}, {"blend", "Pass Through"}},
       prefix(fmt::format("Pass Through applies to groups only; layer {} isn't one", s.top))},
      {{{"layers", {s.group, s.top}}, {"name", "Both"}},
       prefix("`name` renames one layer, not several")},
      {{{"layers", json::array()}}, prefix("`layers` is a non-empty list of layer ids, got []")},
      {{{"layers", {s.top, -2}}}, prefix("`layers` holds layer ids, got -2")},
      {{{"layers", {4242}}},
       fmt::format("no such layer 4242; the document's layers are {} \"Layer 1\", {} \"Group 1\", "
                   "{} \"Background\" (a `layer` param takes an id or a name)",
                   s.top, s.group, s.background)},
  };
  for (const auto &[params, text] : cases) {
    const engine::DocState before = s.entry().state;
    EXPECT_THAT(s.run(params), HasErrorText(text)) << params;
    EXPECT_EQ(s.entry().state, before) << params;
  }
  // A repeated id counts once; both layers change in one step.
  ASSERT_THAT(s.run({{"layers", {s.top, s.group, s.top}}, {"opacity", 0.5}}), HasValue());
  EXPECT_FLOAT_EQ(s.layer(s.group).opacity, 0.5f);
  EXPECT_FLOAT_EQ(s.layer(s.top).opacity, 0.5f);
  EXPECT_EQ(s.entry().history.undo.size(), 1u);
}

} // namespace

namespace {

TEST(RenameLayer, StoresTheNameAsGiven) {
  PropsSession s;
  const auto rename = [&](nlohmann::json params) {
    return engine::execute_and_wait(s.engine, "layer.renameLayer", std::move(params));
  };
  EXPECT_THAT(rename({{"name", "  Sky  "}}), HasValue(nlohmann::json()));
  EXPECT_EQ(s.layer(s.top).name, "  Sky  ");
  EXPECT_EQ(s.entry().history.current_name, "Rename Layer");
  EXPECT_THAT(rename({{"layer", "Group 1"}, {"name", "Trees"}}), HasValue());
  EXPECT_EQ(s.layer(s.group).name, "Trees");
  EXPECT_EQ(s.entry().active_layer, s.top) << "the active layer stays";
  ASSERT_THAT(rename({{"name", "Sky"}}), HasValue()) << "a duplicate name is allowed";
  for (const nlohmann::json &params :
       {nlohmann::json::object(), nlohmann::json{{"name", " \u3000 "}},
        nlohmann::json{{"name", 5}}})
    EXPECT_THAT(rename(params),
                HasErrorText("invalid parameters for `layer.renameLayer`: missing `name`"))
        << params;
  EXPECT_EQ(s.entry().history.undo.size(), 3u);
}

} // namespace
