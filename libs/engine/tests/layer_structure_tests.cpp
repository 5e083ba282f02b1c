// New layers and groups, grouping, the Background conversions, deleting and duplicating, by id
// and JSON parameters: the tree afterwards, the active layer, the history step, the refusals,
// and undo and redo bringing back the very states.

#include "structure_session.hpp"

#include "engine/history.hpp"
#include "engine/layer_params.hpp"

#include "layer_cmds/content_options_commands.hpp"
#include "layer_cmds/defringe_fill.hpp"
#include "layer_cmds/fill_region.hpp"
#include "layer_cmds/lift_selection.hpp"

#include "support/expected_matchers.hpp"

#include "cms/builtin_profiles.hpp"
#include "cms/transform_apply.hpp"
#include "cms/transform_cache.hpp"
#include "engine/color_policy.hpp"
#include "raster/surface_bounds.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using structure_test::StructureSession;
using testing_support::HasErrorContaining;
using testing_support::HasErrorText;
using testing_support::HasValue;

// One edit told as text. In a tree the layers run from bottom to top, an underscore stands for a
// blank in the name, a trailing star marks a clipped layer, a leading minus a hidden one, and
// brackets hold a group's children. The active layer's name is written with real blanks, so
// "Layer_1" in the tree is "Layer 1" there.
struct TreeCase {
  const char *what;
  const char *tree;
  const char *active;
  std::vector<std::string> selected; // besides the active layer
  // The selection matters to commands that are given no layer. Deleting with C active and B
  // selected takes both out of "A B C D", whereas an explicit null `layer` on "A B C" deletes the
  // active C and spares B.
  const char *command;
  json params;
  // Where a new layer lands decides its star. Above A in "A B* C" it sits between a base and its
  // clipped layer, so it is clipped too: "A Layer_1* B* C". At the bottom of a list there is
  // nothing to clip to, and even an explicit clipToPrevious is dropped.
  const char *expected;        // the tree afterwards
  // After a delete the row below takes over: without B, "A B C" makes A active. With no row below,
  // the row above does. For an expanded group its own children are skipped, as they go with it, so
  // deleting G from "A G[C D] E" activates A.
  const char *expected_active; // the active layer afterwards
  // The wording follows the count: two deleted layers give "Delete Layers", and one gives "Delete
  // Layer".
  const char *step;            // the newest history step
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of TreeCase. Without
// it a failing case would be printed as raw bytes instead of by its description.
void PrintTo(const TreeCase &c, std::ostream *os) { *os << c.what; }

// Carries no state of its own; a session is built inside the test body. The plain tests further
// down reuse the suite name, but these cases run under the "Cases/" prefix.
class StructureTreeEdits : public testing::TestWithParam<TreeCase> {};

// Runs one edit and then goes back and forth over it. The states are captured on both sides, so
// undo and redo must return the states themselves and not rebuild similar ones.
TEST_P(StructureTreeEdits, GiveTheTreeActiveLayerAndStep) {
  const TreeCase &c = GetParam();
  StructureSession s(c.tree);
  s.select(c.active, c.selected);
  const engine::DocState before = s.entry().state;
  ASSERT_THAT(s.run(c.command, c.params), HasValue());
  EXPECT_EQ(s.tree(), c.expected);
  EXPECT_EQ(s.active_name(), c.expected_active);
  // The list runs from oldest to newest, so the step just made is at the back.
  EXPECT_EQ(engine::history_list(s.entry().history).back(), c.step);
  const engine::DocState after = s.entry().state;
  ASSERT_TRUE(engine::undo(s.engine));
  EXPECT_EQ(s.entry().state, before);
  // Undo restores the active layer as well as the document.
  EXPECT_EQ(s.active_name(), c.active);
  ASSERT_TRUE(engine::redo(s.engine));
  EXPECT_EQ(s.entry().state, after);
}

// Numbers are picked in two ways. Default names take the first free number counting nested layers
// too: "Layer_1 G[Layer_2]" gives Layer 3, and "Group_1 Group_3" gives Group 2. Copy names first
// drop a trailing "copy" and its number and then look for a free name: "Shadow copy 7" becomes
// "Shadow copy", while "Sky copy" beside "Sky copy 2" becomes "Sky copy 3". A "copy" in the middle
// of a name is left alone, so "A copy B" gives "A copy B copy".
INSTANTIATE_TEST_SUITE_P(
    Cases, StructureTreeEdits,
    testing::Values(TreeCase{"a new layer lands above the active one",
                             "A B",
                             "A",
                             {},
                             "layer.new.layer",
                             json::object(),
                             "A Layer_1 B",
                             "Layer 1",
                             "New Layer"},
                    TreeCase{"default names skip every taken number",
                             "Layer_1 G[Layer_2]",
                             "Layer 1",
                             {},
                             "layer.new.layer",
                             json::object(),
                             "Layer_1 Layer_3 G[Layer_2]",
                             "Layer 3",
                             "New Layer"},
                    TreeCase{"below the Background lands above it",
                             "Background A",
                             "Background",
                             {},
                             "layer.new.layer",
                             {{"position", "below"}},
                             "Background Layer_1 A",
                             "Layer 1",
                             "New Layer"},
                    TreeCase{"below an unlocked bottom layer",
                             "A B",
                             "A",
                             {},
                             "layer.new.layer",
                             {{"position", "below"}},
                             "Layer_1 A B",
                             "Layer 1",
                             "New Layer"},
                    TreeCase{"below a layer inside a group",
                             "A G[C D]",
                             "D",
                             {},
                             "layer.new.layer",
                             {{"position", "below"}, {"name", "N"}},
                             "A G[C N D]",
                             "N",
                             "New Layer"},
                    TreeCase{"inside a clipping group it joins it",
                             "A B* C",
                             "A",
                             {},
                             "layer.new.layer",
                             json::object(),
                             "A Layer_1* B* C",
                             "Layer 1",
                             "New Layer"},
                    TreeCase{"clipping at the bottom of a list is released",
                             "A B",
                             "A",
                             {},
                             "layer.new.layer",
                             {{"position", "below"}, {"clipToPrevious", true}},
                             "Layer_1 A B",
                             "Layer 1",
                             "New Layer"},
                    TreeCase{"clip to previous",
                             "A B",
                             "A",
                             {},
                             "layer.new.layer",
                             {{"clipToPrevious", true}},
                             "A Layer_1* B",
                             "Layer 1",
                             "New Layer"},
                    TreeCase{"an active group gets the new layer beside it",
                             "A G[C]",
                             "G",
                             {},
                             "layer.new.layer",
                             json::object(),
                             "A G[C] Layer_1",
                             "Layer 1",
                             "New Layer"},
                    TreeCase{"a group named by a number takes the default name",
                             "A G[C]",
                             "C",
                             {},
                             "layer.new.group",
                             {{"name", 5}},
                             "A G[C Group_1[]]",
                             "Group 1",
                             "New Group"},
                    TreeCase{"three far apart selected layers group where the top one was",
                             "L1 L2 L3 L4 L5",
                             "L5",
                             {"L1", "L3"},
                             "layer.groupLayers",
                             json::object(),
                             "L2 L4 Group_1[L1 L3 L5]",
                             "Group 1",
                             "Group Layers"},
                    TreeCase{"a root layer joins a group made inside the group above it",
                             "R G[X Y]",
                             "Y",
                             {"R"},
                             "layer.groupLayers",
                             json::object(),
                             "G[X Group_1[R Y]]",
                             "Group 1",
                             "Group Layers"},
                    TreeCase{"a group and its child move as the group",
                             "A G[C] B",
                             "C",
                             {"G"},
                             "layer.new.groupFromLayers",
                             {{"name", "Outer"}},
                             "A Outer[G[C]] B",
                             "Outer",
                             "Group Layers"},
                    TreeCase{"the first free group number",
                             "Group_1 Group_3 A",
                             "A",
                             {},
                             "layer.groupLayers",
                             json::object(),
                             "Group_1 Group_3 Group_2[A]",
                             "Group 2",
                             "Group Layers"},
                    TreeCase{"the Background becomes Layer 0",
                             "Background Layer_0",
                             "Layer 0",
                             {},
                             "layer.new.layerFromBackground",
                             json::object(),
                             "Layer_0 Layer_0",
                             "Layer 0",
                             "Layer From Background"},
                    TreeCase{"a layer inside a group becomes the Background",
                             "A G[C D]",
                             "C",
                             {},
                             "layer.new.backgroundFromLayer",
                             json::object(),
                             "Background A G[D]",
                             "Background",
                             "Background From Layer"},
                    TreeCase{"ungroup puts the children in the group's place",
                             "A G[C H[D]] B",
                             "G",
                             {},
                             "layer.ungroupLayers",
                             json::object(),
                             "A C H[D] B",
                             "H",
                             "Ungroup Layers"},
                    TreeCase{"an empty group leaves the top layer active",
                             "A G[] B",
                             "G",
                             {},
                             "layer.ungroupLayers",
                             json::object(),
                             "A B",
                             "B",
                             "Ungroup Layers"},
                    TreeCase{"delete picks the row below",
                             "A B C",
                             "B",
                             {},
                             "layer.delete",
                             json::object(),
                             "A C",
                             "A",
                             "Delete Layer"},
                    TreeCase{"delete of the bottom row picks the row above",
                             "A B C",
                             "A",
                             {},
                             "layer.delete",
                             json::object(),
                             "B C",
                             "B",
                             "Delete Layer"},
                    TreeCase{"an active expanded group skips its own children",
                             "A G[C D] E",
                             "G",
                             {},
                             "layer.delete",
                             json::object(),
                             "A E",
                             "A",
                             "Delete Layer"},
                    TreeCase{"a named layer leaves the active one",
                             "A B C",
                             "C",
                             {},
                             "layer.delete",
                             {{"layer", "A"}},
                             "B C",
                             "C",
                             "Delete Layer"},
                    TreeCase{"a deleted base releases its clipped layers",
                             "A B K1* K2* C",
                             "B",
                             {},
                             "layer.delete",
                             json::object(),
                             "A K1 K2 C",
                             "A",
                             "Delete Layer"},
                    TreeCase{"a deleted clipped layer leaves the others clipped",
                             "B K1* K2*",
                             "K1",
                             {},
                             "layer.delete",
                             json::object(),
                             "B K2*",
                             "B",
                             "Delete Layer"},
                    TreeCase{"several selected go in one step",
                             "A B C D",
                             "C",
                             {"B"},
                             "layer.delete",
                             json::object(),
                             "A D",
                             "A",
                             "Delete Layers"},
                    TreeCase{"a null layer deletes the active layer alone",
                             "A B C",
                             "C",
                             {"B"},
                             "layer.delete",
                             {{"layer", nullptr}},
                             "A B",
                             "B",
                             "Delete Layer"},
                    TreeCase{"hidden layers, a hidden group whole",
                             "A -B G[-C D] -H[E]",
                             "D",
                             {},
                             "layer.delete.hiddenLayers",
                             json::object(),
                             "A G[D]",
                             "D",
                             "Delete Hidden Layers"},
                    TreeCase{"hidden active layer: the top layer becomes active",
                             "A B -C",
                             "C",
                             {},
                             "layer.delete.hiddenLayers",
                             json::object(),
                             "A B",
                             "B",
                             "Delete Hidden Layers"},
                    TreeCase{"nothing hidden still records the step",
                             "A B",
                             "A",
                             {},
                             "layer.delete.hiddenLayers",
                             json::object(),
                             "A B",
                             "A",
                             "Delete Hidden Layers"},
                    TreeCase{"a copy lands above its source",
                             "A B",
                             "A",
                             {},
                             "layer.duplicate",
                             json::object(),
                             "A A_copy B",
                             "A copy",
                             "Duplicate Layer"},
                    TreeCase{"copy names count up",
                             "Sky_copy Sky_copy_2",
                             "Sky copy",
                             {},
                             "layer.duplicate",
                             json::object(),
                             "Sky_copy Sky_copy_3 Sky_copy_2",
                             "Sky copy 3",
                             "Duplicate Layer"},
                    TreeCase{"a trailing copy number is dropped from the base",
                             "Shadow_copy_7",
                             "Shadow copy 7",
                             {},
                             "layer.duplicate",
                             json::object(),
                             "Shadow_copy_7 Shadow_copy",
                             "Shadow copy",
                             "Duplicate Layer"},
                    TreeCase{"a copy inside the name keeps the whole name",
                             "A_copy_B",
                             "A copy B",
                             {},
                             "layer.duplicate",
                             {{"name", ""}},
                             "A_copy_B A_copy_B_copy",
                             "A copy B copy",
                             "Duplicate Layer"},
                    TreeCase{"a given name",
                             "A",
                             "A",
                             {},
                             "layer.duplicate",
                             {{"name", "Twin"}},
                             "A Twin",
                             "Twin",
                             "Duplicate Layer"},
                    TreeCase{"a group's children keep their names",
                             "G[C]",
                             "G",
                             {},
                             "layer.duplicate",
                             json::object(),
                             "G[C] G_copy[C]",
                             "G copy",
                             "Duplicate Layer"},
                    TreeCase{"a duplicated base takes its clipped layers",
                             "B K*",
                             "B",
                             {},
                             "layer.duplicate",
                             json::object(),
                             "B B_copy K*",
                             "B copy",
                             "Duplicate Layer"},
                    TreeCase{"several selected copies, later ones see earlier names",
                             "A A_copy",
                             "A copy",
                             {"A"},
                             "layer.duplicate",
                             json::object(),
                             "A A_copy_2 A_copy A_copy_3",
                             "A copy 3",
                             "Duplicate Layers"}));

// Each case fails for one reason, and afterwards both the state and the history must be as they
// were. A command therefore has to finish its checks before it commits anything.
TEST(StructureTreeEdits, RefusalsChangeNothing) {
  struct Case {
    const char *what;
    const char *tree;
    const char *command;
    json params;
    const char *error;
  };
  // Numbers are judged by their JSON type, so 2.0 is no layer id although its value is whole. Some
  // commands accept a layer's name and others insist on an id, which the backgroundFromLayer case
  // with "A" shows. Labels and positions are case sensitive: "Red" and "Above" are refused.
  const Case cases[] = {
      {"deleting the only layer", "A", "layer.delete", json::object(),
       "a document must keep at least one layer"},
      {"deleting a group holding everything",
       "G[A B]",
       "layer.delete",
       {{"layer", "G"}},
       "a document must keep at least one layer"},
      {"every layer hidden", "-A -B", "layer.delete.hiddenLayers", json::object(),
       "a document must keep at least one layer"},
      {"a missing layer",
       "A B",
       "layer.delete",
       {{"layer", 999999}},
       "no such layer 999999; the document's layers are"},
      {"a fractional layer id",
       "A B",
       "layer.delete",
       {{"layer", 2.0}},
       "layer id 2.0 is not a non-negative integer"},
      {"grouping a layer that is not there",
       "A",
       "layer.groupLayers",
       {{"layer", 999999}},
       "no such layer 0; the document's layers are"},
      {"no Background", "A", "layer.new.layerFromBackground", json::object(),
       "command `layer.new.layerFromBackground` is not available right now: the document has "
       "no Background layer"},
      {"a Background already", "Background A", "layer.new.backgroundFromLayer", json::object(),
       "command `layer.new.backgroundFromLayer` is not available right now: the document already "
       "has a Background layer"},
      {"a layer name is no layer id",
       "A B",
       "layer.new.backgroundFromLayer",
       {{"layer", "A"}},
       "invalid parameters for `layer.new.backgroundFromLayer`: `layer` must be a layer id"},
      {"a group can't be the Background",
       "G[C] A",
       "layer.new.backgroundFromLayer",
       {{"layer", 0}},
       ""},
      {"the destination is another document",
       "A",
       "layer.duplicate",
       {{"document", 7}},
       "invalid parameters for `layer.duplicate`: the destination is another open document (use "
       "layer.copyToDocument)"},
      {"a destination spelt wrong",
       "A",
       "layer.duplicate",
       {{"document", "New"}},
       "invalid parameters for `layer.duplicate`: `document` must be a document index or "
       "\"new\""},
      {"a bad opacity",
       "A",
       "layer.new.layer",
       {{"opacity", "half"}},
       "invalid parameters for `layer.new.layer`: `opacity` must be a number from 0 to 1"},
      {"a bool spelt as text",
       "A",
       "layer.new.layer",
       {{"clipToPrevious", "yes"}},
       "invalid parameters for `layer.new.layer`: `clipToPrevious` must be true or false"},
      {"pass through is no layer mode",
       "A",
       "layer.new.layer",
       {{"mode", "pass-through"}},
       "invalid parameters for `layer.new.layer`: unknown layer blend mode `pass-through`"},
      {"a mode that is not a text",
       "A",
       "layer.new.layer",
       {{"mode", 3}},
       "invalid parameters for `layer.new.layer`: `mode` must be a blend mode name"},
      {"Normal has no neutral colour",
       "A",
       "layer.new.layer",
       {{"fillNeutral", true}},
       "invalid parameters for `layer.new.layer`: Normal has no neutral color to fill with"},
      {"Hard Mix has no neutral colour",
       "A",
       "layer.new.layer",
       {{"fillNeutral", true}, {"mode", "hard mix"}},
       "invalid parameters for `layer.new.layer`: Hard Mix has no neutral color to fill with"},
      {"an unknown label colour",
       "A",
       "layer.new.layer",
       {{"color", "Red"}},
       "invalid parameters for `layer.new.layer`: `color` must be a layer color id, not \"Red\""},
      {"a position spelt wrong",
       "A",
       "layer.new.layer",
       {{"position", "Above"}},
       "invalid parameters for `layer.new.layer`: `position` must be above or below"},
      {"a name that is not a text",
       "A",
       "layer.new.layer",
       {{"name", 4}},
       "invalid parameters for `layer.new.layer`: `name` must be a string"},
  };
  for (const Case &c : cases) {
    StructureSession s(c.tree);
    // Copied because the table is const and a placeholder id may have to be replaced.
    json params = c.params;
    // Ids aren't known when the table is written, so a `layer` of 0 stands for the group "G" and
    // is swapped for its real id here. A new case using 0 needs a "G" in its tree, or at() throws.
    if (params.is_object() && params.contains("layer") && params["layer"] == 0)
      params["layer"] = s.ids.at("G");
    const engine::DocState before = s.entry().state;
    // A case without an error text expects the refusal for groups, which is spelt out here.
    const std::string expected = *c.error ? c.error : "a Group layer can't become the Background";
    // Compares a part of the message, since the one for a missing layer goes on to list the
    // document's layers with ids that differ between runs.
    EXPECT_THAT(s.run(c.command, params), HasErrorContaining(expected)) << c.what;
    EXPECT_EQ(s.entry().state, before) << c.what;
    // The one entry is the state the document was opened with.
    EXPECT_EQ(engine::history_list(s.entry().history).size(), 1u) << c.what;
  }
}

// A new layer's pixel format comes from the document, but not always unchanged: the mode is the
// one its layers are composited in, and the depth is kept.
TEST(StructureTreeEdits, NewLayerPropertiesAndFormat) {
  struct Case {
    color::ColorMode mode;
    color::SampleFormat depth;
    color::ColorMode layer_mode;
  };
  // Bitmap and Duotone documents get grey layers, Indexed and Multichannel ones get RGB layers.
  // RGB and CMYK stay as they are.
  const Case cases[] = {
      {color::ColorMode::Rgb, color::SampleFormat::U8, color::ColorMode::Rgb},
      {color::ColorMode::Bitmap, color::SampleFormat::U8, color::ColorMode::Grayscale},
      {color::ColorMode::Duotone, color::SampleFormat::U16, color::ColorMode::Grayscale},
      {color::ColorMode::Indexed, color::SampleFormat::U8, color::ColorMode::Rgb},
      {color::ColorMode::Multichannel, color::SampleFormat::F32, color::ColorMode::Rgb},
      {color::ColorMode::Cmyk, color::SampleFormat::U16, color::ColorMode::Cmyk},
  };
  for (const Case &c : cases) {
    engine::Engine engine = engine::engine_new(engine::command_catalogue());
    engine::add_document(engine, doc::new_document("D", 8, 8, c.mode, c.depth));
    // The parameters are forgiving in places: an opacity of 1.7 is limited to 1, and the blend
    // mode name is accepted in capitals with an underscore.
    const auto made = engine::execute_and_wait(
        engine, "layer.new.layer",
        {{"opacity", 1.7}, {"mode", "LINEAR_DODGE"}, {"color", "seafoam"}});
    ASSERT_THAT(made, HasValue());
    const doc::Document &document = *engine::active_entry(engine)->state;
    const doc::Layer &layer = document.layers.back();
    EXPECT_EQ((*made)["layer"], layer.id);
    EXPECT_EQ(layer.name, "Layer 1");
    EXPECT_EQ(layer.opacity, 1.0f);
    EXPECT_EQ(layer.blend, doc::BlendMode::LinearDodge);
    EXPECT_EQ(layer.label, doc::LabelColor::Seafoam);
    const raster::Surface &surface = engine_test::surface_of(layer);
    // The layer has alpha in each of these modes, because a new layer starts out transparent.
    EXPECT_EQ(surface.format, (color::PixelFormat{c.layer_mode, c.depth, true}));
    // Blank pixels aren't stored. An absent tile reads as the surface's default pixel, so an empty
    // layer costs no pixel memory.
    EXPECT_TRUE(surface.tiles.empty());
  }
}

// Checks the neutral fill first and then which new layers cause a redraw. The default names count
// on across the steps, so the final tree depends on their order.
TEST(StructureTreeEdits, NeutralFillAndRedraw) {
  StructureSession s("A B* C");
  s.select("C");
  ASSERT_THAT(s.run("layer.new.layer", {{"fillNeutral", true}, {"mode", "overlay"}}), HasValue());
  std::vector<float> pixel(4);
  raster::read_pixel_f32(engine_test::surface_of(s.layer("Layer 1")), 15, 15, pixel);
  // Overlay leaves the picture unchanged at middle grey. In 8 bits that is 128/255, about 0.502,
  // hence the tolerance.
  EXPECT_NEAR(pixel[0], 0.5f, 0.003f);
  EXPECT_EQ(pixel[3], 1.0f);
  // Passes for an unknown region as well as for one with an area. What it rules out is the claim
  // that nothing changed.
  EXPECT_FALSE(s.entry().changed_region.known && s.entry().changed_region.rect.empty());

  // An empty layer on top changes nothing to redraw; below a clipped layer it does.
  ASSERT_THAT(s.run("layer.new.layer"), HasValue());
  EXPECT_TRUE(s.entry().changed_region.known);
  EXPECT_TRUE(s.entry().changed_region.rect.empty());
  s.select("A");
  ASSERT_THAT(s.run("layer.new.layer", {{"name", "Under"}}), HasValue());
  // "Under" lands between A and its clipped B, so it takes the clipping itself and A stays the
  // base of both.
  EXPECT_EQ(s.tree(), "A Under* B* C Layer_1 Layer_2");
  EXPECT_TRUE(s.entry().changed_region.known && s.entry().changed_region.rect.empty());
  s.select("Layer 2");
  ASSERT_THAT(s.run("layer.new.group", {{"name", "Empty"}}), HasValue());
  // A group without children draws nothing, so it is treated like the blank layer above.
  EXPECT_TRUE(s.entry().changed_region.known && s.entry().changed_region.rect.empty());
}

// Turns a hidden, half transparent layer into the Background and back again. Being opaque is what
// sets the Background apart, so the layer's pixels are flattened onto the engine's background
// colour on the way.
TEST(StructureTreeEdits, BackgroundFromLayerBakesOverTheBackgroundColour) {
  StructureSession s("A B C", 4, 4);
  // The session hands out the layer of the current state for editing in place, so this setup adds
  // no history step.
  doc::Layer &b = s.edit_layer("B");
  // Covers the left half of the 4 x 4 canvas. The right half stays unpainted, to show what becomes
  // of empty pixels.
  raster::fill_rect(engine_test::surface_of(b), {0, 0, 2, 4}, std::vector<float>{1, 0, 0, 0.5f});
  b.visible = false;
  s.engine.background = {0, 0, 1, 1};
  s.select("B");
  const auto made = s.run("layer.new.backgroundFromLayer");
  // The answer carries B's old id: the layer is converted and moved, not replaced by a new one.
  ASSERT_THAT(made, HasValue(json{{"layer", s.ids.at("B")}}));
  // The layer went to the bottom and took the name, but the minus shows that it is still hidden.
  EXPECT_EQ(s.tree(), "-Background A C");
  const doc::Layer &background = s.doc().layers.front();
  EXPECT_EQ(background.id, s.ids.at("B"));
  EXPECT_TRUE(background.locks.transparency && background.locks.position);
  std::vector<float> half(4), blue(4);
  raster::read_pixel_f32(engine_test::surface_of(background), 0, 0, half);
  raster::read_pixel_f32(engine_test::surface_of(background), 3, 3, blue);
  // Red at alpha 0.5 over opaque blue gives 0.5 red and 0.5 blue, with the alpha raised to 1.
  EXPECT_NEAR(half[0], 0.5f, 0.003f);
  EXPECT_NEAR(half[2], 0.5f, 0.003f);
  EXPECT_EQ(half[3], 1.0f);
  // Nothing was painted at (3, 3), so the pure background colour shows.
  EXPECT_EQ(blue, (std::vector<float>{0, 0, 1, 1}));

  ASSERT_THAT(s.run("layer.new.layerFromBackground", {{"select", false}}),
              HasValue(json{{"layer", s.ids.at("B")}}));
  // The converted layer was active before and keeps its id, so it is still active although
  // `select` was false.
  EXPECT_EQ(s.active_name(), "Layer 0");
  // With `ifPresent` a missing Background is a success with a null layer. Without it the command
  // would be refused as unavailable, as the refusal table shows.
  ASSERT_THAT(s.run("layer.new.layerFromBackground", {{"ifPresent", true}}),
              HasValue(json{{"layer", nullptr}}));
  EXPECT_EQ(engine::history_list(s.entry().history).back(), "Layer From Background");
}

// Grouping adds one level above its layers, so the limit has to be tested against the deepest
// layer after the change.
TEST(StructureTreeEdits, GroupingHoldsTheNestingLimit) {
  StructureSession s("A");
  // The nest is put into the current state directly, without a commit, so the history doesn't see
  // it.
  doc::Document &document = const_cast<doc::Document &>(s.doc());
  doc::Layer inner = engine_test::pixel_layer("Deep");
  // Wraps "Deep" once per allowed level, which leaves it at depth 100, the last one permitted. One
  // more group around it would make 101.
  for (std::size_t depth = 0; depth < doc::MAX_GROUP_DEPTH; ++depth) {
    doc::GroupContent group;
    group.children.push_back(std::move(inner));
    inner = doc::new_layer("G", std::move(group));
  }
  document.layers.push_back(std::move(inner));
  // The session's map was filled when it was built and doesn't know the layers added by hand.
  s.remember_ids();
  const engine::DocState before = s.entry().state;
  EXPECT_THAT(s.run("layer.groupLayers", {{"layer", "Deep"}}),
              HasErrorText("Group Layers would nest layers deeper than 100 groups"));
  EXPECT_EQ(s.entry().state, before);
  // A lies at the top level, so a group around it is fine: the deep nest elsewhere in the document
  // does not block it.
  ASSERT_THAT(s.run("layer.groupLayers", {{"layer", "A"}}), HasValue());
}

TEST(StructureTreeEdits, DeletingSelectedCountsTheSelection) {
  StructureSession s("A G[C D] E");
  s.select("C", {"G"});
  // Three layers go, G with both its children, but the answer counts the two that were selected.
  EXPECT_THAT(s.run("layer.delete"), HasValue(json{{"deleted", 2}}));
  EXPECT_EQ(s.tree(), "A E");
  // The layer that takes over is also the whole selection, so no deleted id lingers in it.
  EXPECT_EQ(s.entry().selected_layers, std::vector<std::uint64_t>{s.ids.at("A")});
  s.select("E", {"A"});
  // The selected layers are judged together. Deleting E or A alone would be allowed, but both
  // would leave the document empty.
  EXPECT_THAT(s.run("layer.delete"), HasErrorText("a document must keep at least one layer"));
}

TEST(StructureTreeEdits, DuplicatesShareTilesAndSelectTheCopies) {
  StructureSession s("Background A B");
  // Painted so that A has a stored tile. The comparison of tiles below would have nothing to read
  // on a blank layer.
  raster::fill_rect(engine_test::surface_of(s.edit_layer("A")), {0, 0, 8, 8},
                    std::vector<float>{1, 0, 0, 1});
  s.select("A", {"Background"});
  const auto made = s.run("layer.duplicate");
  ASSERT_THAT(made, HasValue());
  EXPECT_EQ(s.tree(), "Background Background_copy A A_copy B");
  const doc::Layer &copy = s.layer("A copy");
  // "layer" is the copy of the active layer, while "layers" lists the copies from bottom to top.
  // The Background's copy therefore comes first there although A was the active one.
  EXPECT_EQ((*made)["layer"], copy.id);
  EXPECT_EQ((*made)["layers"], json({s.ids.at("Background copy"), copy.id}));
  // Compares the tile handles and not the pixels: a duplicate refers to the same tiles until one
  // side is changed.
  EXPECT_EQ(engine_test::surface_of(copy).tiles.begin()->second,
            engine_test::surface_of(s.layer("A")).tiles.begin()->second);
  EXPECT_EQ(s.layer("Background copy").locks, doc::Locks{});
  // The locks are cleared on the copy alone; the original remains the Background.
  EXPECT_TRUE(s.layer("Background").locks.position);
  EXPECT_EQ(engine::selected_layer_ids(s.entry()),
            (std::vector<std::uint64_t>{s.ids.at("Background copy"), copy.id}));
}

// Copies two smart layers that share their contents, one of them nested, into a document of their
// own, and then checks that a mode which can't take layers is refused.
TEST(StructureTreeEdits, DuplicateIntoANewDocument) {
  StructureSession s("A G[C D] E");
  doc::Layer &c = s.edit_layer("C");
  // C and E are given the same contents id, which makes them two uses of one object.
  c.content = doc::SmartContent{};
  std::get<doc::SmartContent>(c.content).contents_id = "shared";
  doc::Layer &e = s.edit_layer("E");
  e.content = doc::SmartContent{};
  std::get<doc::SmartContent>(e.content).contents_id = "shared";
  const_cast<doc::Document &>(s.doc()).name = "Poster";
  s.select("E", {"C"});
  const auto made = s.run("layer.duplicate", {{"document", "new"}});
  ASSERT_THAT(made, HasValue());
  EXPECT_EQ(s.engine.documents.size(), 2u);
  // The answer names the new document by its index in the engine, and the original is still at 0.
  EXPECT_EQ((*made)["document"], 1);
  const doc::Document &copy = *s.engine.documents[1].state;
  EXPECT_EQ(copy.name, "Poster copy");
  // C leaves its group and lands at the top level, because G was not selected. The order from
  // bottom to top is kept.
  EXPECT_EQ(structure_test::tree_text(copy.layers), "C E");
  const auto &first = std::get<doc::SmartContent>(copy.layers[0].content).contents_id;
  EXPECT_EQ(first, std::get<doc::SmartContent>(copy.layers[1].content).contents_id);
  // The copies get a fresh contents id but share it with each other, so they stay a pair without
  // being tied to the originals.
  EXPECT_NE(first, "shared");
  EXPECT_EQ(s.active_name(), "E");
  // Copying elsewhere is no edit of the source, so it records no step there.
  EXPECT_EQ(engine::history_list(s.engine.documents[0].history).size(), 1u);

  engine::Engine indexed = engine::engine_new(engine::command_catalogue());
  engine::add_document(
      indexed, doc::new_document("I", 4, 4, color::ColorMode::Indexed, color::SampleFormat::U8));
  // Gives the indexed document a layer first, so the refusal below is about its mode and not about
  // a lack of layers.
  ASSERT_THAT(engine::execute_and_wait(indexed, "layer.new.layer", json::object()), HasValue());
  EXPECT_THAT(engine::execute_and_wait(indexed, "layer.duplicate", {{"document", "new"}}),
              HasErrorText("layers can't be duplicated with a Indexed document"));
}

} // namespace

namespace {

using nlohmann::json;
using structure_test::StructureSession;
using testing_support::HasErrorContaining;
using testing_support::HasValue;

// Replaces the selection in the current state without a commit. The coverage is the strength of
// the selection from 0 to 1, and outside the rectangle the surface keeps its default of 0, meaning
// not selected.
void select_rect(StructureSession &s, geom::IntRect rect, float coverage) {
  doc::Selection selection;
  selection.surface = raster::new_surface(engine_test::rgba8_grey());
  raster::fill_rect(selection.surface, rect, std::vector<float>{coverage});
  const_cast<doc::Document &>(s.doc()).selection = selection;
}

// Reads one pixel of the named layer as four floats. The buffer fits RGB with alpha; a layer with
// more channels would need a larger one.
std::vector<float> via_pixel(StructureSession &s, const std::string &name, int x, int y) {
  std::vector<float> out(4);
  raster::read_pixel_f32(engine_test::surface_of(s.layer(name)), x, y, out);
  return out;
}

// Runs the same steps on an ordinary layer and on the Background, which differ in what a cut
// leaves behind.
TEST(LayerVia, CopyAndCutLiftTheSelectedPixels) {
  for (const bool background : {false, true}) {
    const std::string source = background ? "Background" : "A";
    StructureSession s(background ? "Background B" : "A B");
    raster::fill_rect(engine_test::surface_of(s.edit_layer(source)), {0, 0, 16, 16},
                      std::vector<float>{1, 0, 0, 1});
    // Blue is unlike both the red paint and transparency, so a filled hole can't be mistaken for
    // either.
    s.engine.background = {0, 0, 1, 1};
    s.select(source);
    select_rect(s, {4, 4, 8, 8}, 0.6f);
    ASSERT_THAT(s.run("layer.new.layerViaCopy"), HasValue());
    EXPECT_EQ(s.tree(), source + " Layer_1 B");
    // The selection's strength becomes the alpha of the piece: opaque red selected at 0.6 is
    // lifted with alpha 0.6.
    EXPECT_NEAR(via_pixel(s, "Layer 1", 5, 5)[3], 0.6f, 0.003f);
    // The rectangle ends before 8, so (9, 9) was not selected and the piece is empty there.
    EXPECT_EQ(via_pixel(s, "Layer 1", 9, 9)[3], 0.0f);
    EXPECT_EQ(via_pixel(s, source, 5, 5), (std::vector<float>{1, 0, 0, 1}));

    // The copy made the new layer active, so the source has to be chosen again. The selection is
    // replaced too, as a cut at 0.6 would leave part of the red behind.
    s.select(source);
    select_rect(s, {4, 4, 8, 8}, 1.0f);
    ASSERT_THAT(s.run("layer.new.layerViaCut"), HasValue());
    // The new piece goes right above its source and so beneath the earlier Layer 1.
    EXPECT_EQ(s.tree(), source + " Layer_2 Layer_1 B");
    EXPECT_EQ(engine::history_list(s.entry().history).back(), "Layer Via Cut");
    // The Background can't become transparent, so its hole takes the background colour. The
    // ordinary layer is simply empty there.
    EXPECT_EQ(via_pixel(s, source, 5, 5),
              background ? (std::vector<float>{0, 0, 1, 1}) : (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(via_pixel(s, "Layer 2", 5, 5), (std::vector<float>{1, 0, 0, 1}));
  }
}

// With nothing selected the command copies whole layers. They are named as duplicates are, yet the
// step keeps the command's own name.
TEST(LayerVia, WithoutASelectionCopyDuplicates) {
  StructureSession s("Background A B");
  s.select("Background");
  ASSERT_THAT(s.run("layer.new.layerViaCopy"), HasValue());
  EXPECT_EQ(s.tree(), "Background Background_copy A B");
  // As with a plain duplicate, the copy does not inherit the Background's locks.
  EXPECT_EQ(s.layer("Background copy").locks, doc::Locks{});
  EXPECT_EQ(engine::history_list(s.entry().history).back(), "Layer Via Copy");
  s.select("B", {"A"});
  const auto several = s.run("layer.new.layerViaCopy");
  ASSERT_THAT(several, HasValue());
  EXPECT_EQ(s.tree(), "Background Background_copy A A_copy B B_copy");
  // Several selected layers are each copied above their own source, and the answer lists the new
  // ids.
  EXPECT_EQ((*several)["layers"].size(), 2u);
}

TEST(LayerVia, Refusals) {
  StructureSession s("A G[C]");
  // The lock is set from the start, but the first refusal below is about the empty area. The cut
  // further down is the one that meets the lock.
  s.edit_layer("A").locks.pixels = true;
  raster::fill_rect(engine_test::surface_of(s.edit_layer("A")), {0, 0, 4, 4},
                    std::vector<float>{1, 0, 0, 1});
  s.select("A");
  // Lies wholly outside the painted 4 x 4 corner, so there is a selection but it holds no pixels.
  select_rect(s, {8, 8, 12, 12}, 1.0f);
  EXPECT_THAT(s.run("layer.new.layerViaCopy"),
              HasErrorContaining("Could not complete the command: the selected area is empty"));
  // Now the selection covers paint, which leaves the lock as the reason for the cut to fail.
  select_rect(s, {0, 0, 4, 4}, 1.0f);
  const engine::DocState before = s.entry().state;
  EXPECT_THAT(s.run("layer.new.layerViaCut"),
              HasErrorContaining("Could not complete your request because the layer \"A\" is "
                                 "locked"));
  EXPECT_EQ(s.entry().state, before);
  // A group has no surface of its own to lift from, even though its child has one.
  s.select("G");
  EXPECT_THAT(s.run("layer.new.layerViaCopy"),
              HasErrorContaining("the active layer has no pixels"));
}

} // namespace

namespace {

using nlohmann::json;
using structure_test::StructureSession;
using testing_support::HasErrorContaining;
using testing_support::HasValue;

// A source session with a second, RGB 100 x 100 destination document behind it.
struct CopySession : StructureSession {
  // Opens the tree under test at index 0 and the destination at index 1. Adding a document makes
  // it active, so the source is made active again at the end, as the command copies from the
  // active document.
  explicit CopySession(const char *tree, color::ColorMode mode = color::ColorMode::Rgb,
                       color::SampleFormat depth = color::SampleFormat::U8)
      : StructureSession(tree) {
    doc::Document destination = doc::new_document("Dest", 100, 100, mode, depth);
    // Called "Layer 1" on purpose: an incoming Background must then avoid the name and become
    // Layer 2.
    destination.layers.push_back(engine_test::pixel_layer("Layer 1"));
    engine::add_document(engine, std::move(destination));
    (void)engine::set_active_document(engine, 0);
  }
  // Refers to the state at the time of the call, so it has to be called again after a command to
  // see the result.
  const doc::Document &destination() { return *engine.documents[1].state; }
};

// The two selected layers arrive above what the destination holds, in their order from the source,
// and the destination becomes the active document with the copies selected.
TEST(CopyLayersToDocument, CopiesPlaceAndSelect) {
  CopySession s("Background G[C D] E");
  raster::fill_rect(engine_test::surface_of(s.edit_layer("E")), {10, 10, 20, 30},
                    std::vector<float>{1, 0, 0, 1});
  s.edit_layer("E").link_group = 1;
  s.select("E", {"Background"});
  const auto copied = s.run("layer.copyToDocument", {{"document", 1}, {"offset", {2, 3}}});
  ASSERT_THAT(copied, HasValue());
  EXPECT_EQ(*s.engine.active_document, 1u);
  EXPECT_EQ(structure_test::tree_text(s.destination().layers), "Layer_1 Layer_2 E");
  EXPECT_EQ((*copied)["offset"], json({2, 3}));
  const doc::Layer &copy = s.destination().layers.back();
  // The copied Background is unlocked as well as renamed, since the destination already has a
  // bottom layer of its own.
  EXPECT_EQ(s.destination().layers[1].locks, doc::Locks{});
  EXPECT_EQ(copy.link_group, 1u);
  std::vector<float> moved(4);
  // The paint began at (10, 10), so with the offset (2, 3) its first pixel is now at (12, 13).
  raster::read_pixel_f32(engine_test::surface_of(copy), 12, 13, moved);
  EXPECT_EQ(moved[3], 1.0f);
  EXPECT_EQ(engine::selected_layer_ids(*engine::active_entry(s.engine)),
            (std::vector<std::uint64_t>{s.destination().layers[1].id, copy.id}));
  // The step belongs to the destination's history. The source still has just its opening entry.
  EXPECT_EQ(engine::history_list(s.engine.documents[1].history).back(), "Duplicate Layers");
  EXPECT_EQ(engine::history_list(s.engine.documents[0].history).size(), 1u);
}

TEST(CopyLayersToDocument, CentreAndPointRounding) {
  CopySession s("A");
  raster::fill_rect(engine_test::surface_of(s.edit_layer("A")), {10, 10, 20, 30},
                    std::vector<float>{1, 0, 0, 1});
  const auto centred =
      s.run("layer.copyToDocument", {{"document", 1}, {"center", true}, {"at", 7}});
  ASSERT_THAT(centred, HasValue());
  // The paint spans 10 to 20 across and 10 to 30 down, so its middle is (15, 20). Bringing that to
  // the middle of the 100 x 100 canvas, (50, 50), takes 35 and 30. The malformed `at` does no harm
  // because `center` wins.
  EXPECT_EQ((*centred)["offset"], json({35, 30}));
  (void)engine::set_active_document(s.engine, 0);
  // Here `at` is where the middle of the content should go: 14.5 - 15 is -0.5 across and 0 - 20 is
  // -20 down. The source was made active again just before, because the first copy had switched
  // documents.
  const auto pointed = s.run("layer.copyToDocument", {{"document", 1}, {"at", {14.5, 0}}});
  ASSERT_THAT(pointed, HasValue());
  EXPECT_EQ((*pointed)["offset"], json({-1, -20})); // -0.5 rounds away from zero
}

// A 16-bit grey layer must arrive as 8-bit RGB, or the destination would hold a layer in a format
// its own layers don't use.
TEST(CopyLayersToDocument, FitsTheDestinationsModeAndDepth) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  doc::Document grey =
      doc::new_document("G", 8, 8, color::ColorMode::Grayscale, color::SampleFormat::U16);
  grey.layers.push_back(
      doc::new_layer("L", doc::RasterContent{raster::new_surface(
                              {color::ColorMode::Grayscale, color::SampleFormat::U16, true})}));
  engine::add_document(engine, std::move(grey));
  engine::add_document(
      engine, doc::new_document("R", 8, 8, color::ColorMode::Rgb, color::SampleFormat::U8));
  (void)engine::set_active_document(engine, 0);
  ASSERT_THAT(engine::execute_and_wait(engine, "layer.copyToDocument", {{"document", 1}}),
              HasValue());
  const doc::Layer &copy = engine.documents[1].state->layers.back();
  EXPECT_EQ(engine_test::surface_of(copy).format, engine_test::rgba8);
}

// One copy between two documents with the colour settings in force. A null profile means that the
// document names none and the working space of its mode is used instead.
struct ProfileCopyCase {
  color::ColorMode source_mode;
  color::SampleFormat source_depth;
  std::shared_ptr<const cms::IccProfile> source_profile;
  color::ColorMode destination_mode;
  std::shared_ptr<const cms::IccProfile> destination_profile;
  // Passed on to the settings as text, and so may also hold a name that isn't known.
  const char *intent;
  bool bpc;
  std::optional<std::uint32_t> expected_flags; // of the reference transform; none: no conversion
};

// One layer holding `colour` (display values in the source's own channels, then alpha) copied
// from the first document into the second.
doc::Layer copied_with_profiles(const ProfileCopyCase &c, const std::vector<float> &colour,
                                bool &shares_tiles) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  // Set before the copy because the conversion reads the engine's intent and compensation, not
  // something stored in the documents.
  engine.color_settings.intent = c.intent;
  engine.color_settings.bpc = c.bpc;
  doc::Document source = doc::new_document("S", 8, 8, c.source_mode, c.source_depth);
  source.icc_profile = c.source_profile;
  raster::Surface pixels = raster::new_surface({c.source_mode, c.source_depth, true});
  // Gives the source one stored tile, which the comparison of tiles at the end needs in order to
  // have something to read.
  raster::fill_rect(pixels, {0, 0, 4, 4}, colour);
  source.layers.push_back(doc::new_layer("L", doc::RasterContent{std::move(pixels)}));
  doc::Document destination =
      doc::new_document("D", 8, 8, c.destination_mode, color::SampleFormat::U8);
  destination.icc_profile = c.destination_profile;
  engine::add_document(engine, std::move(source));
  engine::add_document(engine, std::move(destination));
  (void)engine::set_active_document(engine, 0);
  // The destination's state before the copy, to which undo must lead back.
  const engine::DocState empty = engine.documents[1].state;
  EXPECT_THAT(engine::execute_and_wait(engine, "layer.copyToDocument", {{"document", 1}}),
              HasValue());
  const engine::DocState copied = engine.documents[1].state;
  EXPECT_TRUE(engine::undo(engine));
  EXPECT_EQ(engine.documents[1].state, empty);
  EXPECT_TRUE(engine::redo(engine));
  EXPECT_EQ(engine.documents[1].state, copied);
  // Looked up after the redo, so what the callers test is the restored layer and not one from an
  // intermediate state.
  const doc::Layer &copy = engine.documents[1].state->layers.back();
  // Equal handles mean that the pixels were passed along untouched, whereas a conversion has to
  // write new tiles.
  shares_tiles =
      engine_test::surface_of(copy).tiles.begin()->second ==
      engine_test::surface_of(engine.documents[0].state->layers.back()).tiles.begin()->second;
  // Returned by value because the engine and its documents end with this function.
  return copy;
}

// Checks each copy against a transform built here from the same two profiles and the flags the
// case expects. A wrong intent, a lost compensation flag or a swapped profile shows up as a colour
// difference.
TEST(CopyLayersToDocument, ConvertsColoursToTheDestinationsProfile) {
  using color::ColorMode;
  using color::SampleFormat;
  const auto srgb = cms::builtin_profile(cms::BuiltinProfile::Srgb);
  const auto adobe = cms::builtin_profile(cms::BuiltinProfile::AdobeRgbCompat);
  const auto relative_bpc =
      cms::intent_flag(cms::kRelativeColorimetric) | cms::kFlagBlackPointCompensation;
  // The cases cover a change of profile within one mode, changes of mode, and an intent name that
  // falls back to relative colorimetric. In the last case one side names sRGB and the other falls
  // back to the RGB working space. Those are the same space, so the pixels must not be touched.
  const ProfileCopyCase cases[] = {
      // same mode, another profile: converted with the settings' intent and compensation
      {ColorMode::Rgb, SampleFormat::U8, adobe, ColorMode::Rgb, nullptr, "relative", true,
       relative_bpc},
      {ColorMode::Rgb, SampleFormat::U8, nullptr, ColorMode::Rgb, adobe, "perceptual", false,
       cms::intent_flag(cms::kPerceptual)},
      {ColorMode::Rgb, SampleFormat::U8, nullptr, ColorMode::Cmyk, nullptr, "saturation", true,
       cms::intent_flag(cms::kSaturation) | cms::kFlagBlackPointCompensation},
      // an intent name nobody knows counts as relative colorimetric
      {ColorMode::Rgb, SampleFormat::U8, nullptr, ColorMode::Cmyk, nullptr, "vivid", true,
       relative_bpc},
      {ColorMode::Grayscale, SampleFormat::U16, nullptr, ColorMode::Rgb, nullptr, "relative", true,
       relative_bpc},
      {ColorMode::Lab, SampleFormat::U8, nullptr, ColorMode::Rgb, adobe, "absolute", false,
       cms::intent_flag(cms::kAbsoluteColorimetric)},
      // the working space named on one side only: nothing to convert
      {ColorMode::Rgb, SampleFormat::U8, srgb, ColorMode::Rgb, nullptr, "relative", true, {}},
  };
  for (const ProfileCopyCase &c : cases) {
    const std::size_t channels = color::channel_count(c.source_mode);
    std::vector<float> colour = {0.2f, 0.6f, 0.45f, 0.1f};
    // Cuts the four sample values down to the source's channels and then adds alpha. RGB becomes
    // 0.2, 0.6, 0.45, 0.8, and grey becomes 0.2, 0.8.
    colour.resize(channels);
    colour.push_back(0.8f);
    bool shares_tiles = false;
    const doc::Layer copy = copied_with_profiles(c, colour, shares_tiles);
    const raster::Surface &surface = engine_test::surface_of(copy);
    // The destinations in the table are either CMYK or RGB, so the choice between two is enough.
    const color::ColorMode expected_mode =
        c.destination_mode == ColorMode::Cmyk ? ColorMode::Cmyk : ColorMode::Rgb;
    EXPECT_EQ(surface.format, (color::PixelFormat{expected_mode, SampleFormat::U8, true}));
    std::vector<float> pixel(surface.format.samples_per_pixel());
    raster::read_pixel_f32(surface, 1, 1, pixel);
    // Alpha takes no part in the colour conversion. Half an 8-bit step covers the rounding when it
    // is stored.
    EXPECT_NEAR(pixel.back(), 0.8f, 0.5f / 255) << "alpha is carried over";
    // Tiles are shared exactly when no conversion is expected, which also catches a needless
    // conversion that happens to give the same colours.
    EXPECT_EQ(shares_tiles, !c.expected_flags) << c.intent;
    if (!c.expected_flags)
      continue;
    // Default settings suffice here, because the helper changes the intent and the compensation
    // but not the working spaces.
    const engine::ColorSettings settings;
    const auto from = c.source_profile ? c.source_profile
                                       : engine::working_space_profile(settings, c.source_mode);
    const auto to = c.destination_profile
                        ? c.destination_profile
                        : engine::working_space_profile(settings, c.destination_mode);
    const auto reference = cms::cached_transform(*from, *to, *c.expected_flags);
    ASSERT_TRUE(reference);
    std::vector<float> expected(color::channel_count(expected_mode));
    // The alpha at the end of `colour` isn't a colour channel; the output is sized for the colour
    // channels alone.
    cms::transform_pixel(**reference, colour, expected);
    // The source is rounded when it is stored and the result is rounded again to 8 bits, while the
    // reference works on the exact floats. Two and a half steps leave room for that.
    for (std::size_t i = 0; i < expected.size(); ++i)
      EXPECT_NEAR(pixel[i], expected[i], 2.5f / 255) << c.intent << " channel " << i;
  }
}

TEST(CopyLayersToDocument, Refusals) {
  // An index must be a non-negative JSON integer, so 1.0 and -1 fail on form. With two documents
  // open 2 is well formed but past the end, and 0 is the source itself. A single wrong entry in
  // `layers` refuses the whole list.
  const struct {
    json params;
    const char *error;
  } cases[] = {
      {json::object(), "invalid parameters for `layer.copyToDocument`: missing `document` (the "
                       "destination's index)"},
      {{{"document", 1.0}}, "`document` must be a document index"},
      {{{"document", -1}}, "`document` must be a document index"},
      {{{"document", 2}}, "no document 2 (there are 2)"},
      {{{"document", 0}}, "the destination is the source document (use layer.duplicate)"},
      {{{"document", 1}, {"layers", json::array()}}, "no layers to copy"},
      {{{"document", 1}, {"layers", {3, "x"}}}, "`layers` must be an array of layer ids"},
      {{{"document", 1}, {"layers", {999999}}}, "no such layer 999999"},
      {{{"document", 1}, {"offset", {1}}}, "`offset` must be [x, y] (pixels)"},
  };
  for (const auto &c : cases) {
    CopySession s("A B");
    EXPECT_THAT(s.run("layer.copyToDocument", c.params), HasErrorContaining(c.error)) << c.params;
    // A refusal must not switch documents, although a successful copy does.
    EXPECT_EQ(*s.engine.active_document, 0u);
    EXPECT_EQ(engine::history_list(s.engine.documents[1].history).size(), 1u);
  }
  // The destination's mode is what is refused here, as the source is an ordinary RGB document.
  CopySession duotone("A", color::ColorMode::Duotone);
  EXPECT_THAT(duotone.run("layer.copyToDocument", {{"document", 1}}),
              HasErrorContaining("layers can't be copied with a Duotone destination document"));
  StructureSession alone("A");
  // With a single document open this reason comes first, although index 0 would also be the source
  // itself.
  EXPECT_THAT(alone.run("layer.copyToDocument", {{"document", 0}}),
              HasErrorContaining("no other document is open"));
}

} // namespace

namespace {

using nlohmann::json;
using structure_test::StructureSession;
using testing_support::HasErrorContaining;
using testing_support::HasValue;

// The answer tells the caller which editor to open, and the content of the layer alone decides it.
TEST(LayerContentOptions, NamesTheEditorOfTheContent) {
  struct Case {
    doc::LayerContent content;
    const char *answer;
  };
  // `answer` has two uses: the editor's name for content that has options, and the full error text
  // for pixel layers and groups, which have none.
  const Case cases[] = {
      {doc::AdjustmentContent{doc::Levels{}}, "adjustment:levels"},
      {doc::AdjustmentContent{doc::UnsupportedAdjustment{}}, "adjustment:invert"},
      {doc::SmartContent{}, "smartObject"},
      {doc::TextContent{}, "text"},
      {doc::FillContent{}, "fill"},
      {doc::RasterContent{}, "command `layer.layerContentOptions` is not available right now: "
                             "Pixel layers have no content options"},
      {doc::GroupContent{}, "command `layer.layerContentOptions` is not available right now: "
                            "Group layers have no content options"},
  };
  for (const Case &c : cases) {
    StructureSession s("A");
    // Swaps the content in place and keeps the layer's id, so the expected answer can still be
    // looked up by name.
    s.edit_layer("A").content = c.content;
    const auto answer = s.run("layer.layerContentOptions");
    if (answer)
      EXPECT_EQ(*answer, (json{{"layer", s.ids.at("A")}, {"editor", c.answer}})) << c.answer;
    else
      EXPECT_EQ(answer.error().display(), c.answer);
  }
}

// The call returns a description of what to start, which is why it can be tested with paths that
// don't exist. A comma or a quotation mark is refused because it couldn't be passed on faithfully
// within the argument.
TEST(RevealInFileManager, PlansWithoutStartingAnything) {
  EXPECT_THAT(engine::reveal_in_file_manager("/tmp/a,b.png", true),
              HasErrorContaining("/tmp/a,b.png can't be shown in Explorer: its path contains a "
                                 "comma or a quotation mark"));
  EXPECT_THAT(engine::reveal_in_file_manager("/tmp/\"x\".png", false),
              HasErrorContaining("its path contains a comma or a quotation mark"));
  // A blank in the path is fine. The path must stay within one argument and not be split into two.
  const auto plan = engine::reveal_in_file_manager("/tmp/folder/a b.png", true);
  ASSERT_THAT(plan, HasValue());
  EXPECT_EQ((*plan)["args"].size(), 1u);
  EXPECT_TRUE((*plan)["program"].is_string());
}

} // namespace

namespace {

// The request check looks at the parameters without running the command, so a dialog can report a
// mistake first. It has to use the same wording as the command does.
TEST(NewLayerRequestCheck, RefusesBadParametersBeforeRunning) {
  structure_test::StructureSession s("A");
  const engine::DocState before = s.entry().state;
  EXPECT_THAT(
      engine::check_gui_command_request(s.engine, "layer.new.layer", {{"position", "sideways"}}),
      testing_support::HasErrorText(
          "invalid parameters for `layer.new.layer`: `position` must be above or below"));
  EXPECT_THAT(engine::check_gui_command_request(s.engine, "layer.new.layer", {{"opacity", 0.5}}),
              testing_support::HasValue());
  // Covers both calls: even the valid request must not have created a layer.
  EXPECT_EQ(s.entry().state, before);
}

} // namespace

namespace {

// A copied artboard moves right until it is clear of the others, unless it is told to stay in
// place.
TEST(DuplicateArtboards, CopiesLandRightOfEveryArtboardInTheirWay) {
  structure_test::StructureSession s("Left[] Right[]", 1100, 400);
  // Turns a group into an artboard by giving it a rectangle. The rectangle is left, top, right,
  // bottom, with the last two exclusive.
  const auto board = [&](const char *name, geom::IntRect rect) {
    std::get<doc::GroupContent>(s.edit_layer(name).content).artboard = doc::Artboard{rect, {}, {}};
  };
  board("Left", {0, 0, 500, 400});
  board("Right", {600, 0, 1100, 400});
  s.select("Left");
  const auto copied = s.run("layer.duplicate");
  ASSERT_THAT(copied, testing_support::HasValue());
  // The first free try would be 100 right of Left, at 600, but Right is there up to 1100. The next
  // try is 1100 + 100 = 1200, and with the width of 500 the copy ends at 1700.
  const doc::Layer &copy = s.layer("Left copy");
  EXPECT_EQ(std::get<doc::GroupContent>(copy.content).artboard->rect,
            (geom::IntRect{1200, 0, 1700, 400}));
  // The canvas was 1100 wide and has grown to the right edge of the copy.
  EXPECT_EQ(s.doc().size.width, 1700u);

  s.select("Right", {"Left"});
  // With `inPlace` the copy keeps the rectangle of its source, overlap or not.
  ASSERT_THAT(s.run("layer.duplicate", {{"inPlace", true}}), testing_support::HasValue());
  EXPECT_EQ(std::get<doc::GroupContent>(s.layer("Right copy").content).artboard->rect,
            (geom::IntRect{600, 0, 1100, 400}));
}

TEST(DuplicateArtboards, TheCanvasGrowsAroundEveryArtboard) {
  // Reads the artboard's rectangle from the current state. The group must have an artboard, as the
  // optional is dereferenced unchecked.
  const auto rect_of = [](structure_test::StructureSession &s, const char *name) {
    return std::get<doc::GroupContent>(s.layer(name).content).artboard->rect;
  };
  // below the canvas: the copy's placement widens it, the fit makes it tall enough as well
  structure_test::StructureSession low("Board[]", 16, 16);
  std::get<doc::GroupContent>(low.edit_layer("Board").content).artboard =
      doc::Artboard{{0, 0, 500, 600}, {}, {}};
  low.select("Board");
  ASSERT_THAT(low.run("layer.duplicate"), testing_support::HasValue());
  // Board ends at 500, and with the gap of 100 the copy starts at 600. Nothing else is in the way.
  EXPECT_EQ(rect_of(low, "Board copy"), (geom::IntRect{600, 0, 1100, 600}));
  EXPECT_EQ(low.doc().size, (doc::DocumentSize{1100, 600}));
  // left of the canvas: the whole document moves right until the leftmost edge is at 0
  structure_test::StructureSession left("Board[] A", 300, 10);
  std::get<doc::GroupContent>(left.edit_layer("Board").content).artboard =
      doc::Artboard{{-200, 0, 300, 10}, {}, {}};
  // A single painted pixel at the origin, which later shows how far the ordinary content was
  // moved.
  raster::fill_rect(engine_test::surface_of(left.edit_layer("A")), {0, 0, 1, 1},
                    std::vector<float>{1, 0, 0, 1});
  left.select("Board");
  ASSERT_THAT(left.run("layer.duplicate"), testing_support::HasValue());
  // The leftmost edge was at -200, so the document shifts right by 200, and Board goes from
  // -200..300 to 0..500. Its copy keeps the gap of 100 and spans 600..1100.
  EXPECT_EQ(rect_of(left, "Board"), (geom::IntRect{0, 0, 500, 10}));
  EXPECT_EQ(rect_of(left, "Board copy"), (geom::IntRect{600, 0, 1100, 10}));
  EXPECT_EQ(left.doc().size, (doc::DocumentSize{1100, 10}));
  // The pixel of layer A moved by the same 200, so the picture stays in step with the artboards.
  EXPECT_EQ(raster::content_bounds(engine_test::surface_of(left.layer("A"))),
            (geom::IntRect{200, 0, 201, 1}));
  ASSERT_TRUE(engine::undo(left.engine));
  // Growing the canvas and shifting the content belong to the duplicate's one step, so a single
  // undo takes them back.
  EXPECT_EQ(left.doc().size, (doc::DocumentSize{300, 10}));
}

} // namespace

namespace {

// lift_selection splits a layer's pixels in two, `piece` with what was selected and `source` with
// what remains, and hands both back. Putting them into a document is up to the caller.
TEST(LiftSelection, CutCopyAndTheBackgroundsHole) {
  struct Case {
    const char *tree;
    const char *layer;
    bool copy;
    std::vector<float> source_after; // at a fully selected pixel
  };
  // A cut takes the alpha away but leaves the red in the colour channels, hence {1, 0, 0, 0}. A
  // copy leaves the source whole. The Background's hole is filled with the blue that is passed in,
  // and stays opaque.
  const Case cases[] = {
      {"A B", "A", false, {1, 0, 0, 0}},
      {"A B", "A", true, {1, 0, 0, 1}},
      {"Background B", "Background", false, {0, 0, 1, 1}},
  };
  for (const Case &c : cases) {
    structure_test::StructureSession s(c.tree);
    raster::fill_rect(engine_test::surface_of(s.edit_layer(c.layer)), {0, 0, 16, 16},
                      std::vector<float>{1, 0, 0, 1});
    doc::Selection selection;
    selection.surface = raster::new_surface(engine_test::rgba8_grey());
    // Columns 2 to 5 are fully selected and columns 6 and 7 by half, so both a full and a partial
    // lift can be read from one row.
    raster::fill_rect(selection.surface, {2, 2, 6, 6}, std::vector<float>{1});
    raster::fill_rect(selection.surface, {6, 2, 8, 6}, std::vector<float>{0.5f});
    const_cast<doc::Document &>(s.doc()).selection = selection;
    const engine::DocState before = s.entry().state;
    const auto lifted = engine::lift_selection(s.doc(), s.ids.at(c.layer), c.copy, {0, 0, 1, 1},
                                               engine::LiftTarget::Pixels);
    ASSERT_TRUE(lifted) << c.layer;
    std::vector<float> pixel(4);
    raster::read_pixel_f32(lifted->source, 3, 3, pixel);
    EXPECT_EQ(pixel, c.source_after) << c.tree << c.copy;
    // (7, 3) lies in the half selected strip, so the opaque red there is lifted with alpha 0.5,
    // within 8-bit rounding.
    raster::read_pixel_f32(lifted->piece, 7, 3, pixel);
    EXPECT_NEAR(pixel[3], 0.5f, 0.003f);
    raster::read_pixel_f32(lifted->piece, 9, 9, pixel);
    EXPECT_EQ(pixel[3], 0.0f);
    // The document was only read: the results came back as separate surfaces.
    EXPECT_EQ(s.entry().state, before);
  }
  structure_test::StructureSession bare("A");
  // Without a selection there is nothing to lift, and the result is empty rather than the whole
  // layer.
  EXPECT_FALSE(engine::lift_selection(bare.doc(), bare.ids.at("A"), false, {0, 0, 0, 1},
                                      engine::LiftTarget::Pixels));
}

} // namespace

namespace {

// Replaces the colour of pixels near a transparent edge with colour from farther in, so a halo of
// the old surroundings disappears.
TEST(DefringeFill, GrowsInnerColourOutwardAndKeepsAlpha) {
  // One row: transparent, three fringe pixels, then known pixels farther in.
  const std::size_t width = 8;
  std::vector<float> row;
  // Pixel 0 is clear, 1 to 3 are blue as the fringe, and 4 to 7 are red as the inner colour.
  // Visible pixels have alpha 0.8, which shows that partly transparent ones count as visible.
  for (std::size_t x = 0; x < width; ++x) {
    const bool empty = x == 0;
    const float red = x >= 4 ? 1.0f : 0.0f;
    row.insert(row.end(), {red, 0, x >= 4 ? 0.0f : 1.0f, empty ? 0.0f : 0.8f});
  }
  std::vector<float> block = row;
  // The last argument is the fringe width. Pixels 1, 2 and 3 are that many steps from the clear
  // one and take the red; pixel 4 is the nearest one outside the fringe.
  engine::defringe_fill(block, width, 1, 3);
  for (std::size_t x = 1; x < 4; ++x) {
    EXPECT_EQ(block[x * 4], 1.0f) << x;
    EXPECT_EQ(block[x * 4 + 2], 0.0f) << x;
    EXPECT_EQ(block[x * 4 + 3], 0.8f) << x;
  }
  // The transparent pixel keeps even its hidden blue; the fill works on visible pixels.
  EXPECT_EQ(std::vector<float>(block.begin(), block.begin() + 4),
            std::vector<float>(row.begin(), row.begin() + 4));

  // There is no transparent pixel in this block, and the edge of the block itself doesn't count as
  // one, so no fringe exists.
  std::vector<float> opaque(16, 1.0f);
  const std::vector<float> untouched = opaque;
  engine::defringe_fill(opaque, 2, 2, 1);
  EXPECT_EQ(opaque, untouched);

  // An island wholly within the fringe keeps its colours.
  std::vector<float> island{0, 0, 0, 0, 0.3f, 0.2f, 0.1f, 1, 0, 0, 0, 0};
  const std::vector<float> before = island;
  // The single visible pixel has clear neighbours on both sides, so there is no inner colour to
  // take over. It must stay as it is and not turn black.
  engine::defringe_fill(island, 3, 1, 2);
  EXPECT_EQ(island, before);
}

} // namespace

namespace {

// Works through a half strength mask, a transparent pixel, a tile the mask leaves out, and a fill
// without a mask.
TEST(FillRegion, BlendsByCoverageKeepsAlphaAndSharesUnchangedTiles) {
  raster::Surface surface = raster::new_surface(engine_test::rgba8);
  // Tiles are 256 pixels wide, so this paints the two tiles {0, 0} and {1, 0}, and the mask below
  // reaches just the first.
  raster::fill_rect(surface, {0, 0, 512, 256}, std::vector<float>{0, 0, 0, 1});
  raster::fill_rect(surface, {0, 0, 1, 1}, std::vector<float>{0, 0, 0, 0});
  raster::Surface mask = raster::new_surface(engine_test::rgba8_grey());
  raster::fill_rect(mask, {0, 0, 256, 256}, std::vector<float>{0.5f});
  // Held so that the check afterwards can tell an untouched tile from one rewritten with the same
  // pixels.
  const raster::TilePtr second = surface.tiles.at({1, 0});
  ASSERT_TRUE(engine::fill_region_with_color(surface, {0, 0, 512, 256}, {1, 1, 1, 1}, &mask));
  std::vector<float> pixel(4);
  raster::read_pixel_f32(surface, 5, 5, pixel);
  // Black filled with white at a coverage of 0.5 ends halfway, give or take one 8-bit step.
  EXPECT_NEAR(pixel[0], 0.5f, 1.0f / 255);
  EXPECT_EQ(pixel[3], 1.0f);
  // A transparent pixel has no visible colour to blend with, so it takes the white in full instead
  // of half of it.
  raster::read_pixel_f32(surface, 0, 0, pixel);
  EXPECT_EQ(pixel, (std::vector<float>{1, 1, 1, 0})); // takes the colour, stays transparent
  EXPECT_EQ(surface.tiles.at({1, 0}), second);        // no coverage there: shared as it was

  raster::Surface opaque =
      raster::new_surface({color::ColorMode::Rgb, color::SampleFormat::U8, false});
  ASSERT_TRUE(engine::fill_region_with_color(opaque, {0, 0, 512, 512}, {1, 0, 0, 1}, nullptr));
  // The region covers four whole tiles with one colour, so one tile is built and referred to four
  // times.
  EXPECT_EQ(opaque.tiles.at({0, 0}), opaque.tiles.at({1, 1})); // one solid tile
  // An empty region is no error and succeeds without doing anything.
  ASSERT_TRUE(engine::fill_region_with_color(opaque, {0, 0, 0, 0}, {0, 0, 0, 1}, nullptr));
}

// A mask that is full over a whole tile should cost no more than having no mask: both tiles then
// refer to one solid tile. The table shows which masks get that treatment.
TEST(FillRegion, MasksFullOverATileShareTheSolidTile) {
  const color::PixelFormat rgb8{color::ColorMode::Rgb, color::SampleFormat::U8, false};
  const struct {
    color::SampleFormat mask_sample;
    float coverage;
    bool shared;
  } cases[] = {
      {color::SampleFormat::U8, 1.0f, true},
      {color::SampleFormat::U16, 1.0f, true},
      {color::SampleFormat::U8, 0.99f, false},
      {color::SampleFormat::F32, 1.0f, false}, // float masks take the per-pixel path
  };
  for (const auto &c : cases) {
    raster::Surface surface = raster::new_surface(rgb8);
    raster::Surface mask = raster::new_surface({color::ColorMode::Grayscale, c.mask_sample, false});
    raster::fill_rect(mask, {0, 0, 512, 256}, std::vector<float>{c.coverage});
    ASSERT_TRUE(engine::fill_region_with_color(surface, {0, 0, 512, 256}, {0, 0, 1, 1}, &mask));
    EXPECT_EQ(surface.tiles.at({0, 0}) == surface.tiles.at({1, 0}), c.shared)
        << static_cast<int>(c.mask_sample) << " " << c.coverage;
    std::vector<float> pixel(3);
    // Read in the second tile. Blue was 0 before, so the result equals the coverage, whichever
    // path was taken.
    raster::read_pixel_f32(surface, 300, 100, pixel);
    EXPECT_NEAR(pixel[2], c.coverage, 0.5f / 255);
  }
}

TEST(FillRegion, RegionFullySetReadsEveryPixel) {
  raster::Surface u8 = raster::new_surface(engine_test::rgba8_grey());
  // 300 pixels cross the boundary at 256, so the check has to look into two tiles.
  raster::fill_rect(u8, {0, 0, 300, 10}, std::vector<float>{1});
  EXPECT_TRUE(engine::region_fully_set(u8, {0, 0, 300, 10}));
  EXPECT_FALSE(engine::region_fully_set(u8, {0, 0, 300, 11})); // the default pixel is 0
  // A single pixel in the far corner, one 8-bit step short of full, is enough for a no.
  raster::fill_rect(u8, {299, 9, 300, 10}, std::vector<float>{254.0f / 255});
  EXPECT_FALSE(engine::region_fully_set(u8, {0, 0, 300, 10}));
  raster::Surface full = raster::new_surface_filled(
      {color::ColorMode::Grayscale, color::SampleFormat::F32, false}, std::vector<float>{1});
  // Nothing was painted, so the answer rests on the default pixel of 1. It holds for negative
  // coordinates as well.
  EXPECT_TRUE(engine::region_fully_set(full, {-600, -600, 600, 600}));
  raster::fill_rect(full, {5, 5, 6, 6}, std::vector<float>{0.999f});
  // Float samples get no tolerance: 0.999 doesn't count as set.
  EXPECT_FALSE(engine::region_fully_set(full, {0, 0, 10, 10}));
  // The region starts right after the altered pixel at (5, 5). What lies outside the region has no
  // say.
  EXPECT_TRUE(engine::region_fully_set(full, {6, 6, 10, 10}));
}

// Fills a run of tiles and gives back new tiles beside their keys, leaving the target as it was. A
// null tile in the result means there is nothing to replace.
TEST(FillRegion, MaskedTilesCopyOnFirstChangeAndHonourStop) {
  raster::Surface surface = raster::new_surface(engine_test::rgba8);
  raster::fill_rect(surface, {0, 0, 256, 256}, std::vector<float>{0, 0, 1, 1});
  // One clear pixel within the opaque blue, which later tells whether alpha is kept or filled in.
  raster::fill_rect(surface, {10, 10, 11, 11}, std::vector<float>{0, 0, 1, 0});
  const raster::TilePtr held = surface.tiles.at({0, 0});
  // The fill refers to this flag rather than copying it, so setting it later reaches the fill that
  // was already built.
  std::atomic<bool> stop{false};
  engine::MaskedFill fill{surface, {0, 0, 512, 256}, nullptr, {0, 0, 1},        1.0f,
                          true,    nullptr,          nullptr, "filling pixels", stop};
  // The surface has a tile at {0, 0} but none at {1, 0}, so the run covers both situations.
  const std::vector<raster::TileKey> run{{0, 0}, {1, 0}};
  // the same colour: nothing changes, and a missing tile without a default tile stays missing
  auto same = engine::fill_masked_color_tiles(run, fill);
  ASSERT_TRUE(same);
  // Filling blue with the same blue alters no pixel, so no copy of the tile is made.
  EXPECT_EQ((*same)[0].second, nullptr);
  EXPECT_EQ((*same)[1].second, nullptr);

  fill.colour = {1, 0, 0};
  // With a default tile the missing tile can be painted too, starting from the surface's default
  // pixel.
  fill.default_tile = raster::filled_tile_buffer(surface.format, surface.default_pixel);
  for (const bool keep : {true, false}) {
    fill.keep_alpha = keep;
    auto red = engine::fill_masked_color_tiles(run, fill);
    ASSERT_TRUE(red);
    // Copying a surface shares its tiles, so the results can be put in place here without altering
    // the original.
    raster::Surface painted = surface;
    for (const auto &[key, tile] : *red)
      painted.tiles[key] = tile;
    EXPECT_NE(painted.tiles.at({0, 0}), held);
    EXPECT_EQ(surface.tiles.at({0, 0}), held) << "the target is only read";
    std::vector<float> pixel(4);
    raster::read_pixel_f32(painted, 10, 10, pixel); // transparent under full coverage
    // With `keep` the clear pixel takes the red but stays at alpha 0. Without it the full coverage
    // raises the alpha to 1.
    EXPECT_EQ(pixel, (std::vector<float>{1, 0, 0, keep ? 0.0f : 1.0f}));
    raster::read_pixel_f32(painted, 300, 3, pixel); // from the default tile
    EXPECT_EQ(pixel, (std::vector<float>{1, 0, 0, keep ? 0.0f : 1.0f}));
  }
  stop = true;
  // A stop is not an error. The run still comes back with its keys, but without tiles, so the
  // caller has to look at the flag itself to tell a stop from nothing to change.
  auto stopped = engine::fill_masked_color_tiles(run, fill);
  ASSERT_TRUE(stopped);
  EXPECT_EQ((*stopped)[0].second, nullptr);
  EXPECT_EQ((*stopped)[1].first, (raster::TileKey{1, 0}));
}

} // namespace

namespace {

// A text layer has no pixels of its own; what is lifted is its cached rendering.
TEST(LayerVia, ATypeLayerLiftsItsRendering) {
  structure_test::StructureSession s("A T");
  doc::TextContent text;
  text.cache = raster::new_surface(engine_test::rgba8);
  // The cache is filled by hand in green, so no font or text layout takes part in this test.
  raster::fill_rect(*text.cache, {0, 0, 8, 8}, std::vector<float>{0, 1, 0, 1});
  s.edit_layer("T").content = text;
  s.select("T");
  doc::Selection selection;
  selection.surface = raster::new_surface(engine_test::rgba8_grey());
  raster::fill_rect(selection.surface, {0, 0, 4, 4}, std::vector<float>{1});
  // The selection goes into the current state without a commit and covers a quarter of the green
  // square.
  const_cast<doc::Document &>(s.doc()).selection = selection;
  ASSERT_THAT(s.run("layer.new.layerViaCopy"), testing_support::HasValue());
  EXPECT_EQ(s.tree(), "A T Layer_1");
  std::vector<float> pixel(4);
  raster::read_pixel_f32(engine_test::surface_of(s.layer("Layer 1")), 1, 1, pixel);
  EXPECT_EQ(pixel, (std::vector<float>{0, 1, 0, 1}));
  // Lifting must not turn the text into pixels: the source stays a text layer that can still be
  // edited.
  EXPECT_TRUE(std::holds_alternative<doc::TextContent>(s.layer("T").content));
}

} // namespace
