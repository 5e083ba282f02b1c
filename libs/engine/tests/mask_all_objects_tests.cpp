// "layer.maskAllObjects" by id and JSON parameters: the mask's pixels over a bright square,
// which image it looks at (the layer's pixels or the composite), undo and redo, and refusals.

#include "structure_session.hpp"

#include "engine/history.hpp"

#include "raster/region.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using structure_test::StructureSession;
using testing_support::HasErrorContaining;
using testing_support::HasErrorText;
using testing_support::HasValue;

// The rectangle is half-open: columns 20 to 43 and rows 16 to 39, so 24 by 24, or 576 pixels.
// `square_iou` and the bounds checks both rely on this.
constexpr geom::IntRect kSquare{20, 16, 44, 40};

// A dark canvas-filling layer with a bright square in it.
void paint_subject(StructureSession &s, const std::string &name) {
  // The fills go straight into the layer's surface, without a command, so they add no history
  // step. The background must come first, because the square is painted over it.
  raster::Surface &surface = engine_test::surface_of(s.edit_layer(name));
  raster::fill_rect(surface, {0, 0, 64, 56}, std::vector<float>{0.1f, 0.15f, 0.2f, 1});
  raster::fill_rect(surface, kSquare, std::vector<float>{0.95f, 0.9f, 0.3f, 1});
}

// The share of mask pixels at or above one half that agree with the square.
double square_iou(const doc::Mask &mask) {
  // The mask has one channel, so the read gives one float per pixel, row after row, 64 to a row.
  const std::vector<float> values = raster::read_rect_f32(mask.surface, {0, 0, 64, 56});
  // Intersection over union: `both` counts pixels in the square and in the mask, `either` those in
  // at least one of them. A mask of the right size shifted by one column scores 552 / 600 = 0.92
  // and passes the 0.9 limit; shifted by two columns it scores 528 / 624 = 0.85 and fails.
  double both = 0, either = 0;
  for (std::int32_t y = 0; y < 56; ++y)
    for (std::int32_t x = 0; x < 64; ++x) {
      const bool truth = x >= kSquare.x0 && x < kSquare.x1 && y >= kSquare.y0 && y < kSquare.y1;
      const bool found = values[std::size_t(y * 64 + x)] >= 0.5f;
      both += truth && found;
      either += truth || found;
    }
  // The divisor is at least 576, since the square's own pixels count in `either` even when the
  // mask is black.
  return both / either;
}

TEST(MaskAllObjects, MasksTheSubjectOfTheLayersOwnPixels) {
  StructureSession s("A B", 64, 56);
  paint_subject(s, "A");
  // B is active while the command names A, so the test can tell the `layer` parameter from the
  // active layer.
  s.select("B");
  s.edit_layer("A").locks.all = true; // locks are not consulted
  // `state` is a shared pointer to an immutable document, so the comparisons after undo and redo
  // ask for the very same document object, not just an equal one. It is taken after the direct
  // edits, which undo therefore leaves in place.
  const auto before = s.entry().state;
  const auto result = s.run("layer.maskAllObjects", {{"layer", "A"}});
  ASSERT_THAT(result, HasValue());
  // Bounds come as x, y, width and height, not as two corners.
  const auto bounds = (*result)["bounds"].get<std::vector<std::int64_t>>();
  ASSERT_EQ(bounds.size(), 4u);
  EXPECT_NEAR(bounds[0], kSquare.x0, 2);
  EXPECT_NEAR(bounds[1], kSquare.y0, 2);
  // A size may be off by 4 because each of its two edges may be off by 2.
  EXPECT_NEAR(bounds[2], kSquare.x1 - kSquare.x0, 4);
  EXPECT_NEAR(bounds[3], kSquare.y1 - kSquare.y0, 4);

  const doc::Layer &a = s.layer("A");
  ASSERT_TRUE(a.mask);
  EXPECT_EQ(a.mask->surface.format.mode, color::ColorMode::Grayscale);
  EXPECT_EQ(a.mask->surface.format.sample, color::SampleFormat::U8);
  EXPECT_TRUE(a.mask->enabled && a.mask->linked);
  EXPECT_GT(square_iou(*a.mask), 0.9);
  std::vector<float> corner(1);
  raster::read_pixel_f32(a.mask->surface, 0, 0, corner);
  EXPECT_EQ(corner[0], 0.0f);
  // Masking A must neither mask B nor take the active place from it.
  EXPECT_FALSE(s.layer("B").mask);
  EXPECT_EQ(s.active_name(), "B");
  EXPECT_EQ(s.entry().history.current_name, "Mask All Objects");

  const auto after = s.entry().state;
  ASSERT_TRUE(engine::undo(s.engine));
  EXPECT_EQ(s.entry().state, before);
  EXPECT_FALSE(s.layer("A").mask);
  ASSERT_TRUE(engine::redo(s.engine));
  EXPECT_EQ(s.entry().state, after);
}

TEST(MaskAllObjects, ReplacesAMaskAndKeepsTheSelection) {
  StructureSession s("A", 64, 56);
  paint_subject(s, "A");
  s.select("A");
  // Gives the layer a mask beforehand. If that mask stayed and revealed the whole canvas, the
  // score below would be only 576 / 3584 = 0.16.
  ASSERT_THAT(s.run("layer.layerMask.revealAll"), HasValue());
  raster::Surface selection = raster::new_surface(engine_test::rgba8_grey());
  // The selection overlaps the square only in part, 10 by 14 pixels. A mask cut to the selection
  // would score at most 140 / 576 = 0.24, so the result also shows that the selection does not
  // limit the mask.
  raster::fill_rect(selection, {5, 5, 30, 30}, std::vector<float>{1});
  const_cast<doc::Document &>(s.doc()).selection = doc::Selection{std::move(selection)};
  ASSERT_TRUE(s.doc().selection);
  const geom::IntRect canvas{0, 0, 64, 56};
  // Copies the selected pixels before the command runs, so that the last check compares values and
  // not just the presence of a selection.
  const std::vector<float> selected = raster::read_rect_f32(s.doc().selection->surface, canvas);
  ASSERT_THAT(s.run("layer.maskAllObjects"), HasValue());
  EXPECT_GT(square_iou(*s.layer("A").mask), 0.9);
  ASSERT_TRUE(s.doc().selection);
  EXPECT_EQ(raster::read_rect_f32(s.doc().selection->surface, canvas), selected);
}

TEST(MaskAllObjects, AGroupIsMaskedFromTheComposite) {
  StructureSession s("G[A]", 64, 56);
  paint_subject(s, "A");
  // The bright square belongs to the child A, so the group's mask can only follow it if the
  // command looks at the rendered result. The mask must land on the group and leave A without one.
  s.select("G");
  ASSERT_THAT(s.run("layer.maskAllObjects"), HasValue());
  ASSERT_TRUE(s.layer("G").mask);
  EXPECT_GT(square_iou(*s.layer("G").mask), 0.9);
  EXPECT_FALSE(s.layer("A").mask);
}

// Large enough to be read reduced (factor 2) and refined in tiles, each rendered on a worker.
TEST(MaskAllObjects, ALargeCompositeIsReadReducedAndRefined) {
  StructureSession s("G[A]", 480, 400);
  raster::Surface &surface = engine_test::surface_of(s.edit_layer("A"));
  raster::fill_rect(surface, {0, 0, 480, 400}, std::vector<float>{0.1f, 0.15f, 0.2f, 1});
  raster::fill_rect(surface, {150, 120, 330, 290}, std::vector<float>{0.95f, 0.9f, 0.3f, 1});
  s.select("G");
  const auto result = s.run("layer.maskAllObjects");
  ASSERT_THAT(result, HasValue());
  const auto bounds = (*result)["bounds"].get<std::vector<std::int64_t>>();
  // The tolerances are wider than on the small canvas: 3 pixels for a position and twice that for
  // a size. The expected size is 330 - 150 = 180 by 290 - 120 = 170.
  EXPECT_NEAR(bounds[0], 150, 3);
  EXPECT_NEAR(bounds[1], 120, 3);
  EXPECT_NEAR(bounds[2], 180, 6);
  EXPECT_NEAR(bounds[3], 170, 6);
  std::vector<float> inside(1), outside(1);
  // One point well inside the square and one far out in the background. Both must be exact, so
  // away from the edges the mask has to be fully white or fully black.
  raster::read_pixel_f32(s.layer("G").mask->surface, 240, 200, inside);
  raster::read_pixel_f32(s.layer("G").mask->surface, 40, 40, outside);
  EXPECT_EQ(inside[0], 1.0f);
  EXPECT_EQ(outside[0], 0.0f);
}

TEST(MaskAllObjects, Refusals) {
  {
    // A canvas only 3 pixels wide with nothing painted on it. The refusal must keep the same
    // document object and add no undo step.
    StructureSession narrow("A", 3, 40);
    narrow.select("A");
    const auto before = narrow.entry().state;
    EXPECT_THAT(narrow.run("layer.maskAllObjects"), HasErrorText("no objects were found"));
    EXPECT_EQ(narrow.entry().state, before);
    EXPECT_TRUE(narrow.entry().history.undo.empty());
  }
  StructureSession s("A", 64, 56);
  s.select("A");
  EXPECT_THAT(s.run("layer.maskAllObjects"), HasErrorText("no objects were found")); // empty
  // An unknown id gets its own message, different from the one for a layer in which nothing was
  // found.
  EXPECT_THAT(s.run("layer.maskAllObjects", {{"layer", 999}}),
              HasErrorContaining("no such layer 999"));
  EXPECT_FALSE(s.layer("A").mask);

  // A bare engine is used here because the sessions above come with a document.
  engine::Engine empty = engine::engine_new(engine::command_catalogue());
  EXPECT_THAT(engine::execute_and_wait(empty, "layer.maskAllObjects", json::object()),
              HasErrorContaining("no document open"));
}

} // namespace
