// Clearing one targeted colour channel: the component moves to the background colour's value
// inside the selection, every other sample stays, and bad layers, locks and channel indexes
// fail before anything changes.

#include "engine_fixture.hpp"

#include "channel_cmds/clear_color_channel.hpp"

#include "raster/region.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using testing_support::HasErrorText;
using testing_support::HasValue;

// One step of an 8-bit sample. The tolerance of 0.6 steps leaves room for rounding to the nearest
// step, which is off by at most half a step, plus a little float error.
constexpr float clear_step = 1.0f / 255.0f;

// A 16x8 RGB document; its layer covers 20x8 (past the canvas) with one colour.
doc::Document clear_document(std::vector<float> rgba) {
  doc::Document document = engine_test::small_document(16, 8);
  raster::fill_rect(engine_test::surface_of(document.layers[0]), {0, 0, 20, 8}, rgba);
  return document;
}

std::vector<float> clear_pixel(const doc::Document &document, int x, int y) {
  std::vector<float> out(4);
  raster::read_pixel_f32(engine_test::surface_of(document.layers[0]), x, y, out);
  return out;
}

// The loop runs over the expected samples, so actual must hold at least as many.
void expect_cleared_pixel(const std::vector<float> &actual, const std::vector<float> &expected,
                          const char *what) {
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(actual[i], expected[i], 0.6f * clear_step) << what << ", sample " << i;
}

// Replaces any selection the document had; samples outside the rectangle stay at the new surface's
// empty value and count as unselected.
void select_clear_rect(doc::Document &document, geom::IntRect rect, float value) {
  raster::Surface surface = raster::new_surface(engine_test::rgba8_grey());
  raster::fill_rect(surface, rect, std::vector<float>{value});
  document.selection = doc::Selection{std::move(surface), 1, true};
}

TEST(ClearColorChannel, SetsOneComponentInsideTheSelection) {
  const std::vector<float> start{0.2f, 0.4f, 0.6f, 0.8f};
  {
    doc::Document document = clear_document(start);
    ASSERT_THAT(engine::clear_color_channel(document, document.layers[0].id, 1, {1, 1, 1, 1}),
                HasValue());
    expect_cleared_pixel(clear_pixel(document, 3, 3), {0.2f, 1, 0.6f, 0.8f}, "white into green");
    // With no selection the canvas bounds the work: x = 18 is painted, since the layer reaches to
    // 20, but lies past the canvas width of 16.
    expect_cleared_pixel(clear_pixel(document, 18, 3), start, "outside the canvas");
  }
  {
    doc::Document document = clear_document(start);
    // Half coverage moves red half of the way to black: 0.2 x (1 - 0.5) = 0.1. The other
    // components, alpha included, keep their values.
    select_clear_rect(document, {4, 0, 8, 4}, 0.5f);
    ASSERT_THAT(engine::clear_color_channel(document, document.layers[0].id, 0, {0, 0, 0, 1}),
                HasValue());
    expect_cleared_pixel(clear_pixel(document, 5, 1), {0.1f, 0.4f, 0.6f, 0.8f},
                         "half way to black");
    expect_cleared_pixel(clear_pixel(document, 1, 1), start, "outside the selection");
    expect_cleared_pixel(clear_pixel(document, 5, 6), start, "below the selection");
  }
  {
    doc::Document document = clear_document(start);
    // The selection starts at x = 30, past both the canvas and the paint, so there is nothing to
    // clear. The call still succeeds, and the tiles must compare equal to those of the copy taken
    // before it.
    select_clear_rect(document, {30, 0, 40, 8}, 1);
    const engine::DocState before = std::make_shared<const doc::Document>(document);
    ASSERT_THAT(engine::clear_color_channel(document, document.layers[0].id, 2, {1, 1, 1, 1}),
                HasValue());
    expect_cleared_pixel(clear_pixel(document, 18, 3), start, "selection outside the canvas");
    EXPECT_EQ(engine_test::surface_of(document.layers[0]).tiles,
              engine_test::surface_of(before->layers[0]).tiles);
  }
}

TEST(ClearColorChannel, RefusesBadIndexesLayersAndLocks) {
  doc::Document document = clear_document({0.2f, 0.4f, 0.6f, 0.8f});
  select_clear_rect(document, {30, 0, 40, 8}, 1); // an empty region still checks the index
  const std::uint64_t id = document.layers[0].id;
  // The layer's pixels have four samples, numbered 0 to 3, so 4 is past even alpha.
  EXPECT_THAT(engine::clear_color_channel(document, id, 4, {1, 1, 1, 1}),
              HasErrorText("no colour channel 4 in this layer"));
  EXPECT_THAT(engine::clear_color_channel(document, 4242, 0, {1, 1, 1, 1}),
              HasErrorText("no such layer LayerId(4242)"));
  // The lock is set only after the index and id checks, so that it cannot be the cause of those
  // errors.
  document.layers[0].locks.pixels = true;
  EXPECT_THAT(engine::clear_color_channel(document, id, 0, {1, 1, 1, 1}),
              HasErrorText("Could not complete your request because the layer \"Layer 1\" is "
                           "locked"));
  // The first layer is still locked here, so a new unlocked group is used; its error can then come
  // only from its content. The push may move the layers in memory, which does not matter to the id
  // copied earlier.
  document.layers.push_back(doc::new_layer("Group 1", doc::GroupContent{}));
  EXPECT_THAT(engine::clear_color_channel(document, document.layers[1].id, 0, {1, 1, 1, 1}),
              HasErrorText("not a pixel layer"));
}

} // namespace
