// "view.newGuideLayout" through the catalogue: columns, gutters, centring, rows and margins by
// their positions, near-duplicates, clearing on the canvas and inside selected artboards, the
// refusal texts, and the step it records.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"

#include "doc/artboard.hpp"
#include "doc/shape_content.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// A session for one command: run() always calls "view.newGuideLayout", and tests that need another
// command call the engine directly.
struct LayoutSession {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  // The default 900 x 600 divides evenly into three columns of 300, which keeps the expected
  // positions exact. No resolution is set because the layout sizes used here are plain pixels.
  explicit LayoutSession(std::uint32_t width = 900, std::uint32_t height = 600) {
    engine::add_document(engine, engine_test::small_document(width, height));
  }
  engine::DocumentEntry &entry() { return *engine::active_entry(engine); }
  const doc::Guides &guides() { return entry().state->guides; }
  engine::EngineResult<json> run(json params) {
    return engine::execute_and_wait(engine, "view.newGuideLayout", std::move(params));
  }
};

// Each row opens a new document, so the lists hold only the lines of that layout and can be
// compared whole, order included.
TEST(GuideLayout, LinesOfEachLayout) {
  using Lines = std::vector<double>;
  struct Case {
    const char *what;
    std::uint32_t width;
    json params;
    Lines vertical, horizontal;
  };
  // A track's size is what remains after the gutters, divided by the count: (900 - 2 * 30) / 3 =
  // 280, so columns start at 0, 310 and 620. Centring halves the free space: (1000 - 2 * 100) / 2
  // = 400, and for rows (600 - 200) / 2 = 200. Four margins are read as top, left, bottom, right,
  // so the right line is at 900 - 40 = 860.
  const Case cases[] = {
      {"three columns share their edges", 900, {{"columns", 3}}, {0, 300, 600, 900}, {}},
      {"a gutter splits them",
       900,
       {{"columns", 3}, {"gutter", 30}},
       {0, 280, 310, 590, 620, 900},
       {}},
      {"fixed columns centred",
       1000,
       {{"columns", 2}, {"width", 100}, {"centerColumns", true}},
       {400, 500, 600},
       {}},
      {"fixed columns from the left", 1000, {{"columns", 2}, {"width", 100}}, {0, 100, 200}, {}},
      {"rows are centred too",
       900,
       {{"rows", 2}, {"height", 100}, {"centerColumns", true}},
       {},
       {200, 300, 400}},
      {"one margin for all sides", 900, {{"margin", 50}}, {50, 850}, {50, 550}},
      {"four margins", 900, {{"margin", {10, 20, 30, 40}}}, {20, 860}, {10, 570}},
      {"rowGutter defaults to the gutter",
       900,
       {{"rows", 2}, {"gutter", 100}},
       {},
       {0, 250, 350, 600}},
      {"a null width is automatic", 900, {{"columns", 2}, {"width", nullptr}}, {0, 450, 900}, {}},
  };
  for (const Case &c : cases) {
    LayoutSession s(c.width);
    // The answer counts the lines of the layout by orientation. Here that equals the guides added,
    // because the document had none.
    EXPECT_THAT(s.run(c.params), HasValue(json{{"horizontal", c.horizontal.size()},
                                               {"vertical", c.vertical.size()}}))
        << c.what;
    EXPECT_EQ(s.guides().vertical, c.vertical) << c.what;
    EXPECT_EQ(s.guides().horizontal, c.horizontal) << c.what;
    EXPECT_EQ(s.entry().history.current_name, "New Guide Layout") << c.what;
  }
}

// All rows use one session, which works only because a refused call leaves no trace; the last
// check confirms that no step was recorded.
TEST(GuideLayout, RefusesBadParametersWithTheirTexts) {
  LayoutSession s;
  // Counts must be JSON integers, so 2.0 is refused, and null is not accepted for `columns`
  // although it means automatic for `width`. Three columns of 400 need 1200 px, and two gutters of
  // 500 need 1000, both more than 900. A margin of 450 on both sides uses up the whole width.
  const std::pair<json, const char *> cases[] = {
      {json::object(), "give \"columns\", \"rows\" or a \"margin\""},
      {{{"columns", 1001}}, "columns must be 1000 or fewer (got 1001)"},
      {{{"columns", 2.0}}, "columns must be a whole number"},
      {{{"columns", nullptr}}, "columns must be a whole number"},
      {{{"rows", -1}}, "rows must be a whole number"},
      {{{"columns", 3}, {"width", 400}},
       "count, size and gutter must fit inside the target margins"},
      {{{"columns", 3}, {"gutter", 500}},
       "count, size and gutter must fit inside the target margins"},
      {{{"margin", 450}}, "margins must leave space inside the target"},
      {{{"gutter", -1}}, "gutter must be a finite non-negative number"},
      {{{"width", "1"}}, "width must be a finite non-negative number"},
      {{{"centerColumns", 1}}, "centerColumns must be a boolean"},
      {{{"margin", {1, 2, 3}}}, "margin must contain top, left, bottom and right"},
      {{{"margin", {1, 2, 3, nullptr}}}, "margins must be finite non-negative numbers"},
      {{{"columns", 1}, {"target", 3}}, "target must be a string"},
      {{{"columns", 1}, {"target", "artboards"}}, "target must be document or selectedArtboards"},
      {{{"columns", 1}, {"target", "selectedArtboards"}},
       "select an artboard or a layer inside one"},
  };
  // The table holds only the varying part of the message; the prefix naming the command is the
  // same in all rows.
  for (const auto &[params, text] : cases)
    EXPECT_THAT(s.run(params),
                HasErrorText(fmt::format("invalid parameters for `view.newGuideLayout`: {}", text)))
        << params;
  EXPECT_TRUE(s.entry().history.undo.empty());
}

TEST(GuideLayout, RunningTwiceAddsNothingButRecordsAStep) {
  LayoutSession s;
  ASSERT_THAT(s.run({{"columns", 3}}), HasValue());
  // The answer still says 4 although no guide is added: it counts the lines of the layout, not the
  // change to the document.
  EXPECT_THAT(s.run({{"columns", 3}}), HasValue(json{{"horizontal", 0}, {"vertical", 4}}));
  EXPECT_EQ(s.guides().vertical, (std::vector<double>{0, 300, 600, 900}));
  EXPECT_EQ(s.entry().history.undo.size(), 2u);
  // Two undos are needed, since the second run made a step of its own even with the guides
  // unchanged.
  ASSERT_THAT(engine::execute_and_wait(s.engine, "edit.undo", json::object()), HasValue());
  ASSERT_THAT(engine::execute_and_wait(s.engine, "edit.undo", json::object()), HasValue());
  EXPECT_EQ(s.guides(), doc::Guides{});
}

// Has two parts: clearing for the whole canvas, then clearing limited to the area of a selected
// artboard.
TEST(GuideLayout, ClearingTakesTheCanvasOrOnlyTheSelectedArtboardsBands) {
  LayoutSession canvas;
  ASSERT_THAT(engine::execute_and_wait(canvas.engine, "view.newGuide",
                                       {{"position", 5}, {"color", "green"}}),
              HasValue());
  ASSERT_THAT(canvas.run({{"columns", 1}, {"clearExisting", true}}), HasValue());
  // The members are horizontal, vertical and colours. The green guide at 5 is gone together with
  // its colour record.
  EXPECT_EQ(canvas.guides(), (doc::Guides{{}, {0, 900}, {}}));

  LayoutSession s(900, 600);
  {
    // Document states are const and shared, so the test edits a copy and swaps the pointer. This
    // goes around the history and records no step.
    doc::Document document = *s.entry().state;
    doc::GroupContent group;
    // The rectangle holds left, top, right and bottom: two columns give lines at 100, 200 and 300,
    // so 300 is the right edge and not a width.
    group.artboard = doc::Artboard{{100, 100, 300, 200}, doc::ArtboardWhite{}, std::nullopt};
    document.layers.push_back(doc::new_layer("Artboard 1", std::move(group)));
    // One guide of each orientation lies within the artboard and one outside. The vertical guide
    // at 100 sits exactly on the left edge, which counts as inside.
    document.guides.vertical = {100, 50};
    document.guides.horizontal = {150, 400};
    document.guides.colors = {{true, 50, {1, 2, 3}}, {false, 150, {4, 5, 6}}};
    s.entry().state = std::make_shared<const doc::Document>(std::move(document));
    // The target "selectedArtboards" depends on the layer selection, so the new artboard is made
    // both the active and the selected layer.
    s.entry().active_layer = s.entry().state->layers.back().id;
    s.entry().selected_layers = {*s.entry().active_layer};
  }
  ASSERT_THAT(s.run({{"columns", 2}, {"target", "selectedArtboards"}, {"clearExisting", true}}),
              HasValue(json{{"horizontal", 0}, {"vertical", 3}}));
  // The order shows that 100 was cleared and added again: had it been kept, it would still stand
  // before 50.
  EXPECT_EQ(s.guides().vertical, (std::vector<double>{50, 100, 200, 300}));
  EXPECT_EQ(s.guides().horizontal, std::vector<double>{400});
  // The record for the horizontal guide at 150 went with its guide; the one for 50, outside the
  // artboard, stays.
  EXPECT_EQ(s.guides().colors, (std::vector<doc::GuideColor>{{true, 50, {1, 2, 3}}}));
}

// The refusals come first, while the undo list is still empty, and the one successful call comes
// last.
TEST(GuidesFromShape, GuidesAlongThePathBoundsAndTheirRefusals) {
  LayoutSession s;
  std::uint64_t shape_id = 0, empty_id = 0;
  const std::uint64_t pixel_id = s.entry().state->layers[0].id;
  {
    doc::Document document = *s.entry().state;
    doc::ShapeContent shape;
    // A knot's three points coincide, so the segment between two knots is straight and the bounds
    // are just those of the two points.
    const auto knot = [](double x, double y) { return doc::Knot{{x, y}, {x, y}, {x, y}}; };
    shape.path.subpaths.push_back({false, {knot(10, 20), knot(110, 220)}});
    document.layers.push_back(doc::new_layer("Empty", doc::ShapeContent{}));
    empty_id = document.layers.back().id;
    document.layers.push_back(doc::new_layer("Shape 1", std::move(shape)));
    shape_id = document.layers.back().id;
    // Placed 0.005 px from the horizontal middle of the shape, (10 + 110) / 2 = 60, to test that a
    // near-duplicate is not added.
    document.guides.vertical = {60.005};
    s.entry().state = std::make_shared<const doc::Document>(std::move(document));
  }
  const auto run = [&](const json &params) {
    return engine::execute_and_wait(s.engine, "view.newGuidesFromShape", params);
  };
  EXPECT_THAT(run(json::object()),
              HasErrorText("command `view.newGuidesFromShape` is not available right now: the "
                           "active layer is not a shape layer"));
  s.entry().active_layer = shape_id;
  s.entry().selected_layers = {shape_id};
  // The command road checks availability with the named layer in place of the active one.
  EXPECT_THAT(run({{"layer", pixel_id}}),
              HasErrorText("command `view.newGuidesFromShape` is not available right now: the "
                           "active layer is not a shape layer"));
  // This layer is a shape layer, so it passes the availability check and fails only later, when
  // its path is read.
  EXPECT_THAT(run({{"layer", empty_id}}), HasErrorText("the shape has no path"));
  // The message lists the layers from the top of the stack down, the reverse of their order in
  // `layers`.
  EXPECT_THAT(run({{"layer", 999999}}),
              HasErrorText(fmt::format("no such layer 999999; the document's layers are {} "
                                       "\"Shape 1\", {} \"Empty\", {} \"Layer 1\" (a `layer` "
                                       "param takes an id or a name)",
                                       shape_id, empty_id, pixel_id)));
  EXPECT_TRUE(s.entry().history.undo.empty());
  EXPECT_THAT(run(json::object()), HasValue(json{{"bounds", {10, 20, 110, 220}}}));
  // Left and right are added after the existing guide, but the middle line at 60 is left out
  // because 60.005 is close enough. Vertically nothing is near, so 20, 120 and 220 all appear.
  EXPECT_EQ(s.guides().vertical, (std::vector<double>{60.005, 10, 110}));
  EXPECT_EQ(s.guides().horizontal, (std::vector<double>{20, 120, 220}));
  EXPECT_EQ(s.entry().history.current_name, "New Guides From Shape");
}

} // namespace
