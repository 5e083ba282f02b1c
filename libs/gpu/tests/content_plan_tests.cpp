// A layer's own content as the planner plans it: raster layers without stored tiles, gradient
// fill rows, pattern fills that are too large or badly scaled, and masked groups.
#include "gpu/plan_document.hpp"

#include "doc/document.hpp"
#include "doc/mask.hpp"
#include "raster/region.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using color::ColorMode;
using color::SampleFormat;
using gpu::PassKind;

// Each test gives one layer to the planner and then inspects the passes that come out. A fresh
// document takes the layer as its sole content, the planner turns it into a list of passes, and
// the first pass of a wanted kind is picked out; a null result means that no such pass was
// planned. The plan and the passes picked from it point into earlier objects, so the document has
// to outlive the plan and the plan has to outlive the pass.
doc::Document content_doc() {
  return doc::new_document("content", 512, 512, ColorMode::Rgb, SampleFormat::U8);
}

// The plan of `d` holding `layer` alone; it points into `d`.
gpu::PlanResult plan_of(doc::Document &d, doc::Layer layer) {
  // Replaces the layers and leaves the rest of the document alone, so patterns stored in `d`
  // beforehand are still there for the planner and one document can serve several plans.
  d.layers = {std::move(layer)};
  auto plan = gpu::plan::plan_document(d);
  EXPECT_TRUE(plan) << (plan ? "" : plan.error().text);
  // After a failed plan the caller gets an empty result, in which `first_of` finds nothing, so a
  // caller's own ASSERT stops the test before a null pass is read.
  return plan ? std::move(*plan) : gpu::PlanResult{};
}

const gpu::PlannedPass *first_of(const gpu::PlanResult &plan, PassKind kind) {
  for (const gpu::PlannedPass &p : plan.passes)
    if (p.kind == kind)
      return &p;
  // A found pass lives inside `plan`. With a temporary plan the pointer may be compared within the
  // same expression, but not kept.
  return nullptr;
}

doc::Layer gradient_layer(doc::GradientFill fill) {
  return doc::new_layer("gradient", doc::FillContent{std::move(fill)});
}

TEST(ContentPlan, RasterWithoutStoredTilesShowsItsDefaultPixel) {
  const float red[] = {1, 0, 0, 1};
  const doc::Layer layer =
      doc::new_layer("red", doc::RasterContent{raster::new_surface_filled(
                                {ColorMode::Rgb, SampleFormat::U8, true}, red)});
  doc::Document d = content_doc();
  const gpu::PlanResult plan = plan_of(d, layer);
  const gpu::PlannedPass *content = first_of(plan, PassKind::Content);
  ASSERT_TRUE(content);
  EXPECT_EQ(content->color, (gpu::Vec4{1, 0, 0, 1}));
  EXPECT_EQ(content->texture.get(), nullptr);
}

TEST(ContentPlan, GradientFillRowsFollowStopsMidpointsAndOpacity) {
  doc::GradientFill fill;
  fill.stops = {{0, {ColorMode::Rgb, {0, 0, 0, 0}, 1}}, {1, {ColorMode::Rgb, {1, 1, 1, 0}, 1}}};
  fill.midpoints = {0.25f};
  doc::Document d = content_doc();
  const gpu::PlanResult plan = plan_of(d, gradient_layer(fill));
  const gpu::PlannedPass *content = first_of(plan, PassKind::Content);
  ASSERT_TRUE(content && content->gradient && content->lut);
  // t = 1/3 past a midpoint at 0.25: 0.5 + 0.5 x (1/3 - 0.25) / 0.75.
  EXPECT_NEAR((*content->lut)[0][1365], 0.5556f, 1e-3f);
  // Row 3 is 1 although the fourth colour component of both stops is 0, so the row carries opacity
  // and not that component.
  EXPECT_NEAR((*content->lut)[3][1365], 1.0f, 1e-6f);

  // Opacity stops alone: no colour to show, every row zero.
  doc::GradientFill clear;
  clear.opacity_stops = {{0, 1}, {1, 0}};
  doc::Document e = content_doc();
  const gpu::PlanResult none = plan_of(e, gradient_layer(clear));
  const gpu::PlannedPass *rows = first_of(none, PassKind::Content);
  ASSERT_TRUE(rows && rows->lut);
  for (const auto &row : *rows->lut)
    EXPECT_TRUE(std::ranges::all_of(row, [](float v) { return v == 0; }));
}

TEST(ContentPlan, PatternFills) {
  doc::Document d = content_doc();
  doc::Pattern small;
  small.id = small.name = "small";
  small.width = small.height = 8;
  doc::Pattern huge;
  huge.id = huge.name = "huge";
  huge.width = huge.height = 10'000; // 100,000,000 pixels
  d.patterns = {small, huge};
  auto pattern_layer = [](std::string id, float scale) {
    doc::PatternFill fill;
    fill.id = fill.name = std::move(id);
    fill.scale = scale;
    return doc::new_layer("pattern", doc::FillContent{fill});
  };
  // Too large to upload: transparent, painted by nothing.
  EXPECT_EQ(first_of(plan_of(d, pattern_layer("huge", 1)), PassKind::FxPaint), nullptr);
  // An id that is not among the document's patterns also plans no paint, and `plan_of` still
  // expects the planning itself to succeed.
  EXPECT_EQ(first_of(plan_of(d, pattern_layer("missing", 1)), PassKind::FxPaint), nullptr);
  // The scales 0 and NaN are expected to act like 1, while 2 gives its reciprocal, 0.5. NaN
  // compares unequal to 2, so it takes the 1.0 branch of the expectation below.
  for (const float scale : {0.0f, NAN, 2.0f}) {
    const gpu::PlanResult plan = plan_of(d, pattern_layer("small", scale));
    const gpu::PlannedPass *paint = first_of(plan, PassKind::FxPaint);
    ASSERT_TRUE(paint && paint->pattern) << scale;
    EXPECT_EQ(paint->pattern->id, "small");
    EXPECT_EQ(paint->op_kind, 1u); // full coverage
    EXPECT_EQ(paint->p[2][2], 2.0f);
    EXPECT_EQ(paint->p4[0], scale == 2.0f ? 0.5f : 1.0f) << scale;
    EXPECT_EQ(paint->p4[1], 8.0f);
  }
}

TEST(ContentPlan, AGroupWithADisabledMaskIsStillMasked) {
  const float grey[] = {0.5f, 0.5f, 0.5f, 1};
  doc::Layer child = doc::new_layer("child", doc::RasterContent{raster::new_surface_filled(
                                                 {ColorMode::Rgb, SampleFormat::U8, true}, grey)});
  doc::Layer group = doc::new_layer("group", doc::GroupContent{{child}, false, std::nullopt});
  group.blend = color::BlendMode::Normal;
  group.mask = doc::new_mask();
  // Disabling the mask does not remove it from the group: the plan must still hold a mask pass.
  group.mask->enabled = false;
  doc::Document d = content_doc();
  EXPECT_NE(first_of(plan_of(d, group), PassKind::Mask), nullptr);
}

} // namespace
