// Stepping the layer selection through the panel's rows and opening and closing groups, by id:
// the rows of collapsed and expanded groups, the ends of the stack, adding to the selection,
// the group toggles and their parameter errors, and that no history step is pushed.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Bottom to top: C, B, group G (holding P), A.
struct NavSession {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  std::uint64_t a = 0, b = 0, c = 0, g = 0, p = 0;
  explicit NavSession(bool expanded = false) {
    doc::Document document = engine_test::small_document(8, 8, 0);
    document.layers.push_back(engine_test::pixel_layer("C"));
    document.layers.push_back(engine_test::pixel_layer("B"));
    doc::GroupContent group;
    group.expanded = expanded;
    group.children.push_back(engine_test::pixel_layer("P"));
    document.layers.push_back(doc::new_layer("G", std::move(group)));
    document.layers.push_back(engine_test::pixel_layer("A"));
    c = document.layers[0].id;
    b = document.layers[1].id;
    g = document.layers[2].id;
    p = doc::children_of(document.layers[2])->front().id;
    a = document.layers[3].id;
    engine::add_document(engine, std::move(document));
  }
  engine::DocumentEntry &entry() { return *engine::active_entry(engine); }
  engine::EngineResult<json> run(std::string_view id, json params = json::object()) {
    return engine::execute_and_wait(engine, id, std::move(params));
  }
  std::uint64_t step(std::string_view id) {
    const auto answer = run(id);
    EXPECT_THAT(answer, HasValue()) << id;
    return answer ? (*answer)["layer"].get<std::uint64_t>() : 0;
  }
};

TEST(LayerNav, StepsFollowThePanelRows) {
  NavSession s;
  ASSERT_THAT(engine::select_layer(s.engine, s.b), HasValue());
  EXPECT_EQ(s.step("layer.selectAbove"), s.g) << "a collapsed group is one row";
  EXPECT_EQ(s.step("layer.selectAbove"), s.a);
  EXPECT_EQ(s.step("layer.selectAbove"), s.a) << "no wrap at the top";
  EXPECT_EQ(s.step("layer.selectBottom"), s.c);
  EXPECT_EQ(s.step("layer.selectBelow"), s.c) << "no wrap at the bottom";
  EXPECT_EQ(s.step("layer.selectTop"), s.a);
  // Standing inside a collapsed group counts as standing on the group's row.
  ASSERT_THAT(engine::select_layer(s.engine, s.p), HasValue());
  EXPECT_EQ(s.step("layer.selectBelow"), s.b);
  EXPECT_EQ(s.entry().history.undo.size(), 0u);
  EXPECT_EQ(s.entry().revision, s.entry().clean_revision);

  NavSession open(true);
  ASSERT_THAT(engine::select_layer(open.engine, open.b), HasValue());
  EXPECT_EQ(open.step("layer.selectAbove"), open.p) << "an expanded group shows its children";
  // Without an active layer Above and Top go to the top row, Below and Bottom to the bottom.
  for (const auto &[id, expected] :
       std::vector<std::pair<const char *, std::uint64_t>>{{"layer.selectAbove", open.a},
                                                           {"layer.selectTop", open.a},
                                                           {"layer.selectBelow", open.c},
                                                           {"layer.selectBottom", open.c}}) {
    open.entry().active_layer.reset();
    EXPECT_EQ(open.step(id), expected) << id;
  }
}

TEST(LayerNav, AddingToTheSelection) {
  NavSession s;
  ASSERT_THAT(engine::select_layer(s.engine, s.g), HasValue());
  EXPECT_THAT(s.run("layer.addAboveToSelection"),
              HasValue(json{{"layer", s.a}, {"selected", {s.g, s.a}}}));
  EXPECT_EQ(s.entry().active_layer, s.a);
  EXPECT_THAT(s.run("layer.addAboveToSelection"),
              HasValue(json{{"layer", s.a}, {"selected", {s.g, s.a}}}));
  EXPECT_THAT(s.run("layer.addBelowToSelection"),
              HasValue(json{{"layer", s.g}, {"selected", {s.g, s.a}}}));
  EXPECT_THAT(s.run("layer.addBelowToSelection"),
              HasValue(json{{"layer", s.b}, {"selected", {s.b, s.g, s.a}}}));
  engine::Engine empty = engine::engine_new(engine::command_catalogue());
  engine::add_document(empty, engine_test::small_document(8, 8, 0));
  EXPECT_THAT(engine::execute_and_wait(empty, "layer.selectAbove", json::object()),
              HasErrorText("command `layer.selectAbove` is not available right now: the "
                           "document has no layers"));
}

TEST(LayerNav, GroupsOpenAndCloseWithoutHistory) {
  NavSession s(true);
  const engine::DocState opened = s.entry().state;
  EXPECT_THAT(s.run("layer.setExpanded", {{"layer", s.g}}),
              HasValue(json{{"expanded", false}, {"groups", 1}}));
  EXPECT_THAT(s.run("layer.setExpanded", {{"layer", s.g}}),
              HasValue(json{{"expanded", true}, {"groups", 1}}));
  EXPECT_THAT(s.run("layer.setExpanded", {{"all", true}}),
              HasValue(json{{"expanded", false}, {"groups", 1}}));
  EXPECT_THAT(s.run("layer.setExpanded", {{"all", true}, {"expanded", true}}),
              HasValue(json{{"expanded", true}, {"groups", 1}}));
  EXPECT_EQ(s.entry().history.undo.size(), 0u);
  EXPECT_EQ(opened->layers[2].content.index(), s.entry().state->layers[2].content.index());
  EXPECT_TRUE(std::get<doc::GroupContent>(opened->layers[2].content).expanded)
      << "the earlier state is kept as it was";
  const auto prefix = [](std::string text) {
    return "invalid parameters for `layer.setExpanded`: " + text;
  };
  ASSERT_THAT(engine::select_layer(s.engine, s.b), HasValue());
  const std::pair<json, std::string> cases[] = {
      {{{"expanded", "yes"}}, prefix("`expanded` must be true or false")},
      {{{"all", 1}}, prefix("`all` must be true or false")},
      {{{"layer", "G"}}, prefix("`layer` must be a layer id")},
      {json::object(), prefix(fmt::format("layer {} is not a group", s.b))},
  };
  for (const auto &[params, text] : cases)
    EXPECT_THAT(s.run("layer.setExpanded", params), HasErrorText(text)) << params;
}

} // namespace
