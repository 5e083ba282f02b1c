// Moving layers by id: "layer.translate" (pixels, points, masks, links, locks, the changed
// region), "layer.align.*" and "layer.distribute.*" on tables of layer bounds, with undo
// restoring the exact earlier state and the error and availability texts.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"
#include "engine/undo.hpp"
#include "layer_cmds/align_targets.hpp"
#include "layer_cmds/layer_nav_commands.hpp"
#include "layer_cmds/move_contents_commands.hpp"

#include "raster/surface_bounds.hpp"
#include "vector/shape_render.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Moves layers through the translate, align and distribute commands and compares their painted
// bounds with tables of expected rectangles. MoveSession builds a document with one painted layer
// per rectangle, and most tests then select layers, run a command and read the bounds back. Undo
// and refusal checks compare the state pointer taken before the command, so they prove that the
// very same document is in place. Test set-up edits that document directly and must therefore come
// before the pointer is taken. Later tests cover the panel order, canvas growth around artboards,
// and the previews, which work on a copy.
constexpr float red_pixel[] = {1, 0, 0, 1};
// A single channel, for the masks, selections and alpha channels; the colour above has four.
constexpr float one_sample[] = {1};

// Pixel layers named A, B, C ... bottom first, each painted over its rectangle; a 100 x 100
// canvas.
struct MoveSession {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  std::vector<std::uint64_t> ids;
  explicit MoveSession(const std::vector<geom::IntRect> &rects, float dpi = 72,
                       std::uint32_t width = 100, std::uint32_t height = 100) {
    doc::Document document = engine_test::small_document(width, height, 0);
    document.resolution_dpi = dpi;
    char name = 'A';
    for (const geom::IntRect &rect : rects) {
      doc::Layer layer = engine_test::pixel_layer(std::string(1, name++));
      // An empty rectangle leaves the layer unpainted, which is how the tests get a layer without
      // content.
      if (!rect.empty())
        raster::fill_rect(engine_test::surface_of(layer), rect, red_pixel);
      // The id is read before the layer is moved into the document.
      ids.push_back(layer.id);
      document.layers.push_back(std::move(layer));
    }
    engine::add_document(engine, std::move(document));
  }
  engine::DocumentEntry &entry() { return *engine::active_entry(engine); }
  // Casts away const to change the current document in place, without a history step. A state
  // pointer taken earlier sees the change too, so set-up edits belong before it is taken.
  doc::Document &edit() { return const_cast<doc::Document &>(*entry().state); }
  // Looks the layer up again on each call, so the result belongs to the current state even after a
  // command or an undo has replaced it.
  doc::Layer &layer(std::size_t i) { return *doc::layer_by_index_path(edit(), ids[i]); }
  geom::IntRect bounds(std::size_t i) {
    return raster::content_bounds(engine_test::surface_of(layer(i)));
  }
  // The last pick becomes the active layer. The list must not be empty, because back() on an empty
  // vector is undefined.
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

// Compares rectangles as text, so that a failure prints the coordinates.
std::string rect_text(const geom::IntRect &r) {
  return fmt::format("{},{},{},{}", r.x0, r.y0, r.x1, r.y1);
}

TEST(TranslateLayer, PixelAndPointOffsets) {
  struct Case {
    json params;
    float dpi;
    geom::IntRect after;
  };
  // Halves round away from zero: 10 + 2.5 gives 13 and 10 - 2.5 gives 7. Points scale by dpi / 72,
  // so 10 pt at 144 dpi is 20 pixels, and 1 pt at 300 dpi is 4.17, rounded to 4. In pixels a `dx`
  // that is a string counts as 0, and units that are no string are accepted as if they were left
  // out.
  const Case cases[] = {
      {{{"dx", 5}, {"dy", -2}}, 72, {15, 8, 20, 13}},
      {{{"dx", 2.5}}, 72, {13, 10, 18, 15}},
      {{{"dx", -2.5}}, 72, {7, 10, 12, 15}},
      {{{"dx", "5"}, {"dy", 1}}, 72, {10, 11, 15, 16}},
      {{{"dx", 10}, {"units", "pt"}}, 144, {30, 10, 35, 15}},
      {{{"dx", 1}, {"units", "pt"}}, 300, {14, 10, 19, 15}},
      {{{"dx", 0.7}, {"units", "pt"}}, 72, {11, 10, 16, 15}},
      {{{"dx", 0.5}, {"units", "pt"}}, 72, {11, 10, 16, 15}},
      {{{"dx", -0.5}, {"units", "pt"}}, 72, {9, 10, 14, 15}},
      {{{"dx", 1}, {"units", 7}}, 72, {11, 10, 16, 15}},
  };
  for (const Case &c : cases) {
    MoveSession s({{10, 10, 15, 15}}, c.dpi);
    ASSERT_THAT(s.run("layer.translate", c.params), HasValue(json(nullptr))) << c.params;
    EXPECT_EQ(rect_text(s.bounds(0)), rect_text(c.after)) << c.params;
    EXPECT_EQ(s.entry().history.current_name, "Move") << c.params;
  }
}

TEST(TranslateLayer, RefusalsAndTheZeroMove) {
  struct Case {
    json params;
    const char *error;
  };
  // The same string "5" that pixels ignore is an error in points. 3000000000 is refused because a
  // signed 32-bit coordinate ends at 2147483647.
  const Case cases[] = {
      {{{"dx", 1}, {"units", "mm"}},
       "invalid parameters for `layer.translate`: unknown units `mm` (px|pt)"},
      {{{"dx", 3000000000LL}},
       "invalid parameters for `layer.translate`: `dx` = 3000000000 is outside the 32-bit "
       "coordinate range"},
      {{{"dy", -3e9}},
       "invalid parameters for `layer.translate`: `dy` = -3000000000 is outside the 32-bit "
       "coordinate range"},
      {{{"dx", "5"}, {"units", "pt"}},
       "invalid parameters for `layer.translate`: `dx` must be a number"},
      {{{"dx", 3e9}, {"units", "pt"}},
       "invalid parameters for `layer.translate`: `dx` = 3000000000 pt is outside the 32-bit "
       "coordinate range"},
  };
  for (const Case &c : cases) {
    MoveSession s({{10, 10, 15, 15}});
    // Holds a pointer to the document, so equality afterwards means the same object and not just
    // an equal copy.
    const auto before = s.entry().state;
    EXPECT_THAT(s.run("layer.translate", c.params), HasErrorText(c.error)) << c.params;
    EXPECT_EQ(s.entry().state, before) << c.params;
  }
  MoveSession missing({{10, 10, 15, 15}});
  const auto unknown = missing.run("layer.translate", {{"dx", 1}, {"layer", 999999}});
  ASSERT_FALSE(unknown.has_value());
  // Checks just the start of the text, so the test doesn't depend on what follows the id.
  EXPECT_TRUE(unknown.error().display().starts_with("no such layer 999999"))
      << unknown.error().display();
  MoveSession s({{10, 10, 15, 15}});
  // Counts the undo steps, because a zero move succeeds just as a real one does and its reply
  // can't tell them apart.
  const std::size_t steps = s.entry().history.undo.size();
  ASSERT_THAT(s.run("layer.translate", {{"dx", 0}, {"dy", 0}}), HasValue(json(nullptr)));
  EXPECT_EQ(s.entry().history.undo.size(), steps) << "a zero move is no step";
  // The largest 32-bit offset passes the range check even though 15 + 2147483647 no longer fits in
  // 32 bits. The test asks just for success and not for the resulting bounds.
  ASSERT_THAT(s.run("layer.translate", {{"dx", 2147483647}}), HasValue());
}

TEST(TranslateLayer, LinksGroupsLocksAndMasks) {
  // Linked layers follow; undo restores the very same state.
  MoveSession s({{0, 0, 4, 4}, {10, 0, 14, 4}, {20, 0, 24, 4}});
  s.layer(0).link_group = 1;
  s.layer(2).link_group = 1;
  // Layer 0 alone is selected. Layer 2 moves because it shares the link group, and layer 1 stays
  // because it does not.
  s.select({0});
  // Taken after the link groups are set, since undo returns to this state.
  const auto before = s.entry().state;
  ASSERT_THAT(s.run("layer.translate", {{"dx", 3}}), HasValue());
  EXPECT_EQ(rect_text(s.bounds(0)), "3,0,7,4");
  EXPECT_EQ(rect_text(s.bounds(1)), "10,0,14,4");
  EXPECT_EQ(rect_text(s.bounds(2)), "23,0,27,4");
  ASSERT_TRUE(engine::undo(s.engine));
  EXPECT_EQ(s.entry().state, before);

  // A position lock on any one layer stops all of them; a group's lock holds its children.
  MoveSession locked({{0, 0, 4, 4}, {10, 0, 14, 4}});
  // Layer A is unlocked, yet it must not move either: the locks of all targets are checked before
  // the first one moves.
  locked.layer(1).locks.position = true;
  locked.select({0, 1});
  const auto unmoved = locked.entry().state;
  EXPECT_THAT(locked.run("layer.translate", {{"dx", 1}}),
              HasErrorText("layer \"B\" is position-locked"));
  EXPECT_EQ(locked.entry().state, unmoved);
  MoveSession grouped(std::vector<geom::IntRect>{});
  doc::GroupContent group;
  group.children.push_back(engine_test::pixel_layer("inner"));
  doc::Layer g = doc::new_layer("G", std::move(group));
  // The lock is on the group alone, but the error names the child that was asked to move.
  g.locks.position = true;
  // Read before the group is moved into the document, after which `g` no longer holds its
  // children.
  const std::uint64_t inner = std::get<doc::GroupContent>(g.content).children[0].id;
  grouped.edit().layers.push_back(std::move(g));
  engine::set_selected_layers(grouped.engine, {inner}, inner);
  EXPECT_THAT(grouped.run("layer.translate", {{"dx", 1}, {"layer", inner}}),
              HasErrorText("layer \"inner\" is position-locked"));

  // Masks: unlinked with the mask target moves the mask alone; unlinked by default stays put.
  for (const bool mask_target : {true, false}) {
    MoveSession m({{10, 10, 15, 15}});
    doc::Mask mask = doc::new_mask();
    raster::fill_rect(mask.surface, {10, 10, 15, 15}, one_sample);
    // With the link off, pixels and mask move apart, so each pass of the loop shows which of the
    // two the command chose.
    mask.linked = false;
    m.layer(0).mask = mask;
    json params{{"dx", 4}};
    if (mask_target)
      params["target"] = "mask";
    ASSERT_THAT(m.run("layer.translate", params), HasValue());
    const geom::IntRect pixels = m.bounds(0);
    // Both start at 10,10,15,15, so the one that moved by 4 reads 14,10,19,15 and the other is
    // unchanged.
    const geom::IntRect masked = raster::content_bounds(m.layer(0).mask->surface);
    EXPECT_EQ(rect_text(pixels), mask_target ? "10,10,15,15" : "14,10,19,15");
    EXPECT_EQ(rect_text(masked), mask_target ? "14,10,19,15" : "10,10,15,15");
  }
}

// Painted bounds are tile-wide: the layer's tile before and after, not the untouched layer's.
TEST(TranslateLayer, ChangedRegionCoversOldAndNewArea) {
  // The first layer moves from x 10 to 310, from the tile 0..256 into the tile 256..512. Together
  // they give 0,0,512,256. The second layer lies outside that area and would widen it if it were
  // counted.
  MoveSession s({{10, 10, 15, 15}, {600, 300, 610, 310}}, 72, 1024, 512);
  s.select({0});
  ASSERT_THAT(s.run("layer.translate", {{"dx", 300}}), HasValue());
  // Must hold before the rectangle is read, as the rectangle means something just when the region
  // is known.
  ASSERT_TRUE(s.entry().changed_region.known);
  EXPECT_EQ(rect_text(s.entry().changed_region.rect), "0,0,512,256");
}

// One row for an align or distribute command. `after` goes by layer index, and `moved` is the
// count the command replies with.
struct AlignCase {
  const char *command;
  json params;
  std::vector<geom::IntRect> rects;
  std::vector<std::size_t> selected;
  std::vector<geom::IntRect> after;
  int moved;
};

void run_align_case(const AlignCase &c) {
  MoveSession s(c.rects);
  s.select(c.selected);
  ASSERT_THAT(s.run(c.command, c.params), HasValue(json{{"moved", c.moved}})) << c.command;
  // Runs over the expected rectangles, so `after` must not have more entries than `rects`.
  for (std::size_t i = 0; i < c.after.size(); ++i)
    EXPECT_EQ(rect_text(s.bounds(i)), rect_text(c.after[i])) << c.command << " layer " << i;
  // The history name depends on the command family, not on the edge.
  EXPECT_EQ(s.entry().history.current_name,
            std::string_view(c.command).starts_with("layer.align.") ? "Align" : "Distribute");
}

TEST(AlignLayers, EdgesAgainstTheTargetRectangle) {
  // A single layer aligns to the canvas: a right edge at 100 puts a layer 10 wide at 90. Several
  // layers align to the rectangle around them all, so the left edge is 10 in the third row. A `to`
  // that is no string counts as not given: the vertical centre of 0..20 is 10, and a layer 10 high
  // moves to 5..15.
  const AlignCase cases[] = {
      {"layer.align.rightEdges", {}, {{10, 10, 20, 20}}, {0}, {{90, 10, 100, 20}}, 1},
      {"layer.align.bottomEdges", {}, {{10, 10, 20, 20}}, {0}, {{10, 90, 20, 100}}, 1},
      {"layer.align.leftEdges",
       {},
       {{10, 0, 20, 5}, {30, 10, 40, 15}},
       {0, 1},
       {{10, 0, 20, 5}, {10, 10, 20, 15}},
       1},
      {"layer.align.topEdges",
       {{"to", "canvas"}},
       {{10, 5, 20, 8}, {30, 10, 40, 15}},
       {0, 1},
       {{10, 0, 20, 3}, {30, 0, 40, 5}},
       2},
      {"layer.align.verticalCenters",
       {{"to", 5}},
       {{0, 0, 10, 10}, {20, 0, 30, 20}},
       {0, 1},
       {{0, 5, 10, 15}, {20, 0, 30, 20}},
       1},
      // Centres half a pixel apart stay up or left: floor(0.5) = 0, floor(-0.5) = -1.
      {"layer.align.horizontalCenters",
       {},
       {{0, 0, 10, 5}, {0, 10, 11, 15}},
       {0, 1},
       {{0, 0, 10, 5}, {0, 10, 11, 15}},
       0},
      {"layer.align.horizontalCenters",
       {},
       {{0, 0, 10, 5}, {0, 10, 9, 15}},
       {0, 1},
       {{0, 0, 10, 5}, {0, 10, 9, 15}},
       0},
  };
  for (const AlignCase &c : cases)
    run_align_case(c);
}

TEST(AlignLayers, SelectionTargetsAndRefusals) {
  MoveSession s({{10, 10, 20, 20}});
  doc::Selection selection{raster::new_surface(engine_test::rgba8_grey())};
  raster::fill_rect(selection.surface, {40, 40, 60, 60}, one_sample);
  s.edit().selection = selection;
  // With no `to` given, an existing selection is the target and not the canvas, so the layer goes
  // to x 40 and not to 0.
  ASSERT_THAT(s.run("layer.align.leftEdges"), HasValue(json{{"moved", 1}}));
  EXPECT_EQ(rect_text(s.bounds(0)), "40,10,50,20");

  MoveSession empty_sel({{10, 10, 20, 20}});
  // A selection that covers nothing is still a selection. The canvas does not step in for it, as
  // that would have moved the layer to the right edge.
  empty_sel.edit().selection = doc::Selection{raster::new_surface(engine_test::rgba8_grey())};
  ASSERT_THAT(empty_sel.run("layer.align.rightEdges"), HasValue(json{{"moved", 0}}));
  EXPECT_EQ(empty_sel.entry().history.current_name, "Align") << "a step even when nothing moved";

  struct Case {
    const char *command;
    json params;
    const char *error;
  };
  // The values of `to` are matched with their case, so "Canvas" is refused while "canvas" works.
  // Naming the selection outright needs one to exist; there is no fallback.
  const Case cases[] = {
      {"layer.align.leftEdges", {{"to", "selection"}}, "there is no selection to align to"},
      {"layer.align.leftEdges",
       {{"to", "Canvas"}},
       "invalid parameters for `layer.align.leftEdges`: `to` must be "
       "auto|layers|selection|canvas, not `Canvas`"},
  };
  for (const Case &c : cases) {
    MoveSession t({{10, 10, 20, 20}});
    EXPECT_THAT(t.run(c.command, c.params), HasErrorText(c.error)) << c.params;
  }
  MoveSession blank({geom::IntRect{}});
  EXPECT_THAT(blank.run("layer.align.topEdges"),
              HasErrorText("the selected layers have no content to align"));
  // With no layer to select, the command is refused as unavailable. The blank layer above gets
  // past that check and fails for lack of content.
  MoveSession none(std::vector<geom::IntRect>{});
  EXPECT_THAT(none.run("layer.align.topEdges"),
              HasErrorText("command `layer.align.topEdges` is not available right now: no layer "
                           "selected"));
  // The Background defines the edge (offset 0) and so may stay; when it must move it refuses.
  MoveSession background({{0, 0, 100, 100}, {10, 10, 20, 20}});
  // The two layers together span 0..100, so the top edge is 0. The locked layer is already there,
  // and a lock matters just for a layer that has to move.
  background.layer(0).locks.transparency = background.layer(0).locks.position = true;
  background.select({0, 1});
  ASSERT_THAT(background.run("layer.align.topEdges"), HasValue(json{{"moved", 1}}));
  EXPECT_THAT(background.run("layer.align.topEdges", {{"to", "selection"}}),
              HasErrorText("there is no selection to align to"));
}

TEST(DistributeLayers, EdgeAndGapKinds) {
  // The outer layers stay and the middle one takes the even position. For left edges 0 and 50 that
  // is 25. For 0 and 21 it is 10.5, and the offset rounds away from zero: from 10 it is +0.5,
  // giving 11, and from 11 it is -0.5, giving 10. The horizontal and vertical kinds even out the
  // gaps instead: 50 - (10 + 8 + 10) leaves 22, so each gap is 11 and the middle layer starts at
  // 21.
  const AlignCase cases[] = {
      {"layer.distribute.leftEdges",
       {},
       {{0, 0, 5, 5}, {10, 0, 15, 5}, {50, 0, 55, 5}},
       {0, 1, 2},
       {{0, 0, 5, 5}, {25, 0, 30, 5}, {50, 0, 55, 5}},
       1},
      {"layer.distribute.leftEdges",
       {},
       {{0, 0, 5, 5}, {10, 0, 15, 5}, {21, 0, 26, 5}},
       {0, 1, 2},
       {{0, 0, 5, 5}, {11, 0, 16, 5}, {21, 0, 26, 5}},
       1},
      {"layer.distribute.leftEdges",
       {},
       {{0, 0, 5, 5}, {11, 0, 16, 5}, {21, 0, 26, 5}},
       {0, 1, 2},
       {{0, 0, 5, 5}, {10, 0, 15, 5}, {21, 0, 26, 5}},
       1},
      {"layer.distribute.horizontally",
       {},
       {{0, 0, 10, 5}, {12, 0, 20, 5}, {40, 0, 50, 5}},
       {0, 1, 2},
       {{0, 0, 10, 5}, {21, 0, 29, 5}, {40, 0, 50, 5}},
       1},
      {"layer.distribute.horizontally",
       {},
       {{0, 0, 10, 5}, {12, 0, 20, 5}, {41, 0, 50, 5}},
       {0, 1, 2},
       {{0, 0, 10, 5}, {22, 0, 30, 5}, {41, 0, 50, 5}},
       1},
      {"layer.distribute.vertically",
       {},
       {{0, 0, 5, 10}, {0, 12, 5, 20}, {0, 40, 5, 50}},
       {0, 1, 2},
       {{0, 0, 5, 10}, {0, 21, 5, 29}, {0, 40, 5, 50}},
       1},
  };
  for (const AlignCase &c : cases)
    run_align_case(c);
}

TEST(DistributeLayers, LinksCountAndRefusals) {
  MoveSession s({{0, 0, 5, 5}, {10, 0, 15, 5}, {50, 0, 55, 5}, {70, 70, 80, 80}});
  s.layer(1).link_group = 4;
  s.layer(3).link_group = 4;
  // Layer 3 is left out of the selection, so it has no part in the spacing and moves just through
  // its link.
  s.select({0, 1, 2});
  const auto before = s.entry().state;
  // Layer 1 goes from 10 to 25, and its partner takes the same 15 pixels, from 70 to 85. The reply
  // counts both.
  ASSERT_THAT(s.run("layer.distribute.leftEdges"), HasValue(json{{"moved", 2}}));
  EXPECT_EQ(rect_text(s.bounds(3)), "85,70,95,80") << "the linked partner follows";
  ASSERT_TRUE(engine::undo(s.engine));
  EXPECT_EQ(s.entry().state, before);

  // Three layers are selected but one is blank. The command is available and then fails, because
  // it counts the layers with content.
  MoveSession blank({{0, 0, 5, 5}, geom::IntRect{}, {50, 0, 55, 5}});
  blank.select({0, 1, 2});
  EXPECT_THAT(blank.run("layer.distribute.topEdges"),
              HasErrorText("distributing needs three or more layers with content"));
  // Two selected layers are too few for the command to be offered at all, hence the different
  // text.
  MoveSession two({{0, 0, 5, 5}, {50, 0, 55, 5}});
  two.select({0, 1});
  EXPECT_THAT(two.run("layer.distribute.vertically"),
              HasErrorText("command `layer.distribute.vertically` is not available right now: "
                           "select three or more layers to distribute"));
}

// Root A, G, B (bottom to top) with G holding C, D.
TEST(LayerOrderWalk, PanelOrderAndEdgeNames) {
  doc::GroupContent group;
  group.children.push_back(engine_test::pixel_layer("C"));
  group.children.push_back(engine_test::pixel_layer("D"));
  std::vector<doc::Layer> layers;
  layers.push_back(engine_test::pixel_layer("A"));
  layers.push_back(doc::new_layer("G", std::move(group)));
  layers.push_back(engine_test::pixel_layer("B"));
  // Joins the layer names, so that an order reads as one short string.
  const auto names = [&](const std::vector<std::uint64_t> &ids) {
    std::string out;
    for (const std::uint64_t id : ids)
      out += doc::find_layer_by_id(layers, id)->name;
    return out;
  };
  // A reference into the layer list, so that changing `expanded` below affects the next walk. The
  // list must not grow while it is in use.
  auto &g = std::get<doc::GroupContent>(layers[1].content);
  g.expanded = true;
  // The list runs from the top down, the reverse of how layers are stored, and a group comes
  // before its children.
  EXPECT_EQ(names(engine::panel_order_ids(layers, false)), "BGDCA");
  g.expanded = false;
  EXPECT_EQ(names(engine::panel_order_ids(layers, false)), "BGA");
  // Passing true walks into collapsed groups as well.
  EXPECT_EQ(names(engine::panel_order_ids(layers, true)), "BGDCA");
  EXPECT_TRUE(engine::panel_order_ids({}, true).empty());
  EXPECT_EQ(engine::parse_align_edge("horizontalCenters"), engine::AlignEdge::HorizontalCenters);
  // Names must match whole and in their exact case; anything else gives no value.
  EXPECT_EQ(engine::parse_align_edge("HorizontalCenters"), std::nullopt);
  EXPECT_EQ(engine::parse_align_edge("horizontal"), std::nullopt);
}

TEST(TranslateLayer, PreviewMovesACopyOnly) {
  MoveSession s({{10, 10, 15, 15}, {30, 30, 35, 35}});
  s.layer(1).locks.position = true;
  const auto before = s.entry().state;
  // Layer B is locked but not among the ids, so its lock doesn't matter here. The call further
  // down names both and is refused.
  const auto moved = engine::preview_layer_move(*before, {s.ids[0]}, 4, 1, false);
  ASSERT_TRUE(moved.has_value());
  const auto *layer = doc::find_layer_by_id(moved->layers, s.ids[0]);
  EXPECT_EQ(rect_text(raster::content_bounds(engine_test::surface_of(*layer))), "14,11,19,16");
  EXPECT_EQ(rect_text(s.bounds(0)), "10,10,15,15") << "the document is untouched";
  EXPECT_EQ(s.entry().state, before);
  const auto locked = engine::preview_layer_move(*before, {s.ids[0], s.ids[1]}, 4, 1, false);
  ASSERT_FALSE(locked.has_value());
  EXPECT_EQ(locked.error().display(), "layer \"B\" is position-locked");
  // An id that is not in the document is an error too, not a layer quietly passed over.
  EXPECT_FALSE(engine::preview_layer_move(*before, {424242}, 1, 0, false).has_value());
}

TEST(TranslateLayer, MovingAnArtboardGrowsTheCanvasAroundIt) {
  struct Case {
    const char *what;
    std::int32_t dx, dy;
    doc::DocumentSize size;
    geom::IntRect board, child, outside; // after the move
  };
  // In the first row the board 10..60 moves to x -20 and y -10, so the canvas grows by 20 and 10
  // to 120 × 110 and all content shifts by the same amount. The board lands at 0,0 and the outside
  // layer goes from 5,5 to 25,15. Growth to the right or down needs no shift: the board ends at x
  // 120, the canvas widens to 120, and the outside layer stays.
  const Case cases[] = {
      {"left and up: everything shifts",
       -30,
       -20,
       {120, 110},
       {0, 0, 50, 50},
       {10, 10, 20, 20},
       {25, 15, 28, 18}},
      {"right: the canvas widens only",
       60,
       0,
       {120, 100},
       {70, 10, 120, 60},
       {80, 20, 90, 30},
       {5, 5, 8, 8}},
      {"inside: nothing grows", 5, 5, {100, 100}, {15, 15, 65, 65}, {25, 25, 35, 35}, {5, 5, 8, 8}},
  };
  for (const Case &c : cases) {
    MoveSession s({{5, 5, 8, 8}, {20, 20, 30, 30}});
    doc::Document &document = s.edit();
    // Takes the second layer out of the root to become the board's child, so layer 0 is the one
    // left outside the board.
    doc::Layer child = std::move(document.layers[1]);
    document.layers.pop_back();
    doc::Layer board = doc::new_layer("Artboard 1", doc::GroupContent{});
    auto &group = std::get<doc::GroupContent>(board.content);
    group.artboard = doc::Artboard{{10, 10, 60, 60}, {}, {}};
    group.children.push_back(std::move(child));
    // Read before the board is moved into the document.
    const std::uint64_t board_id = board.id;
    document.layers.push_back(std::move(board));
    doc::Channel alpha;
    alpha.name = "Alpha 1";
    alpha.surface = raster::new_surface(engine_test::rgba8_grey());
    // Painted over the same rectangle as the outside layer, so one expected rectangle serves for
    // both.
    raster::fill_rect(alpha.surface, {5, 5, 8, 8}, one_sample);
    document.channels.push_back(std::move(alpha));
    document.guides.vertical.push_back(40);
    const auto before = s.entry().state;
    ASSERT_THAT(s.run("layer.translate", {{"layer", board_id}, {"dx", c.dx}, {"dy", c.dy}}),
                HasValue())
        << c.what;
    const doc::Document &after = *s.entry().state;
    EXPECT_EQ(after.size, c.size) << c.what;
    const auto *moved = doc::find_layer_by_id(after.layers, board_id);
    const auto &moved_group = std::get<doc::GroupContent>(moved->content);
    EXPECT_EQ(rect_text(moved_group.artboard->rect), rect_text(c.board)) << c.what;
    EXPECT_EQ(rect_text(raster::content_bounds(engine_test::surface_of(moved_group.children[0]))),
              rect_text(c.child))
        << c.what;
    EXPECT_EQ(rect_text(raster::content_bounds(engine_test::surface_of(after.layers[0]))),
              rect_text(c.outside))
        << c.what;
    EXPECT_EQ(rect_text(raster::content_bounds(after.channels[0].surface)), rect_text(c.outside))
        << c.what;
    // The guide shifts by as much as the outside layer: 25 - 5 = 20 puts it at 60 in the first
    // row, and it stays at 40 in the others.
    EXPECT_EQ(after.guides.vertical[0], 40 + c.outside.x0 - 5) << c.what;
    // A single undo takes back the move and the growth together, with the channel and the guide.
    ASSERT_TRUE(engine::undo(s.engine));
    EXPECT_EQ(s.entry().state, before) << c.what;
  }
}

TEST(TranslateLayer, ThePreviewNeverGrowsTheCanvasAndMovesUnlinkedMasksAlone) {
  MoveSession s({{10, 10, 15, 15}});
  doc::Layer board = doc::new_layer("Artboard 1", doc::GroupContent{});
  std::get<doc::GroupContent>(board.content).artboard = doc::Artboard{{0, 0, 40, 40}, {}, {}};
  const std::uint64_t board_id = board.id;
  s.edit().layers.push_back(std::move(board));
  doc::Mask mask = doc::new_mask();
  raster::fill_rect(mask.surface, {20, 20, 30, 30}, one_sample);
  mask.linked = false;
  s.layer(0).mask = std::move(mask);
  const auto before = s.entry().state;
  // The last argument moves the mask alone where a layer has an unlinked one. A board has no such
  // mask and moves as a whole.
  const auto moved = engine::preview_layer_move(*before, {board_id, s.ids[0]}, -10, 3, true);
  ASSERT_TRUE(moved.has_value());
  // The board now starts at x -10. The command would have grown the canvas for that, but the
  // preview keeps the size and lets the board hang over the edge.
  EXPECT_EQ(moved->size, before->size);
  const auto *group = std::get_if<doc::GroupContent>(&moved->layers[1].content);
  EXPECT_EQ(rect_text(group->artboard->rect), "-10,3,30,43");
  const doc::Layer &layer = moved->layers[0];
  EXPECT_EQ(rect_text(raster::content_bounds(engine_test::surface_of(layer))), "10,10,15,15");
  EXPECT_EQ(rect_text(raster::content_bounds(layer.mask->surface)), "10,23,20,33");
  // preview_offset_layer changes the layer it is given, so it gets a copy. With the mask linked
  // again, pixels and mask both move by 2.
  doc::Layer copy = before->layers[0];
  copy.mask->linked = true;
  engine::preview_offset_layer(*before, copy, 2, 0);
  EXPECT_EQ(rect_text(raster::content_bounds(engine_test::surface_of(copy))), "12,10,17,15");
  EXPECT_EQ(rect_text(raster::content_bounds(copy.mask->surface)), "22,20,32,30");
}

// A filled shape layer over a rectangle, its coverage drawn over the 100 x 100 canvas.
doc::Layer preview_shape_layer(double x0, double y0, double x1, double y1) {
  doc::ShapeContent shape;
  doc::Subpath square;
  square.closed = true;
  // All three points of a knot sit on the corner, which makes the edges straight.
  for (const auto &[x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}})
    square.knots.push_back({{x, y}, {x, y}, {x, y}, false});
  shape.path.subpaths.push_back(square);
  shape.fill = doc::SolidFill{{color::ColorMode::Rgb, {1, 0, 0, 0}, 1}};
  // Coverage is drawn just inside the canvas, so a shape reaching past the edge has a cut cache
  // while its path stays whole.
  shape.cache = vector::rasterize_path_to_surface(shape, engine_test::rgba8, {0, 0, 100, 100});
  return doc::new_layer("Shape", std::move(shape));
}

TEST(TranslateLayer, ThePreviewDrawsAShapeAgainWhereItsCoverageWasCut) {
  struct Case {
    const char *what;
    geom::IntRect square;
    std::int32_t dx;
    const char *after;
  };
  // The second square spans 95..110, but its coverage stops at 100. Moving that coverage by -10
  // would give 85..90. The expected 85..100 can come just from drawing the path again at its new
  // place.
  const Case cases[] = {
      {"inside: the coverage moves", {10, 10, 20, 20}, 5, "15,10,25,20"},
      {"cut at the right edge: drawn again in full", {95, 10, 110, 20}, -10, "85,10,100,20"},
  };
  const doc::Document document = engine_test::small_document(100, 100, 0);
  for (const Case &c : cases) {
    doc::Layer layer = preview_shape_layer(c.square.x0, c.square.y0, c.square.x1, c.square.y1);
    engine::preview_offset_layer(document, layer, c.dx, 0);
    const auto &shape = std::get<doc::ShapeContent>(layer.content);
    EXPECT_EQ(rect_text(raster::content_bounds(*shape.cache)), c.after) << c.what;
    // The path must move with the coverage in both cases, or a later redraw would put the shape
    // back where it was.
    EXPECT_EQ(shape.path.subpaths[0].knots[0].anchor.x, c.square.x0 + c.dx) << c.what;
  }
}

} // namespace
