// Live strokes into the edit target: brush and pencil strokes painted batch by batch into the
// stroke's own copy of the document, under the selection, with the transparency lock, into masks
// and channels, with painting symmetry, and the Color Replacement stroke; checked against closed
// forms and against the document, which a live stroke never changes.

#include "engine_fixture.hpp"

#include "paint_cmds/color_replacement_stroke.hpp"
#include "paint_cmds/live_stroke.hpp"

#include "color/blend.hpp"
#include "doc/layer_tree.hpp"
#include "raster/region.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Used where exact fractions matter: 0.5 has no exact 8-bit value, since 255 is odd.
constexpr color::PixelFormat live_rgba_f32{color::ColorMode::Rgb, color::SampleFormat::F32, true};

// A 64 x 64 document whose one layer is filled with `rgba` over the canvas.
struct LiveFixture : engine_test::EngineWithDocument {
  explicit LiveFixture(std::vector<float> rgba = {1, 1, 1, 1},
                       color::PixelFormat format = engine_test::rgba8) {
    doc::Document document = engine_test::small_document();
    doc::Layer &layer = document.layers[0];
    // The surface is replaced before the fill, so that the pixels are stored in the format asked
    // for.
    engine_test::surface_of(layer) = raster::new_surface(format);
    raster::fill_rect(engine_test::surface_of(layer), {0, 0, 64, 64}, rgba);
    // Drops the document the base fixture opened, so the one built here is the only one left.
    engine.documents.clear();
    engine::add_document(engine, std::move(document));
  }
  // Dereferences the active layer without a check, so it must only be called while one is set.
  std::uint64_t layer_id() { return *entry().active_layer; }
  doc::Layer &document_layer() {
    // The cast removes the const of a snapshot that other holders may share. The tests only read
    // through the result; to change a document they copy it and swap the state pointer.
    return *const_cast<doc::Layer *>(doc::find_layer_by_id(entry().state->layers, layer_id()));
  }
};

// The reference points into the stroke's own document and is valid only as long as that is. The
// tests fetch it again after each batch. The stroke must have a layer, since the id is
// dereferenced unchecked.
const raster::Surface &stroke_pixels(const engine::LiveStroke &stroke) {
  return engine_test::surface_of(*doc::find_layer_by_id(stroke.document->layers, *stroke.layer));
}

// Expects a four-channel surface; the grey mask and channel surfaces are read by a separate
// helper.
std::array<float, 4> live_pixel(const raster::Surface &s, int x, int y) {
  std::array<float, 4> out{};
  raster::read_pixel_f32(s, x, y, out);
  return out;
}

// Builds the parameter form [[x, y], ...]. Starting from an explicit array makes an empty list
// come out as [] and not as null.
json live_points(std::initializer_list<std::pair<double, double>> xy) {
  json points = json::array();
  for (const auto &[x, y] : xy)
    points.push_back({x, y});
  return points;
}

// The typed form that later batches take. Only the position is set; the other fields of each point
// keep their defaults.
std::vector<paint::StrokePoint> stroke_points(std::initializer_list<std::pair<double, double>> xy) {
  std::vector<paint::StrokePoint> out;
  for (const auto &[x, y] : xy) {
    paint::StrokePoint p;
    p.x = x;
    p.y = y;
    out.push_back(p);
  }
  return out;
}

// Counts pixels that differ in any channel by exact comparison, over the 64 x 64 canvas that both
// surfaces must cover.
int count_changed(const raster::Surface &a, const raster::Surface &b) {
  int changed = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      changed += live_pixel(a, x, y) != live_pixel(b, x, y);
  return changed;
}

TEST(LiveStroke, PaintsIntoItsOwnCopyAndReportsTheChangedRectangle) {
  LiveFixture f;
  const engine::DocState before = f.entry().state;
  const json params{{"points", live_points({{20.25, 30.25}, {40.25, 30.25}})},
                    {"size", 10},
                    {"color", "#ff0000"}};
  auto stroke = engine::begin_live_stroke(f.engine, "paint.pencil", params);
  ASSERT_THAT(stroke, HasValue());
  // Compares snapshot pointers, so it shows the document wasn't swapped. The pixel check on the
  // document's layer below shows it wasn't painted in place either.
  EXPECT_EQ(f.entry().state, before);
  const raster::Surface &painted = stroke_pixels(*stroke);
  EXPECT_EQ(live_pixel(painted, 30, 30), (std::array<float, 4>{1, 0, 0, 1}));
  EXPECT_EQ(live_pixel(engine_test::surface_of(f.document_layer()), 30, 30),
            (std::array<float, 4>{1, 1, 1, 1}));
  // Without provisional paint nothing is held for the next batch to restore.
  EXPECT_TRUE(stroke->dirty.empty());
  // The batch continues from the last point, (40.25, 30.25), down to y = 50.25, so pixel (40, 45)
  // can only have been painted by the new segment.
  auto next = engine::add_live_stroke_points(*stroke, stroke_points({{40.25, 50.25}}));
  ASSERT_THAT(next, HasValue());
  EXPECT_FALSE(next->empty());
  EXPECT_LE(next->y1, 64);
  EXPECT_EQ(live_pixel(stroke_pixels(*stroke), 40, 45), (std::array<float, 4>{1, 0, 0, 1}));
  // Points add up over the batches: two from the start and one from this call.
  EXPECT_EQ(stroke->points.size(), 3u);
}

TEST(LiveStroke, ASingleHardDabCoversItsDisc) {
  // A click is held back as provisional paint: the dab the stroke would end with.
  for (const double size : {5.0, 9.0, 21.0}) {
    LiveFixture f;
    const json params{
        {"points", live_points({{32.5, 32.5}})}, {"size", size}, {"color", "#000000"}};
    auto stroke = engine::begin_live_stroke(f.engine, "paint.pencil", params);
    ASSERT_THAT(stroke, HasValue());
    int covered = 0, expected = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        // The layer is white and the paint black, so a red value of 0 marks a covered pixel.
        covered += live_pixel(stroke_pixels(*stroke), x, y)[0] == 0;
        // A pixel belongs to the disc when its centre is at most half the size from the dab's
        // centre, edge included. For size 5 the offsets must satisfy dx² + dy² <= 6.25, which
        // gives 21 pixels.
        expected += std::hypot(x + 0.5 - 32.5, y + 0.5 - 32.5) <= size / 2;
      }
    EXPECT_EQ(covered, expected) << size;
    EXPECT_FALSE(stroke->dirty.empty()) << size;
    // The next batch restores the provisional dab before the permanent stroke is laid again.
    ASSERT_THAT(engine::add_live_stroke_points(*stroke, stroke_points({{32.5, 32.5}})), HasValue());
    // Counted again after the same point was repeated: the restored and repainted dab must neither
    // grow nor leave a remnant.
    int after = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        after += live_pixel(stroke_pixels(*stroke), x, y)[0] == 0;
    EXPECT_EQ(after, expected) << size;
  }
}

TEST(LiveStroke, ABatchWithoutPointsRestoresAndRepaintsTheProvisionalPaint) {
  LiveFixture f;
  auto stroke = engine::begin_live_stroke(
      f.engine, "paint.pencil",
      {{"points", live_points({{20.5, 20.5}})}, {"size", 7}, {"color", "#000000"}});
  ASSERT_THAT(stroke, HasValue());
  // Both the rectangle and the pixels are copied here, because the next call works on the stroke's
  // own ones.
  const geom::IntRect provisional = stroke->dirty;
  ASSERT_FALSE(provisional.empty());
  const raster::Surface before = stroke_pixels(*stroke);
  auto changed = engine::add_live_stroke_points(*stroke, {});
  ASSERT_THAT(changed, HasValue());
  // The batch adds no point, yet it reports the provisional rectangle as changed, since those
  // pixels were put back and painted again. The net effect on the pixels is nil.
  EXPECT_EQ(*changed, provisional);
  EXPECT_EQ(stroke->dirty, provisional);
  EXPECT_EQ(count_changed(before, stroke_pixels(*stroke)), 0);
}

TEST(LiveStroke, OpacityIsACeilingAcrossBatchesAndRevisits) {
  LiveFixture f({0, 0, 1, 1}, live_rgba_f32);
  const json params{{"points", live_points({{10, 20}, {50, 20}})},
                    {"size", 12},
                    {"opacity", 0.5},
                    {"color", "#ff0000"}};
  auto stroke = engine::begin_live_stroke(f.engine, "paint.stroke", params);
  ASSERT_THAT(stroke, HasValue());
  // The start crosses x = 30 once and this batch crosses it twice more, back to 10 and out to 50
  // again.
  ASSERT_THAT(engine::add_live_stroke_points(*stroke, stroke_points({{10, 20.5}, {50, 19.5}})),
              HasValue());
  const auto px = live_pixel(stroke_pixels(*stroke), 30, 20);
  // Half red over blue gives 0.5 of each. If the three passes were blended on top of one another,
  // red would climb from 0.5 to 0.75 and then 0.875.
  EXPECT_FLOAT_EQ(px[0], 0.5f);
  EXPECT_FLOAT_EQ(px[2], 0.5f);
}

TEST(LiveStroke, TheSelectionOfTheStartClipsThePaint) {
  LiveFixture f({1, 1, 1, 1}, live_rgba_f32);
  // A document snapshot is const, so the selection goes into a copy that then replaces the state.
  // It must be in place before the stroke begins.
  doc::Document next = *f.entry().state;
  raster::Surface selection = raster::new_surface(engine_test::rgba8_grey());
  // The right edge is exclusive, so columns 0 to 31 are selected.
  raster::fill_rect(selection, {0, 0, 32, 64}, std::vector<float>{1});
  next.selection = doc::Selection{std::move(selection), 1, true};
  f.entry().state = std::make_shared<const doc::Document>(std::move(next));
  const json params{
      {"points", live_points({{10, 32}, {54, 32}})}, {"size", 8}, {"color", "#000000"}};
  auto stroke = engine::begin_live_stroke(f.engine, "paint.pencil", params);
  ASSERT_THAT(stroke, HasValue());
  EXPECT_EQ(live_pixel(stroke_pixels(*stroke), 20, 32), (std::array<float, 4>{0, 0, 0, 1}));
  // The stroke runs on to x = 54, so without the clip many of these pixels would be black. Column
  // 32 is the first one that must stay white.
  for (int x = 32; x < 64; ++x)
    ASSERT_EQ(live_pixel(stroke_pixels(*stroke), x, 32), (std::array<float, 4>{1, 1, 1, 1})) << x;
}

TEST(LiveStroke, TheTransparencyLockKeepsEveryAlphaExactly) {
  LiveFixture f({0, 0, 1, 0}, live_rgba_f32);
  doc::Document next = *f.entry().state;
  // The left half gets alpha 0.4 and the right half keeps alpha 0 from the fixture, so the stroke
  // crosses both partly and fully transparent pixels.
  raster::fill_rect(engine_test::surface_of(next.layers[0]), {0, 0, 32, 64},
                    std::vector<float>{0, 0, 1, 0.4f});
  next.layers[0].locks.transparency = true;
  f.entry().state = std::make_shared<const doc::Document>(std::move(next));
  const json params{{"points", live_points({{5, 10}, {60, 50}})},
                    {"size", 20},
                    {"hardness", 0.3},
                    {"color", "#ff0000"}};
  auto stroke = engine::begin_live_stroke(f.engine, "paint.stroke", params);
  ASSERT_THAT(stroke, HasValue());
  EXPECT_TRUE(stroke->preserve_transparency);
  const raster::Surface &base = engine_test::surface_of(f.document_layer());
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      ASSERT_EQ(live_pixel(stroke_pixels(*stroke), x, y)[3], live_pixel(base, x, y)[3]);
  // At x = 10 the path is at about y = 13.6, so this pixel is close to the centre line and must be
  // mostly red. It shows that the lock doesn't stop the colour from changing.
  EXPECT_GT(live_pixel(stroke_pixels(*stroke), 10, 14)[0], 0.5f);
  // Erasing under the lock paints the background colour instead.
  auto eraser = engine::begin_live_stroke(
      f.engine, "paint.stroke",
      {{"points", live_points({{10, 14}})}, {"size", 6}, {"erase", true}});
  ASSERT_THAT(eraser, HasValue());
  // This stroke starts again from the document, so the red of the first one is gone. The colour
  // becomes the white background while alpha stays at 0.4.
  EXPECT_EQ(live_pixel(stroke_pixels(*eraser), 10, 14), (std::array<float, 4>{1, 1, 1, 0.4f}));
}

TEST(LiveStroke, PaintsTheMaskOrTheChannelTheTargetNames) {
  LiveFixture f;
  doc::Document next = *f.entry().state;
  // New grey surfaces read as 0 here, so any painted white stands out in the mask and in the
  // channel.
  next.layers[0].mask = doc::Mask{true, raster::new_surface(engine_test::rgba8_grey())};
  doc::Channel alpha;
  alpha.name = "Alpha 1";
  alpha.surface = raster::new_surface(engine_test::rgba8_grey());
  next.channels.push_back(alpha);
  f.entry().state = std::make_shared<const doc::Document>(std::move(next));
  const auto grey_at = [](const raster::Surface &s, int x, int y) {
    // Starts at -1 so that a read which wrote nothing couldn't pass for 0 or 1.
    float v = -1;
    raster::read_pixel_f32(s, x, y, std::span(&v, 1));
    return v;
  };
  {
    // Erasing a mask paints the background colour (white) into it.
    const json params{
        {"points", live_points({{20.5, 20.5}})}, {"size", 5}, {"erase", true}, {"target", "mask"}};
    auto stroke = engine::begin_live_stroke(f.engine, "paint.pencil", params);
    ASSERT_THAT(stroke, HasValue());
    // Layer ids are the same in the stroke's copy, so the document's id finds the layer whose mask
    // was painted.
    const doc::Layer *layer = doc::find_layer_by_id(stroke->document->layers, f.layer_id());
    EXPECT_EQ(grey_at(layer->mask->surface, 20, 20), 1.0f);
    EXPECT_EQ(grey_at(layer->mask->surface, 40, 40), 0.0f);
    // The layer's own pixels stay opaque white: with the mask as target, erasing must not touch
    // them.
    EXPECT_EQ(live_pixel(engine_test::surface_of(*layer), 20, 20),
              (std::array<float, 4>{1, 1, 1, 1}));
  }
  {
    // Channel targets count from 0, so 0 is the single channel added above, and 2 is refused
    // below.
    const json params{{"points", live_points({{20.5, 20.5}})},
                      {"size", 5},
                      {"color", "#ffffff"},
                      {"target", {{"channel", 0}}}};
    auto stroke = engine::begin_live_stroke(f.engine, "paint.pencil", params);
    ASSERT_THAT(stroke, HasValue());
    EXPECT_EQ(grey_at(stroke->document->channels[0].surface, 20, 20), 1.0f);
  }
  EXPECT_THAT(
      engine::begin_live_stroke(f.engine, "paint.pencil",
                                {{"points", live_points({{1, 1}})}, {"target", {{"channel", 2}}}}),
      HasErrorText("no alpha channel 2 (document has 1)"));
  // The document isn't in Quick Mask mode, so that target is an error and the paint doesn't fall
  // back to the layer.
  EXPECT_THAT(
      engine::begin_live_stroke(f.engine, "paint.pencil",
                                {{"points", live_points({{1, 1}})}, {"target", "quickMask"}}),
      HasErrorText("not in Quick Mask mode"));
}

TEST(LiveStroke, RefusesWhatItCannotPaint) {
  struct Case {
    const char *command;
    json params;
    const char *error;
  };
  // Limits and messages are matched word for word. An element of points that isn't a point is
  // skipped, so a list holding only "x" is reported as empty and not as a type error. 1e7 exceeds
  // the coordinate limit of 1000000, and a size of 6000 the limit of 5000.
  const Case cases[] = {
      {"paint.mixerBrush",
       {{"points", live_points({{1, 1}})}},
       "invalid parameters for `paint.mixerBrush`: live strokes are `paint.stroke` or "
       "`paint.pencil`"},
      {"paint.stroke", {{"size", 5}}, "invalid parameters for `paint.stroke`: missing `points`"},
      {"paint.stroke",
       {{"points", json::array({"x"})}},
       "invalid parameters for `paint.stroke`: `points` is empty"},
      {"paint.pencil",
       {{"points", live_points({{1e7, 1}})}},
       "invalid parameters for `paint.pencil`: point coordinates must be finite and within "
       "±1000000"},
      {"paint.stroke",
       {{"points", live_points({{1, 1}})}, {"size", 6000}},
       "invalid parameters for `paint.stroke`: brush size must be finite and at most 5000 px"},
      {"paint.pencil",
       {{"points", live_points({{1, 1}})}, {"block", true}, {"zoom", 0}},
       "invalid parameters for `paint.pencil`: `zoom` must be a positive number"},
  };
  LiveFixture f;
  const engine::DocState before = f.entry().state;
  for (const Case &c : cases)
    EXPECT_THAT(engine::begin_live_stroke(f.engine, c.command, c.params), HasErrorText(c.error))
        << c.command;
  // None of the refused calls replaced the document's state.
  EXPECT_EQ(f.entry().state, before);
  doc::Document locked = *before;
  // The parameters are valid this time, so the refusal comes from the layer's pixel lock alone,
  // and the message names the layer.
  locked.layers[0].locks.pixels = true;
  f.entry().state = std::make_shared<const doc::Document>(std::move(locked));
  EXPECT_THAT(
      engine::begin_live_stroke(f.engine, "paint.stroke", {{"points", live_points({{1, 1}})}}),
      HasErrorText("Could not complete your request because the layer \"Layer 1\" is "
                   "locked"));
  // Has the same commands but no document, so this error doesn't depend on the parameters.
  engine::Engine empty = engine::engine_new(f.engine.commands);
  EXPECT_THAT(engine::begin_live_stroke(empty, "paint.stroke", {{"points", live_points({{1, 1}})}}),
              HasErrorText("no document open"));
}

TEST(LiveStroke, TheBrushObjectReachesTheRenderer) {
  LiveFixture f;
  const json brush{{"shapeDynamics",
                    {{"enabled", true}, {"size", {{"control", "penPressure"}, {"minimum", 0.5}}}}},
                   {"scattering", {{"enabled", true}, {"count", 40}}},
                   {"hardness", 0.25},
                   {"mode", "Multiply"}};
  auto stroke = engine::begin_live_stroke(
      f.engine, "paint.stroke",
      {{"points", live_points({{10, 10}, {30, 10}})}, {"brush", brush}, {"opacity", 0.4}});
  ASSERT_THAT(stroke, HasValue());
  // The nested JSON must arrive in the renderer's settings field by field, with names such as
  // penPressure and Multiply turned into enum values.
  const paint::BrushSettings &b = stroke->renderer.params.settings;
  EXPECT_EQ(b.shape_dynamics.size.control, paint::DynamicControl::PenPressure);
  EXPECT_FLOAT_EQ(b.shape_dynamics.size.minimum, 0.5f);
  EXPECT_EQ(b.scattering.count, 40u);
  EXPECT_FLOAT_EQ(b.hardness, 0.25f);
  EXPECT_FLOAT_EQ(b.opacity, 0.4f);
  EXPECT_EQ(b.mode, color::BlendMode::Multiply);
  // The settings keep the requested count of 40, while the dabs laid advance in multiples of
  // sixteen.
  EXPECT_EQ(stroke->renderer.stamped % 16, 0u); // sixteen dabs a sample
  // No tip was given in this brush, so none is set; the next stroke supplies one.
  EXPECT_FALSE(stroke->renderer.params.tip);
  // A sampled tip of 2 x 1 samples, 0xffff and 0x8000, as base64.
  const json sampled{{"tip", {{"sampled", {{"width", 2}, {"height", 1}, {"data", "//8AgA=="}}}}}};
  auto tipped = engine::begin_live_stroke(
      f.engine, "paint.stroke", {{"points", live_points({{10, 10}})}, {"brush", sampled}});
  ASSERT_THAT(tipped, HasValue());
  ASSERT_TRUE(tipped->renderer.params.tip);
  // Samples are scaled from 16 bits to the range 0 to 1, so the second one, 0x8000, becomes 32768
  // / 65535, just above 0.5.
  EXPECT_FLOAT_EQ(tipped->renderer.params.tip->front().values[1], 32768.0f / 65535.0f);
  // A value of the wrong type inside the brush is reported under the command's name. Only that
  // prefix is checked, not the rest of the message.
  EXPECT_THAT(
      engine::begin_live_stroke(f.engine, "paint.stroke",
                                {{"points", live_points({{1, 1}})}, {"brush", {{"size", "big"}}}}),
      testing_support::HasErrorContaining("invalid parameters for `paint.stroke`: "));
}

TEST(LiveStroke, AFailedBatchKeepsThePointsItHad) {
  LiveFixture f;
  auto stroke = engine::begin_live_stroke(f.engine, "paint.pencil",
                                          {{"points", live_points({{10, 10}, {20, 10}})}});
  ASSERT_THAT(stroke, HasValue());
  EXPECT_THAT(engine::add_live_stroke_points(*stroke, stroke_points({{NAN, 3}})),
              HasErrorText("invalid parameters for `paint.pencil`: point coordinates must be "
                           "finite and within ±1000000"));
  // The refused point wasn't kept, so the stroke still has its two good points and can go on from
  // there.
  EXPECT_EQ(stroke->points.size(), 2u);
}

// Symmetric strokes in an 8-bit document with the Pencil (no dither, binary coverage): mirror
// images pixel for pixel.
TEST(LiveStrokeSymmetry, MirroredCopiesArePaintedPixelForPixel) {
  struct Case {
    paint::SymmetryMode mode;
    // Mirrors besides the stroke itself: one for a single axis, and three for Dual, which reflects
    // across each axis and across both.
    int copies;
  };
  for (const Case c : {Case{paint::SymmetryMode::Vertical, 1}, Case{paint::SymmetryMode::Dual, 3},
                       Case{paint::SymmetryMode::Horizontal, 1}}) {
    LiveFixture f;
    // The axes cross at (32, 32), the middle of the canvas. The centre of pixel x is x + 0.5,
    // which reflects to 64 - (x + 0.5), the centre of pixel 63 - x.
    f.entry().paint_symmetry = paint::SymmetrySetting{32, 32, 0, c.mode};
    const json params{{"points", live_points({{8.25, 10.25}, {20.25, 18.25}})},
                      {"size", 5},
                      {"color", "#000000"}};
    auto stroke = engine::begin_live_stroke(f.engine, "paint.pencil", params);
    ASSERT_THAT(stroke, HasValue());
    ASSERT_EQ(stroke->mirrors.size(), static_cast<std::size_t>(c.copies));
    // A second batch makes sure that the copies follow the stroke as it grows, not only at its
    // start.
    ASSERT_THAT(engine::add_live_stroke_points(*stroke, stroke_points({{26.25, 27.25}})),
                HasValue());
    const raster::Surface &s = stroke_pixels(*stroke);
    int painted = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const auto px = live_pixel(s, x, y);
        painted += px[0] == 0;
        // Vertical names the axis, so it swaps left and right; Horizontal swaps top and bottom,
        // and Dual has to pass both checks.
        if (c.mode != paint::SymmetryMode::Horizontal) {
          ASSERT_EQ(px, live_pixel(s, 63 - x, y)) << x << "," << y;
        }
        if (c.mode != paint::SymmetryMode::Vertical) {
          ASSERT_EQ(px, live_pixel(s, x, 63 - y)) << x << "," << y;
        }
      }
    // Without this a surface left blank would pass, since plain white is symmetric too.
    EXPECT_GT(painted, 0);
  }
}

TEST(LiveStrokeSymmetry, AStrokeOnTheAxisIsPaintedOnce) {
  const json params{{"points", live_points({{32, 10}, {32, 50}})},
                    {"size", 9},
                    {"opacity", 0.5},
                    {"color", "#000000"}};
  // The same stroke is painted with and without symmetry, in float, so the two results can be
  // compared exactly.
  LiveFixture plain({1, 1, 1, 1}, live_rgba_f32);
  auto without = engine::begin_live_stroke(plain.engine, "paint.stroke", params);
  LiveFixture mirrored({1, 1, 1, 1}, live_rgba_f32);
  mirrored.entry().paint_symmetry =
      paint::SymmetrySetting{32, 32, 0, paint::SymmetryMode::Vertical};
  auto with = engine::begin_live_stroke(mirrored.engine, "paint.stroke", params);
  ASSERT_THAT(without, HasValue());
  ASSERT_THAT(with, HasValue());
  // One flag for each mirror; false means the copy falls on the stroke itself. Painting it as well
  // would lay the half-opaque black twice and take white to 0.25 instead of 0.5.
  EXPECT_EQ(with->distinct, std::vector<bool>{false});
  EXPECT_EQ(count_changed(stroke_pixels(*without), stroke_pixels(*with)), 0);
}

TEST(LiveStrokeSymmetry, ACopyBecomesDistinctWhenTheStrokeLeavesTheAxis) {
  LiveFixture f({1, 1, 1, 1}, live_rgba_f32);
  f.entry().paint_symmetry = paint::SymmetrySetting{32, 32, 0, paint::SymmetryMode::Vertical};
  auto stroke = engine::begin_live_stroke(
      f.engine, "paint.stroke",
      {{"points", live_points({{32, 10}, {32, 20}})}, {"size", 6}, {"color", "#000000"}});
  ASSERT_THAT(stroke, HasValue());
  // Both points lie on the axis x = 32, so the copy coincides with the stroke so far and restore
  // is still unset.
  EXPECT_EQ(stroke->distinct, std::vector<bool>{false});
  EXPECT_FALSE(stroke->restore);
  // The new point is 12 px left of the axis, so its mirror is at x = 64 - 20 = 44. From here on
  // the copy has to be painted in its own right.
  auto changed = engine::add_live_stroke_points(*stroke, stroke_points({{20, 40}}));
  ASSERT_THAT(changed, HasValue());
  EXPECT_EQ(stroke->distinct, std::vector<bool>{true});
  ASSERT_TRUE(stroke->restore);
  EXPECT_EQ(stroke->restore->generation, 2u);
  const raster::Surface &s = stroke_pixels(*stroke);
  EXPECT_LT(live_pixel(s, 44, 40)[0], 0.01f); // the mirror of (20, 40)
  // The changed rectangle must take in both sides. With a radius of 3 the stroke reaches x = 20 -
  // 3 = 17 and its mirror x = 44 + 3 = 47.
  EXPECT_LE(changed->x0, 17);
  EXPECT_GE(changed->x1, 47);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      ASSERT_NEAR(live_pixel(s, x, y)[0], live_pixel(s, 63 - x, y)[0], 2e-5) << x << "," << y;
}

// Colour replacement: a red square on grey; the stroke's colour is blue.
struct ReplacementFixture : LiveFixture {
  // The square covers columns and rows 16 to 47 at alpha 0.8. The grey around it is opaque, so a
  // change of alpha would show in either region.
  ReplacementFixture() : LiveFixture({0.5f, 0.5f, 0.5f, 1}, live_rgba_f32) {
    doc::Document next = *entry().state;
    raster::fill_rect(engine_test::surface_of(next.layers[0]), {16, 16, 48, 48},
                      std::vector<float>{1, 0, 0, 0.8f});
    entry().state = std::make_shared<const doc::Document>(std::move(next));
  }
};

TEST(ColorReplacementStroke, ReplacesTheSampledColourAndKeepsAlpha) {
  ReplacementFixture f;
  // Both points are inside the red square, but with a radius of 20 the brush reaches out over the
  // grey around it.
  const json params{{"points", live_points({{32, 32}, {46, 32}})},
                    {"size", 40},
                    {"color", "#0000ff"},
                    {"mode", "hue"}};
  auto stroke = engine::begin_color_replacement_stroke(f.engine, params);
  ASSERT_THAT(stroke, HasValue());
  const raster::Surface &s = stroke_pixels(*stroke);
  // Fully covered and at distance 0 from the sample: red takes blue's hue at its own
  // saturation and luminosity.
  const color::RgbF hue = color::blend_nonseparable(color::BlendMode::Hue, {1, 0, 0}, {0, 0, 1}, 1);
  const auto inside = live_pixel(s, 32, 32);
  for (std::size_t k = 0; k < 3; ++k)
    EXPECT_NEAR(inside[k], hue[k], 1e-5) << k;
  EXPECT_GT(inside[2], inside[0]);
  EXPECT_FLOAT_EQ(inside[3], 0.8f);
  // Grey lies outside the tolerance of red and stays as it was.
  EXPECT_EQ(live_pixel(s, 14, 32), (std::array<float, 4>{0.5f, 0.5f, 0.5f, 1}));
  // The entry point takes no command name, yet the stroke records one.
  EXPECT_EQ(stroke->command, "paint.colorReplacement");
}

TEST(ColorReplacementStroke, AClickIsPaintedAndContiguousLimitsStayAtTheCentre) {
  ReplacementFixture f;
  // Centred on grey: contiguous limits keep only the grey region, and grey has no hue to lose.
  auto on_grey = engine::begin_color_replacement_stroke(
      f.engine, {{"points", live_points({{12, 32}})}, {"size", 30}, {"color", "#0000ff"}});
  ASSERT_THAT(on_grey, HasValue());
  // The brush reaches from x = 12 to x = 27 and the square starts at 16, so this red pixel is
  // under the brush and must still be unchanged.
  EXPECT_EQ(live_pixel(stroke_pixels(*on_grey), 20, 32), (std::array<float, 4>{1, 0, 0, 0.8f}));
  // Discontiguous limits no longer require a connection to the centre, so here the colour
  // comparison alone must protect the red. It is made against the background swatch and not
  // against the pixel clicked.
  auto discontiguous =
      engine::begin_color_replacement_stroke(f.engine, {{"points", live_points({{12, 32}})},
                                                        {"size", 30},
                                                        {"color", "#0000ff"},
                                                        {"sampling", "backgroundSwatch"},
                                                        {"limits", "discontiguous"}});
  ASSERT_THAT(discontiguous, HasValue());
  EXPECT_EQ(live_pixel(stroke_pixels(*discontiguous), 20, 32),
            (std::array<float, 4>{1, 0, 0, 0.8f})); // white swatch: red is too far
}

TEST(ColorReplacementStroke, RefusesTargetsAndValuesItCannotUse) {
  ReplacementFixture f;
  const json points = live_points({{1, 1}});
  struct Case {
    json params;
    const char *error;
  };
  // The rejected target is quoted as compact JSON, so a string keeps its quotes and an object its
  // braces. Unknown names and wrong types in the options are reported with the field they belong
  // to.
  const Case cases[] = {
      {{{"points", points}, {"target", "mask"}},
       "invalid parameters for `paint.colorReplacement`: Color Replacement paints layer pixels "
       "only (`target` \"mask\" is not \"pixels\")"},
      {{{"points", points}, {"target", {{"channel", 1}}}},
       "invalid parameters for `paint.colorReplacement`: Color Replacement paints layer pixels "
       "only (`target` {\"channel\":1} is not \"pixels\")"},
      {{{"points", points}, {"mode", "tint"}},
       "invalid parameters for `paint.colorReplacement`: `mode`: unknown variant `tint`, expected "
       "one of `hue`, `saturation`, `color`, `luminosity`"},
      {{{"points", points}, {"limits", 3}},
       "invalid parameters for `paint.colorReplacement`: `limits`: invalid type: integer `3`, "
       "expected string or map"},
  };
  for (const Case &c : cases)
    EXPECT_THAT(engine::begin_color_replacement_stroke(f.engine, c.params), HasErrorText(c.error));
  // Naming the pixels target outright is accepted, and a mode may also be given as an object whose
  // single key is the variant's name, which is why the error above expects a string or a map.
  EXPECT_THAT(engine::begin_color_replacement_stroke(
                  f.engine, {{"points", points}, {"target", "pixels"}, {"mode", {{"color", 0}}}}),
              HasValue());
}

} // namespace
