// Merge Down, Merge Group, Merge Layers, Merge Visible, Flatten Image, Stamp Down and the layer
// export by id and JSON parameters: the tree and the merged record, the pixels against the
// compositor's render of the same layers, the refusals, and undo restoring the very state.

#include "structure_session.hpp"

#include "engine/history.hpp"

#include "layer_cmds/document_passes.hpp"
#include "layer_cmds/layer_export_commands.hpp"

#include "cms/builtin_profiles.hpp"
#include "compose/merged.hpp"
#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"

#include "support/expected_matchers.hpp"

#include "io/openraster_read.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using nlohmann::json;
using structure_test::StructureSession;
using testing_support::HasErrorContaining;
using testing_support::HasValue;

// Paints on a layer of the session by name. The right and bottom edges of the rectangle are
// exclusive, and the coordinates may lie outside the canvas.
void paint_rect(StructureSession &s, const std::string &name, geom::IntRect rect,
                std::vector<float> colour) {
  raster::fill_rect(engine_test::surface_of(s.edit_layer(name)), rect, colour);
}

// The canvas as the compositor renders the whole document.
std::vector<float> composite(const doc::Document &document) {
  // Rendering goes to 8-bit RGB with alpha, so two composites can be compared exactly as long as
  // both were rounded in the same places.
  const raster::Surface flat = compose::flatten_to_surface(
      document, doc::canvas_rect(document), {color::ColorMode::Rgb, color::SampleFormat::U8, true});
  return raster::read_rect_f32(flat, doc::canvas_rect(document));
}

// A session with two overlapping half-transparent layers over an opaque one.
StructureSession painted(const char *tree) {
  // The tree text must contain A, B and C, in whatever nesting. B and C overlap in 6..10 both
  // ways, so a merge that gets order or alpha wrong changes the composite.
  StructureSession s(tree);
  paint_rect(s, "A", {0, 0, 16, 16}, {0, 0, 1, 1});
  paint_rect(s, "B", {2, 2, 10, 10}, {1, 0, 0, 0.5f});
  paint_rect(s, "C", {6, 6, 14, 14}, {0, 1, 0, 0.75f});
  return s;
}

// A merge must not be visible in the image. Each case compares the composite before and after,
// then the tree, the name that survives, the step name and one undo.
TEST(LayerMerge, MergesKeepTheCompositeAndTheirRecords) {
  struct Case {
    const char *what;
    const char *tree;
    const char *active;
    std::vector<std::string> selected;
    const char *command;
    const char *expected;
    const char *merged; // the merged layer's name
    const char *step;
  };
  // Merge Down keeps the lower layer's name, while Merge Layers takes that of the topmost one.
  // With one layer selected Merge Layers turns into another command, and the step name shows
  // which: Merge Down for a pixel layer, Merge Group for a group. Taking B out of G leaves the
  // group behind, empty.
  const Case cases[] = {
      {"merge down into the layer below",
       "A B C",
       "C",
       {},
       "layer.mergeDown",
       "A B",
       "B",
       "Merge Down"},
      {"merge down onto the Background",
       "A B C",
       "B",
       {},
       "layer.mergeDown",
       "A C",
       "A",
       "Merge Down"},
      {"merge layers of two", "A B C", "C", {"B"}, "layer.mergeLayers", "A C", "C", "Merge Layers"},
      {"merge layers across groups lands at the top one",
       "A G[B] C",
       "C",
       {"B"},
       "layer.mergeLayers",
       "A G[] C",
       "C",
       "Merge Layers"},
      {"one selected pixel layer merges down",
       "A B C",
       "C",
       {},
       "layer.mergeLayers",
       "A B",
       "B",
       "Merge Down"},
      {"one selected group merges as a group",
       "A G[B C]",
       "G",
       {},
       "layer.mergeLayers",
       "A G",
       "G",
       "Merge Group"},
      {"merge group", "A G[B C]", "G", {}, "layer.mergeGroup", "A G", "G", "Merge Group"},
  };
  for (const Case &c : cases) {
    StructureSession s = painted(c.tree);
    s.select(c.active, c.selected);
    // Holding on to the earlier state lets the test render it now and check later that undo
    // returns to it.
    const engine::DocState before = s.entry().state;
    const std::vector<float> expected = composite(*before);
    ASSERT_THAT(s.run(c.command), HasValue()) << c.what;
    EXPECT_EQ(s.tree(), c.expected) << c.what;
    EXPECT_EQ(s.active_name(), c.merged) << c.what;
    EXPECT_EQ(engine::history_list(s.entry().history).back(), c.step) << c.what;
    EXPECT_EQ(composite(s.doc()), expected) << c.what;
    // The merged layer is either the top one or, when another layer lies above it as in "A C"
    // after merging B into A, the active one.
    const doc::Layer &merged =
        s.doc().layers.back().name == c.merged
            ? s.doc().layers.back()
            : *doc::find_layer_by_id(s.doc().layers, *s.entry().active_layer);
    // A merged group must end up as a pixel layer too.
    EXPECT_TRUE(std::holds_alternative<doc::RasterContent>(merged.content)) << c.what;
    EXPECT_EQ(merged.blend, doc::BlendMode::Normal) << c.what;
    ASSERT_TRUE(engine::undo(s.engine));
    EXPECT_EQ(s.entry().state, before) << c.what;
  }
}

TEST(LayerMerge, MergedLayerIsTheCompositorsRenderOfItsLayers) {
  StructureSession s = painted("A B C");
  s.select("C", {"B"});
  // A copy of the document without its lowest layer, so the reference render holds B and C and
  // nothing of the opaque A.
  doc::Document scratch = s.doc();
  scratch.layers.erase(scratch.layers.begin());
  const raster::Surface expected = compose::flatten_to_surface(
      scratch, {0, 0, 16, 16}, {color::ColorMode::Rgb, color::SampleFormat::U8, true});
  const auto merged = s.run("layer.mergeLayers");
  ASSERT_THAT(merged, HasValue());
  const doc::Layer &layer = s.doc().layers.back();
  EXPECT_EQ((*merged)["layer"], layer.id);
  // The result takes C's name but is a new layer with an id of its own.
  EXPECT_NE(layer.id, s.ids.at("C"));
  EXPECT_EQ(raster::read_rect_f32(engine_test::surface_of(layer), {0, 0, 16, 16}),
            raster::read_rect_f32(expected, {0, 0, 16, 16}));
  EXPECT_EQ(engine::selected_layer_ids(s.entry()), std::vector<std::uint64_t>{layer.id});
}

// The lower layer survives with its id, blend mode, locks, label and link group, and takes in the
// pixels of the upper one. B and C are both clipped here, and the result stays clipped as B was.
TEST(LayerMerge, MergeDownKeepsWhatTheLowerLayerIs) {
  StructureSession s("A B* C* D");
  doc::Layer &b = s.edit_layer("B");
  b.blend = doc::BlendMode::Multiply;
  // The lock on the lower layer does not stop this merge and is still set afterwards.
  b.locks.pixels = true;
  b.label = doc::LabelColor::Red;
  b.link_group = 4;
  s.edit_layer("C").opacity = 0.5f;
  s.select("C");
  ASSERT_THAT(s.run("layer.mergeDown"), HasValue(json()));
  EXPECT_EQ(s.tree(), "A B* D");
  const doc::Layer &merged = s.layer("B");
  EXPECT_EQ(merged.id, s.ids.at("B"));
  EXPECT_EQ(merged.blend, doc::BlendMode::Multiply);
  EXPECT_TRUE(merged.locks.pixels);
  EXPECT_EQ(merged.label, doc::LabelColor::Red);
  EXPECT_EQ(merged.link_group, 4u);
  // The upper layer's opacity of 0.5 is not carried over to the merged record.
  EXPECT_EQ(merged.opacity, 1.0f);

  // A base merged with a layer not clipped to it stays unclipped; its clipped layer stays.
  StructureSession t("A B K*");
  t.select("B");
  ASSERT_THAT(t.run("layer.mergeDown"), HasValue());
  // K was clipped to B. With B gone into A, it now rests on A and keeps its flag.
  EXPECT_EQ(t.tree(), "A K*");
}

// B reaches four pixels past the left edge. Merged into an ordinary layer that part is kept, but a
// Background ends at the canvas, so the pixel at x = -2 is empty there.
TEST(LayerMerge, MergeDownPixelsOutsideTheCanvas) {
  for (const bool background : {false, true}) {
    StructureSession s(background ? "Background B" : "A B", 8, 8);
    paint_rect(s, "B", {-4, 0, 4, 4}, {1, 0, 0, 1});
    s.select("B");
    ASSERT_THAT(s.run("layer.mergeDown"), HasValue());
    const doc::Layer &merged = s.doc().layers.front();
    std::vector<float> outside(4);
    raster::read_pixel_f32(engine_test::surface_of(merged), -2, 1, outside);
    EXPECT_EQ(outside[3], background ? 0.0f : 1.0f) << background;
  }
}

// The group's opacity stays a setting of the merged layer and is not worked into the pixels, or it
// would count twice. The label is not carried over.
TEST(LayerMerge, MergeGroupBakesContentAndCarriesOpacity) {
  StructureSession s = painted("A G[B C]");
  doc::Layer &g = s.edit_layer("G");
  g.opacity = 0.5f;
  g.label = doc::LabelColor::Blue;
  s.select("G");
  // Rendered after the edits above, so the half opacity of the group is part of the reference.
  const std::vector<float> expected = composite(s.doc());
  ASSERT_THAT(s.run("layer.mergeGroup"), HasValue(json{{"layer", s.ids.at("G")}}));
  const doc::Layer &merged = s.layer("G");
  EXPECT_EQ(merged.opacity, 0.5f);
  EXPECT_EQ(merged.blend, doc::BlendMode::Normal);
  EXPECT_EQ(merged.label, doc::LabelColor::None);
  std::vector<float> inner(4);
  // At this point B alone is painted inside the group. Its alpha of 0.5 must be unchanged; with
  // the group's opacity baked in it would be 0.25.
  raster::read_pixel_f32(engine_test::surface_of(merged), 3, 3, inner);
  EXPECT_NEAR(inner[3], 0.5f, 0.003f); // B alone at full group opacity
  const std::vector<float> after = composite(s.doc());
  // The merged pixels are rounded to 8 bits before the group's opacity is applied, so the two
  // renders may differ by about one step and exact equality would be too strict.
  for (std::size_t i = 0; i < after.size(); ++i)
    ASSERT_NEAR(after[i], expected[i], 1.5f / 255) << i;
}

// Each refusal must name its reason and leave the document state as it was.
TEST(LayerMerge, Refusals) {
  struct Case {
    const char *what;
    const char *tree;
    const char *active;
    std::vector<std::string> selected;
    const char *command;
    json params;
    const char *error;
  };
  // Merge Down looks for a layer within the same group: in "A G[B C]" B has none below it,
  // although A lies under the group. An unknown id is answered with the ids that do exist.
  const Case cases[] = {
      {"the bottom layer",
       "A B",
       "A",
       {},
       "layer.mergeDown",
       json::object(),
       "no layer below to merge into"},
      {"the bottom of a group",
       "A G[B C]",
       "B",
       {},
       "layer.mergeDown",
       json::object(),
       "no layer below to merge into"},
      {"a pixel layer as group",
       "A B",
       "B",
       {},
       "layer.mergeGroup",
       json::object(),
       "Merge Group needs a group"},
      {"a hidden group",
       "A -G[B]",
       "G",
       {},
       "layer.mergeGroup",
       json::object(),
       "the group is hidden"},
      {"every selected layer hidden",
       "A -B -C",
       "C",
       {"B"},
       "layer.mergeLayers",
       json::object(),
       "the selected layers are all hidden"},
      {"a missing layer",
       "A B",
       "B",
       {},
       "layer.mergeDown",
       {{"layer", 999999}},
       "no such layer 999999; the document's layers are"},
  };
  for (const Case &c : cases) {
    StructureSession s(c.tree);
    s.select(c.active, c.selected);
    const engine::DocState before = s.entry().state;
    EXPECT_THAT(s.run(c.command, c.params), HasErrorContaining(c.error)) << c.what;
    EXPECT_EQ(s.entry().state, before) << c.what;
  }
}

// A hidden layer in the selection is removed by the merge but adds no pixels to it.
TEST(LayerMerge, MergeLayersDropsHiddenListedLayers) {
  StructureSession s = painted("A -B C");
  s.select("C", {"B"});
  ASSERT_THAT(s.run("layer.mergeLayers"), HasValue());
  EXPECT_EQ(s.tree(), "A C");
  std::vector<float> pixel(4);
  // B covers this point and C does not, so an alpha of 0 shows that the hidden B was left out.
  raster::read_pixel_f32(engine_test::surface_of(s.doc().layers.back()), 3, 3, pixel);
  EXPECT_EQ(pixel[3], 0.0f);
}

// The visible layers come together at the place of the lowest one, and the hidden H stays where it
// is. The result takes A's name and pixel lock but has a new id.
TEST(LayerMerge, MergeVisibleKeepsHiddenLayersInPlace) {
  StructureSession s = painted("A -H B G[C]");
  s.edit_layer("A").locks.pixels = true;
  const std::vector<float> expected = composite(s.doc());
  ASSERT_THAT(s.run("layer.mergeVisible"), HasValue(json()));
  EXPECT_EQ(s.tree(), "A -H");
  EXPECT_NE(s.doc().layers.front().id, s.ids.at("A"));
  EXPECT_TRUE(s.doc().layers.front().locks.pixels);
  EXPECT_EQ(s.active_name(), "A");
  EXPECT_EQ(composite(s.doc()), expected);
  EXPECT_EQ(engine::history_list(s.entry().history).back(), "Merge Visible");
  // One visible layer has nothing to merge with.
  EXPECT_THAT(StructureSession("A -B").run("layer.mergeVisible"),
              HasErrorContaining("there are not enough visible layers to merge"));
}

// The canvas is 8 x 8. A is half-transparent red on the left half, B is a hidden green over
// everything, and C is a blue band along the bottom that reaches past both sides.
TEST(LayerMerge, FlattenGivesOneOpaqueBackgroundOverWhite) {
  StructureSession s("A -B G[C]", 8, 8);
  paint_rect(s, "A", {0, 0, 4, 8}, {1, 0, 0, 0.5f});
  paint_rect(s, "B", {0, 0, 8, 8}, {0, 1, 0, 1});
  paint_rect(s, "C", {-4, 6, 12, 8}, {0, 0, 1, 1});
  // A fully locked group does not keep the image from being flattened.
  s.edit_layer("G").locks.all = true;
  const engine::DocState before = s.entry().state;
  ASSERT_THAT(s.run("layer.flattenImage"), HasValue(json()));
  ASSERT_EQ(s.doc().layers.size(), 1u);
  const doc::Layer &background = s.doc().layers.front();
  EXPECT_EQ(s.tree(), "Background");
  EXPECT_EQ(background.locks, (doc::Locks{true, false, true, false, false}));
  const auto pixels = raster::read_rect_f32(engine_test::surface_of(background), {0, 0, 8, 8});
  // Half red over white leaves red at full and brings green to a half, with the alpha at 1.
  EXPECT_EQ(pixels[0], 1.0f);
  EXPECT_NEAR(pixels[1], 0.5f, 1.0f / 255);
  EXPECT_EQ(pixels[3], 1.0f);
  // Each pixel takes four values, so 20 is where pixel 5 of the first row starts. It lies to the
  // right of A and must be plain white, which also shows that the hidden green was dropped.
  EXPECT_EQ(std::vector<float>(pixels.begin() + 20, pixels.begin() + 24),
            (std::vector<float>{1, 1, 1, 1}));
  // The last pixel is in the bottom right corner, within the blue band.
  EXPECT_EQ(std::vector<float>(pixels.end() - 4, pixels.end()), (std::vector<float>{0, 0, 1, 1}));
  std::vector<float> outside(4);
  // The band went on to x = -4, but the flattened layer ends at the canvas.
  raster::read_pixel_f32(engine_test::surface_of(background), -2, 7, outside);
  EXPECT_EQ(outside[3], 0.0f);
  EXPECT_EQ(s.active_name(), "Background");

  // Copied as a number because the next run replaces the state that `background` refers to.
  // Flattening an already flat image still makes a new layer, and with it a step to undo.
  const std::uint64_t first = background.id;
  ASSERT_THAT(s.run("layer.flattenImage"), HasValue());
  EXPECT_NE(s.doc().layers.front().id, first);
  ASSERT_TRUE(engine::undo(s.engine));
  ASSERT_TRUE(engine::undo(s.engine));
  EXPECT_EQ(s.entry().state, before);

  // With no layers at all the result is still a Background, white into its far corner.
  StructureSession empty("");
  ASSERT_THAT(empty.run("layer.flattenImage"), HasValue());
  EXPECT_EQ(
      raster::read_rect_f32(engine_test::surface_of(empty.doc().layers.front()), {15, 15, 16, 16}),
      (std::vector<float>{1, 1, 1, 1}));
}

} // namespace

namespace {

using nlohmann::json;
using structure_test::StructureSession;
using testing_support::HasErrorContaining;
using testing_support::HasValue;

// Stamp Down with one layer paints it into the layer below and keeps the upper one. The lower
// layer stays hidden and locked as it was, but its opacity goes into the pixels and is set back to
// full.
TEST(LayerStamp, OneLayerIntoTheLayerBelow) {
  StructureSession s = painted("A B C");
  doc::Layer &b = s.edit_layer("B");
  b.opacity = 0.5f;
  b.visible = false;
  b.locks.transparency = true;
  // The reference is B and C without A. B is made visible in this copy because the compositor
  // would leave a hidden layer out, while the stamp does use its pixels.
  doc::Document pair = s.doc();
  pair.layers.erase(pair.layers.begin());
  pair.layers.front().visible = true;
  const raster::Surface expected = compose::flatten_to_surface(
      pair, {0, 0, 16, 16}, {color::ColorMode::Rgb, color::SampleFormat::U8, true});
  // A copy of the layer, taken before the command so that its pixels can be compared afterwards.
  const doc::Layer upper = s.layer("C");
  s.select("C");
  // The id returned is that of the stamped upper layer, which also stays active, and not that of
  // the layer painted into.
  ASSERT_THAT(s.run("layer.stampDown"), HasValue(json{{"layer", s.ids.at("C")}}));
  EXPECT_EQ(s.tree(), "A -B C");
  const doc::Layer &merged = s.layer("B");
  EXPECT_EQ(merged.opacity, 1.0f);
  EXPECT_TRUE(merged.locks.transparency);
  EXPECT_EQ(raster::read_rect_f32(engine_test::surface_of(merged), {0, 0, 16, 16}),
            raster::read_rect_f32(expected, {0, 0, 16, 16}));
  EXPECT_EQ(engine_test::surface_of(s.layer("C")).tiles, engine_test::surface_of(upper).tiles);
  EXPECT_EQ(s.active_name(), "C");
  EXPECT_EQ(engine::history_list(s.entry().history).back(), "Stamp Down");
}

// With several layers selected the sources are kept and the result goes into a new layer just
// above the topmost of them, named after it. That new layer is then the sole selected one, and the
// step has a name of its own.
TEST(LayerStamp, SeveralIntoANewLayerAbove) {
  StructureSession s = painted("A B -C D");
  s.select("C", {"A", "B"});
  const auto made = s.run("layer.stampDown");
  ASSERT_THAT(made, HasValue());
  EXPECT_EQ(s.tree(), "A B -C C_(merged) D");
  EXPECT_EQ((*made)["layer"], s.ids.at("C (merged)"));
  EXPECT_EQ(engine::selected_layer_ids(s.entry()),
            std::vector<std::uint64_t>{s.ids.at("C (merged)")});
  EXPECT_EQ(engine::history_list(s.entry().history).back(), "Stamp Layers");
}

TEST(LayerStamp, Refusals) {
  struct Case {
    const char *what;
    const char *tree;
    const char *active;
    json params;
    const char *error;
  };
  // The order of the checks shows in the third case: C is hidden and has a group below it, and the
  // answer is about the group. The hidden text comes up once the layer below is a pixel layer.
  const Case cases[] = {
      {"the bottom of a group", "A G[B C]", "B", json::object(),
       "there is no layer below to stamp into"},
      {"a group below", "G[B] C", "C", json::object(), "the layer below is not a pixel layer"},
      {"a hidden layer over a group", "G[B] -C", "C", json::object(),
       "the layer below is not a pixel layer"},
      {"a locked layer below", "A B", "B", json::object(), "the layer below is locked"},
      {"a hidden active layer", "A -B", "B", json::object(), "the layer is hidden"},
      {"an array", "A B", "B", json::array({1}), "invalid parameters for `layer.stampDown`"},
  };
  for (const Case &c : cases) {
    StructureSession s(c.tree);
    // The case is picked by its description. One side is turned into a string so that the text is
    // compared and not the pointers.
    if (std::string(c.what) == "a locked layer below")
      s.edit_layer("A").locks.pixels = true;
    s.select(c.active);
    const engine::DocState before = s.entry().state;
    EXPECT_THAT(s.run("layer.stampDown", c.params), HasErrorContaining(c.error)) << c.what;
    EXPECT_EQ(s.entry().state, before) << c.what;
  }
}

} // namespace

namespace {

using nlohmann::json;
using structure_test::StructureSession;
using testing_support::HasErrorContaining;
using testing_support::HasValue;

// One folder per test process, emptied when the process first asks for it: a process id is
// reused, and a file left by an earlier process with the same id would read as written here.
std::string export_dir() {
  // The static is filled on the first call and kept, so later calls do not empty the folder again
  // and the tests in this process can share it.
  static const std::string dir = [] {
    const auto path = std::filesystem::temp_directory_path() /
                      fmt::format("sorvanta-layer-export-{}", ::getpid());
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path.string();
  }();
  return dir;
}

// The export is cut to the painted part within the canvas: 8 wide from x = -3 leaves 5, and the
// height of 7 is inside. Being hidden and set to Multiply does not keep the layer from being
// exported as it is.
TEST(LayerExport, WritesTheTrimmedLayer) {
  StructureSession s("A B");
  raster::fill_rect(engine_test::surface_of(s.edit_layer("A")), {-3, 2, 5, 9},
                    std::vector<float>{1, 0, 0, 0.5f});
  s.edit_layer("A").visible = false;
  s.edit_layer("A").blend = doc::BlendMode::Multiply;
  // The capital letters show that the extension is matched without regard to case, and the path
  // must come back as given.
  const std::string path = export_dir() + "/A.PNG";
  const auto written = s.run("layer.quickExportAsPng", {{"layer", "A"}, {"path", path}});
  ASSERT_THAT(written, HasValue());
  EXPECT_EQ((*written)["path"], path);
  EXPECT_EQ((*written)["width"], 5);
  EXPECT_EQ((*written)["height"], 7);
  EXPECT_EQ((*written)["bytes"], std::filesystem::file_size(path));
  std::ifstream file(path, std::ios::binary);
  char signature[4] = {};
  file.read(signature, 4);
  // A PNG file starts with one byte that is not text, followed by these three letters.
  EXPECT_EQ(std::string(signature + 1, 3), "PNG");

  const auto single = engine::layer_to_new_document(s.doc(), s.ids.at("A"));
  ASSERT_TRUE(single);
  std::vector<float> pixel(4);
  // The one-layer document starts at the corner of the painted area, so its first pixel is already
  // paint.
  raster::read_pixel_f32(engine_test::surface_of(single->layers.front()), 0, 0, pixel);
  EXPECT_NEAR(pixel[3], 0.5f, 0.003f);
  // Exporting does not change the document and adds no step to the history.
  EXPECT_EQ(engine::history_list(s.entry().history).size(), 1u);
}

// An unpainted layer, a missing path and an extension that does not suit the command are each
// refused before a file is written.
TEST(LayerExport, Refusals) {
  StructureSession s("A B");
  raster::fill_rect(engine_test::surface_of(s.edit_layer("A")), {0, 0, 4, 4},
                    std::vector<float>{1, 0, 0, 1});
  const std::string jpeg = export_dir() + "/A.jpg";
  const struct {
    const char *command;
    json params;
    const char *error;
  } cases[] = {
      {"layer.exportAs", {{"layer", "B"}, {"path", jpeg}}, "the layer is empty"},
      {"layer.exportAs",
       {{"layer", "A"}},
       "invalid parameters for `layer.exportAs`: missing `path` (UIs ask for one)"},
      {"layer.quickExportAsPng",
       {{"layer", "A"}, {"path", jpeg}},
       "invalid parameters for `layer.quickExportAsPng`: Quick Export as PNG writes .png files"},
  };
  for (const auto &c : cases)
    EXPECT_THAT(s.run(c.command, c.params), HasErrorContaining(c.error)) << c.params;
  // Has to come before the export below, which writes to this same path.
  EXPECT_FALSE(std::filesystem::exists(jpeg));
  // The 4 x 4 square at 50 % becomes 2 x 2.
  const auto scaled = s.run("layer.exportAs", {{"layer", "A"}, {"path", jpeg}, {"scale", 50}});
  ASSERT_THAT(scaled, HasValue());
  EXPECT_EQ((*scaled)["width"], 2);
  EXPECT_EQ((*scaled)["height"], 2);
  EXPECT_TRUE(std::filesystem::exists(jpeg));
}

// The export goes through the save dispatcher, so a layered target keeps the layer as a layer.
TEST(LayerExport, AnOpenRasterTargetHoldsTheLayer) {
  // The painted area is 3 wide and 2 high, which is the size the reopened document must have.
  StructureSession s("A B");
  raster::fill_rect(engine_test::surface_of(s.edit_layer("A")), {1, 1, 4, 3},
                    std::vector<float>{0, 1, 0, 1});
  const std::string path = export_dir() + "/A.ORA";
  const auto written = s.run("layer.exportAs", {{"layer", "A"}, {"path", path}});
  ASSERT_THAT(written, HasValue());
  EXPECT_EQ((*written)["bytes"], std::filesystem::file_size(path));
  std::ifstream file(path, std::ios::binary);
  // The file is read back from disk through the reader, so the test covers what was really written
  // and not just the reported size.
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  auto reopened = io::read_openraster("A.ora", bytes);
  ASSERT_THAT(reopened, HasValue());
  EXPECT_EQ(reopened->document.size.width, 3u);
  EXPECT_EQ(reopened->document.size.height, 2u);
  ASSERT_EQ(reopened->document.layers.size(), 1u);
  EXPECT_EQ(reopened->document.layers[0].name, "A");
}

// The scale in percent applies to the width, and the height follows from the rounded width: 101 at
// 50 % gives 51, and 40 times 51/101 is 20.2, so 20. The result reports the final size.
TEST(LayerExport, ScaleResizesByTheWidth) {
  const struct {
    json scale;
    int width;
    int height;
  } cases[] = {
      {50, 51, 20},        // 50.5 rounds up; the height follows in proportion
      {100.0005, 101, 40}, // within a thousandth of 100: no resize
      {0, 1, 1},           // clamped to 1 %; no side below one pixel
      {5000, 1010, 400},   // clamped to 1000 %
      {"half", 101, 40},   // not a number: 100 %
  };
  for (const auto &c : cases) {
    // The canvas is larger than the painted 101 x 40, so the trim to the canvas takes nothing away
    // and the scale alone decides the size.
    StructureSession s("A", 120, 50);
    raster::fill_rect(engine_test::surface_of(s.edit_layer("A")), {0, 0, 101, 40},
                      std::vector<float>{0, 0, 1, 1});
    // The cases write to the same file in turn, so each export has to replace the one before.
    const std::string path = export_dir() + "/scaled.png";
    const auto written =
        s.run("layer.exportAs", {{"layer", "A"}, {"path", path}, {"scale", c.scale}});
    ASSERT_THAT(written, HasValue()) << c.scale;
    EXPECT_EQ((*written)["width"], c.width) << c.scale;
    EXPECT_EQ((*written)["height"], c.height) << c.scale;
    EXPECT_EQ(engine::history_list(s.entry().history).size(), 1u);
  }
}

// Reads a file whole and in binary mode, so the bytes can be searched for chunk names. A file that
// cannot be opened gives an empty string.
std::string file_bytes(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

TEST(LayerExport, EmbedsTheDocumentsProfileAndResolution) {
  StructureSession s("A");
  raster::fill_rect(engine_test::surface_of(s.edit_layer("A")), {0, 0, 3, 3},
                    std::vector<float>{0, 1, 0, 1});
  const std::string plain = export_dir() + "/plain.png";
  ASSERT_THAT(s.run("layer.quickExportAsPng", {{"layer", "A"}, {"path", plain}}), HasValue());
  // iCCP is the PNG chunk that holds a colour profile and pHYs the one for the pixel density.
  // Neither may appear while the document has no profile and no resolution set.
  EXPECT_EQ(file_bytes(plain).find("iCCP"), std::string::npos);
  EXPECT_EQ(file_bytes(plain).find("pHYs"), std::string::npos);

  // Profile and resolution are set in the current state directly, without a command or a history
  // step.
  doc::Document &document = const_cast<doc::Document &>(s.doc());
  document.icc_profile = cms::builtin_profile(cms::BuiltinProfile::AdobeRgbCompat);
  document.resolution_dpi = 300;
  const std::string tagged = export_dir() + "/tagged.png";
  ASSERT_THAT(s.run("layer.quickExportAsPng", {{"layer", "A"}, {"path", tagged}}), HasValue());
  EXPECT_NE(file_bytes(tagged).find("iCCP"), std::string::npos);
  EXPECT_NE(file_bytes(tagged).find("pHYs"), std::string::npos);
  // The one-layer document carries both values too, which is how they reach the written file.
  const auto single = engine::layer_to_new_document(s.doc(), s.ids.at("A"));
  ASSERT_TRUE(single);
  EXPECT_EQ(single->icc_profile, document.icc_profile);
  EXPECT_EQ(single->resolution_dpi, 300.0f);
}

TEST(LayerExport, TheOneLayerDocumentKeepsTheModeAndDepth) {
  const struct {
    color::ColorMode mode;
    color::SampleFormat depth;
    // The mode of the layer's pixels, which differs from the document's for some modes: Indexed
    // uses RGB layers, Duotone and Bitmap use grey ones.
    color::ColorMode layer_mode;
  } cases[] = {
      {color::ColorMode::Indexed, color::SampleFormat::U8, color::ColorMode::Rgb},
      {color::ColorMode::Cmyk, color::SampleFormat::U16, color::ColorMode::Cmyk},
      {color::ColorMode::Duotone, color::SampleFormat::U8, color::ColorMode::Grayscale},
      {color::ColorMode::Bitmap, color::SampleFormat::U8, color::ColorMode::Grayscale},
  };
  for (const auto &c : cases) {
    doc::Document document = doc::new_document("D", 8, 8, c.mode, c.depth);
    raster::Surface pixels = raster::new_surface({c.layer_mode, c.depth, true});
    // A value for each colour channel of the layer, followed by a full alpha.
    std::vector<float> colour(color::channel_count(c.layer_mode), 0.25f);
    colour.push_back(1);
    raster::fill_rect(pixels, {2, 2, 4, 5}, colour);
    document.layers.push_back(doc::new_layer("L", doc::RasterContent{std::move(pixels)}));
    // Done while the document is still owned here, since it is moved into an engine further down.
    const auto single = engine::layer_to_new_document(document, document.layers[0].id);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->mode, c.mode);
    EXPECT_EQ(single->depth, c.depth);
    EXPECT_EQ(single->size.width, 2u);
    EXPECT_EQ(single->size.height, 3u);
    // The pixels are taken over in the layer's own format and not converted to the document's
    // mode.
    EXPECT_EQ(engine_test::surface_of(single->layers.front()).format,
              (color::PixelFormat{c.layer_mode, c.depth, true}));
    if (c.layer_mode != color::ColorMode::Grayscale)
      continue;
    // grey documents are written as grey, here without alpha since the layer is opaque (PNG
    // colour type 0)
    engine::Engine engine = engine::engine_new(engine::command_catalogue());
    engine::add_document(engine, std::move(document));
    const std::string path = export_dir() + "/grey.png";
    // No layer is named, so the document's active one is exported.
    ASSERT_THAT(engine::execute_and_wait(engine, "layer.quickExportAsPng", {{"path", path}}),
                HasValue());
    // In a PNG the 8-byte signature is followed by the header chunk's length and type, then width
    // and height, four bytes each. That makes 24, with the bit depth at 24 and the colour type at
    // 25.
    EXPECT_EQ(file_bytes(path).at(25), 0);
  }
}

} // namespace

namespace {

// The check and the move are separate passes, so a caller can look at the surfaces first and
// refuse the move before one has been changed. The check reports through the `fits` reference it
// is given.
TEST(DocumentPasses, MoveCheckAndMove) {
  raster::Surface surface = raster::new_surface(engine_test::rgba8);
  bool fits = true;
  engine::MoveBoundsCheckPass{fits, 5, 5}(surface, false);
  EXPECT_TRUE(fits); // nothing painted moves any distance
  raster::fill_rect(surface, {10, 10, 20, 20}, std::vector<float>{1, 0, 0, 1});
  // The right edge is at 20, and 20 + max - 19 is one past the largest 32-bit value. The last
  // painted column, 19, would still fit, so this is the tightest case that has to fail.
  engine::MoveBoundsCheckPass{fits, std::numeric_limits<std::int32_t>::max() - 19, 0}(surface,
                                                                                      false);
  EXPECT_FALSE(fits); // the exclusive right edge would pass the range
  // The flag is set again by hand so that the failure above cannot carry over into the next check.
  fits = true;
  // Negative positions are within the range, so moving off the left of the origin is allowed.
  engine::MoveBoundsCheckPass{fits, -30, 7}(surface, false);
  EXPECT_TRUE(fits);
  engine::MoveSurfacePass{-30, 7}(surface, false);
  // The square 10..20 both ways, moved by -30 and 7, ends at -20..-10 x 17..27.
  EXPECT_EQ(raster::content_bounds(surface), (geom::IntRect{-20, 17, -10, 27}));
  // A grey value is repeated in all three channels without being changed.
  EXPECT_EQ(engine::gray_ramp(128.0f / 255),
            (std::array<float, 3>{128.0f / 255, 128.0f / 255, 128.0f / 255}));
}

TEST(DocumentPasses, FramesAndResampling) {
  std::vector<raster::Surface> frames;
  std::vector<std::uint32_t> times;
  // The pass holds references to both lists, so it can add to them although it is const itself.
  // The lists must outlive it.
  const engine::CollectFramePass collect{frames, engine_test::rgba8, times};
  // Each call adds one frame and its time together, so the two lists stay the same length and in
  // order.
  for (std::uint32_t t : {40u, 80u})
    EXPECT_TRUE(collect(engine_test::small_document(4, 3, 1), t));
  EXPECT_EQ(frames.size(), 2u);
  EXPECT_EQ(times, (std::vector<std::uint32_t>{40, 80}));

  raster::Surface surface = raster::new_surface(engine_test::rgba8);
  raster::fill_rect(surface, {0, 0, 8, 8}, std::vector<float>{1, 0, 0, 1});
  // Factors of 2 both ways turn the painted 8 x 8 into 16 x 16, with the corner at the origin
  // staying in place.
  engine::ResampleSurfacePass{2, 2, 0, {0, 0, 8, 8}}(surface, false);
  EXPECT_EQ(raster::content_bounds(surface), (geom::IntRect{0, 0, 16, 16}));
}

} // namespace
