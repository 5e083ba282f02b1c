// The effect chain of effects painted through maps, planned without a device: which passes each
// kind adds, in which order, and the knockout, coverage and stroke values they carry.
#include "gpu/plan_document.hpp"

#include "doc/document.hpp"
#include "raster/region.hpp"
#include "vector/live_shape.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace {

using color::BlendMode;
using gpu::PassKind;

// Builds a 256 by 256 document with one raster layer that holds the effects in the order given, so
// a test can match an effect number in the plan to a place in that list. The opaque rectangle runs
// from 40 to 120 on both axes and stays at least 40 pixels from the canvas edges, more than the
// small shadows and strokes below reach.
doc::Document styled_doc(std::vector<doc::Effect> effects, float fill = 1,
                         BlendMode mode = BlendMode::Normal) {
  doc::Document d =
      doc::new_document("chain", 256, 256, color::ColorMode::Rgb, color::SampleFormat::U8);
  raster::Surface s = raster::new_surface({color::ColorMode::Rgb, color::SampleFormat::U8, true});
  const float px[] = {0.5f, 0.25f, 1, 1};
  raster::fill_rect(s, {40, 40, 120, 120}, px);
  doc::Layer layer = doc::new_layer("styled", doc::RasterContent{std::move(s)});
  layer.effects.items = std::move(effects);
  layer.fill_opacity = fill;
  layer.blend = mode;
  d.layers.push_back(std::move(layer));
  return d;
}

// Keeps plan order, so an index into the result tells which pass of that kind comes first. The
// pointers lead into plan.passes: the plan has to outlive the result, and its pass list must not
// change meanwhile.
std::vector<const gpu::PlannedPass *> of_kind(const gpu::PlanResult &plan, PassKind kind) {
  std::vector<const gpu::PlannedPass *> out;
  for (const auto &p : plan.passes)
    if (p.kind == kind)
      out.push_back(&p);
  return out;
}

doc::DropShadow shadow(float size, bool knockout = false) {
  doc::DropShadow d;
  d.fx.size = size;
  d.fx.knocks_out = knockout;
  return d;
}

doc::Stroke stroke(doc::StrokePosition position, float size) {
  doc::Stroke s;
  s.fx.position = position;
  s.fx.size = size;
  return s;
}

// The three cases raise the same knockout flag on the paint; what tells them apart is p4[3]. It is
// 1 for a layer with no fill, 0 for a full fill in Normal mode, and 1 again for a quarter fill in
// Multiply.
TEST(MapEffectChain, ShadowKnockoutFollowsFillAndMode) {
  struct Case {
    float fill;
    BlendMode mode;
    float value;
  };
  for (const Case &c : {Case{0, BlendMode::Normal, 1}, Case{1, BlendMode::Normal, 0},
                        Case{0.25f, BlendMode::Multiply, 1}}) {
    auto plan = gpu::plan::plan_document(styled_doc({shadow(4, true)}, c.fill, c.mode));
    ASSERT_TRUE(plan) << plan.error().text;
    const auto paints = of_kind(*plan, PassKind::FxPaint);
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_EQ(paints[0]->flags & gpu::F_KNOCKOUT, gpu::F_KNOCKOUT);
    EXPECT_FLOAT_EQ(paints[0]->p4[3], c.value) << c.fill;
    EXPECT_EQ(paints[0]->op_kind, 0u);
    ASSERT_TRUE(paints[0]->map);
    EXPECT_EQ(paints[0]->map->effect, 0u);
  }
}

// Effects are numbered after the disabled overlay is dropped, so the last shadow is effect 2
// although it sits at list index 3. Three paints come out of four items, since the disabled one
// gets none.
TEST(MapEffectChain, ShadowsPaintLastFirstAndEffectIndicesSkipDisabledItems) {
  doc::ColorOverlay off;
  off.common.enabled = false;
  auto plan =
      gpu::plan::plan_document(styled_doc({shadow(2), off, doc::ColorOverlay{}, shadow(6)}));
  ASSERT_TRUE(plan) << plan.error().text;
  const auto paints = of_kind(*plan, PassKind::FxPaint);
  ASSERT_EQ(paints.size(), 3u);
  EXPECT_EQ(paints[0]->map->effect, 2u); // the later shadow first
  EXPECT_EQ(paints[1]->map->effect, 0u);
  EXPECT_FALSE(paints[2]->map); // the overlay
}

TEST(MapEffectChain, OutsideStrokesAccumulateEarliestFirst) {
  auto plan = gpu::plan::plan_document(styled_doc(
      {stroke(doc::StrokePosition::Outside, 3), stroke(doc::StrokePosition::Center, 6)}));
  ASSERT_TRUE(plan) << plan.error().text;
  const auto strokes = of_kind(*plan, PassKind::FxStroke);
  // Two strokes with a colour pass and a coverage pass each. The count is asserted first because
  // the checks below index into the list.
  ASSERT_EQ(strokes.size(), 4u);
  EXPECT_EQ(strokes[0]->map->effect, 0u);
  EXPECT_EQ(strokes[0]->flags, gpu::F_STROKE_OUT | gpu::F_FIRST);
  EXPECT_EQ(strokes[1]->op_kind, 1u); // the coverage pass
  EXPECT_EQ(strokes[1]->flags, gpu::F_STROKE_OUT | gpu::F_FIRST);
  EXPECT_EQ(strokes[2]->map->effect, 1u);
  // An exact comparison: F_FIRST must be gone here, because this stroke builds on the earlier
  // one's colour, which it takes in through input 3.
  EXPECT_EQ(strokes[2]->flags, gpu::F_STROKE_OUT);
  EXPECT_EQ(strokes[2]->inputs[3], strokes[0]->target); // the colour so far
  // One end pass closes the whole run of strokes, not one for each stroke.
  EXPECT_EQ(of_kind(*plan, PassKind::FxStrokeEnd).size(), 1u);
  // The centred stroke also paints its inside half through slot 1.
  const auto paints = of_kind(*plan, PassKind::FxPaint);
  // Half of the centred width of 6 falls inside the layer, hence the 3 in the sum below. The
  // outside stroke has no inside half and adds no paint.
  ASSERT_EQ(paints.size(), 1u);
  EXPECT_EQ(paints[0]->map->slot, 1u);
  EXPECT_FLOAT_EQ(paints[0]->p[2][3], 1.0f); // min(1, 3 + 0.5) outside the map
  EXPECT_EQ(paints[0]->flags & gpu::F_GATE, gpu::F_GATE);
}

// With size 0.3 the value is 0.3 + 0.5 = 0.8, below the cap of 1 that the centred stroke reaches
// above, so this case shows the sum itself. An inside stroke covers nothing outside the layer,
// hence no FxStroke pass.
TEST(MapEffectChain, ThinInsideStrokesKeepTheirBandOutsideTheMap) {
  auto plan = gpu::plan::plan_document(styled_doc({stroke(doc::StrokePosition::Inside, 0.3f)}));
  ASSERT_TRUE(plan);
  const auto paints = of_kind(*plan, PassKind::FxPaint);
  ASSERT_EQ(paints.size(), 1u);
  EXPECT_FLOAT_EQ(paints[0]->p[2][3], 0.8f);
  EXPECT_TRUE(of_kind(*plan, PassKind::FxStroke).empty());
}

TEST(MapEffectChain, EmbossMergesTwice) {
  doc::BevelEmboss emboss;
  emboss.fx.style = doc::BevelStyle::Emboss;
  emboss.fx.size = 4;
  auto plan = gpu::plan::plan_document(styled_doc({emboss}));
  ASSERT_TRUE(plan) << plan.error().text;
  const auto merges = of_kind(*plan, PassKind::FxMerge);
  ASSERT_EQ(merges.size(), 2u);
  EXPECT_EQ(merges[0]->flags & gpu::F_NO_LAYER, 0u);
  EXPECT_FLOAT_EQ(merges[0]->opacity, 1.0f);
  EXPECT_EQ(merges[1]->flags & gpu::F_NO_LAYER, gpu::F_NO_LAYER);
  EXPECT_EQ(merges[1]->inputs[0], merges[1]->inputs[1]);
  const auto paints = of_kind(*plan, PassKind::FxPaint);
  ASSERT_EQ(paints.size(), 2u); // highlight, then shadow, over the first merge
  // The highlight reads what the first merge wrote, so that merge has to be planned before it.
  EXPECT_EQ(paints[0]->inputs[0], merges[0]->target);
  EXPECT_EQ(paints[1]->map->slot, 1u);

  // The size is the same 4 and the style is left at its default, so the style alone accounts for
  // the drop from two merges to one.
  doc::BevelEmboss inner;
  inner.fx.size = 4;
  auto inside = gpu::plan::plan_document(styled_doc({inner}));
  ASSERT_TRUE(inside);
  EXPECT_EQ(of_kind(*inside, PassKind::FxMerge).size(), 1u);
  for (const auto *p : of_kind(*inside, PassKind::FxPaint))
    EXPECT_EQ(p->flags & gpu::F_REL, gpu::F_REL);
}

// The layer has an outside stroke effect of size 3 in both variants. The flag adds something
// different, a stroke of width 4 that belongs to the shape's own content, so comparing the two
// plans shows how that stroke changes the handling of the same effect.
doc::Document shape_doc(bool stroked) {
  doc::Document d =
      doc::new_document("shape", 256, 256, color::ColorMode::Rgb, color::SampleFormat::U8);
  doc::ShapeContent shape;
  shape.path = vector::plain_rect_path(40, 40, 80, 60);
  shape.fill = doc::SolidFill{};
  if (stroked) {
    doc::ShapeStroke s;
    s.width = 4;
    shape.stroke = s;
  }
  doc::Layer layer = doc::new_layer("shape", std::move(shape));
  layer.effects.items = {stroke(doc::StrokePosition::Outside, 3)};
  d.layers.push_back(std::move(layer));
  return d;
}

TEST(MapEffectChain, FilledOutlinesAndVectorShapesStrokeDifferently) {
  auto outline = gpu::plan::plan_document(shape_doc(false));
  ASSERT_TRUE(outline) << outline.error().text;
  const auto inits = of_kind(*outline, PassKind::FxInit);
  ASSERT_FALSE(inits.empty());
  EXPECT_EQ(inits[0]->op_kind, 7u); // the layer joined with its path
  // The largest 64-bit number can't be a place in an effect list, which sets this map apart from
  // those of the listed effects.
  EXPECT_EQ(inits[0]->map->effect, std::numeric_limits<std::uint64_t>::max());
  EXPECT_TRUE(std::ranges::any_of(inits, [](const auto *p) { return p->op_kind == 6; }));
  // Masking with both flags and comparing with one checks two things at once: F_OUTLINE is set and
  // F_VECTOR is clear.
  for (const auto *p : of_kind(*outline, PassKind::FxStroke))
    EXPECT_EQ(p->flags & (gpu::F_OUTLINE | gpu::F_VECTOR), gpu::F_OUTLINE);

  auto vector = gpu::plan::plan_document(shape_doc(true));
  ASSERT_TRUE(vector) << vector.error().text;
  for (const auto *p : of_kind(*vector, PassKind::FxInit))
    EXPECT_NE(p->op_kind, 6u); // no coverage seed
  const auto strokes = of_kind(*vector, PassKind::FxStroke);
  // Two passes for the one stroke effect. The shape's own stroke adds no FxStroke pass of its own.
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_EQ(strokes[0]->flags & gpu::F_VECTOR, gpu::F_VECTOR);
  EXPECT_FALSE(strokes[0]->inputs[2]);
  // Fill and stroke apart: the shape's own stroke joins the interior (op kind 4).
  EXPECT_TRUE(std::ranges::any_of(of_kind(*vector, PassKind::FxInit),
                                  [](const auto *p) { return p->op_kind == 4; }));
}

} // namespace
