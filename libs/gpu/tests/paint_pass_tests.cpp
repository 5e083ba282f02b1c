// The paint-pass builder of the planner without a device: what each paint source puts into a
// pass, the reference rules of paint and paint_pass, and which effect paints find a pattern.
#include "paint_pass.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using gpu::PassKind;
namespace plan = gpu::plan;

// Sets only the identity and the size, without any pixels; the tests that use it check lookup and
// uniforms, not texels.
doc::Pattern pattern_of(std::string id, std::uint32_t width, std::uint32_t height) {
  doc::Pattern p;
  p.id = std::move(id);
  p.name = p.id;
  p.width = width;
  p.height = height;
  return p;
}

// Two live slots, A and B, each with a count of 1.
struct TwoSlots {
  // Must stay the first member: a and b are initialised in declaration order, and each emits a
  // pass into this plan. Every test thus starts with two passes.
  gpu::PassPlan plan;
  gpu::Slot a = plan::emit(plan, {});
  gpu::Slot b = plan::emit(plan, {});
};

TEST(PaintPass, NoSourceReturnsAAndChangesNoCount) {
  TwoSlots s;
  // A copy of all counts, so that a change to any slot shows, not just one to A or B. Getting A
  // back means the caller still holds its reference.
  const std::vector<std::int32_t> counts = s.plan.counts;
  EXPECT_EQ(plan::paint(s.plan, s.a, s.b, std::nullopt, std::monostate{}, {}, 1.0f), s.a);
  EXPECT_EQ(s.plan.passes.size(), 2u);
  EXPECT_EQ(s.plan.counts, counts);
}

// The caller's reference to A passes to paint, so A drops from 1 to 0 and must not be used again
// without a new one. B is only borrowed and stays at 1, and the result arrives with a count of 1
// that the caller owns.
TEST(PaintPass, PaintConsumesAAndLeavesBReferenced) {
  TwoSlots s;
  const gpu::MapRef map{3, 5, 1};
  const gpu::Slot out = plan::paint(
      s.plan, s.a, s.b, plan::MapCoverage{map, 0.8f}, plan::SolidPaint{{0.25f, 0.5f, 1.0f}},
      {color::BlendMode::Multiply, 0.5f, gpu::F_REL, {1, 2, 3, 4}, {}}, 0.75f);
  EXPECT_EQ(s.plan.counts[s.a], 0);
  EXPECT_EQ(s.plan.counts[s.b], 1);
  EXPECT_EQ(s.plan.counts[out], 1);
  const gpu::PlannedPass &p = s.plan.passes.back();
  EXPECT_EQ(p.kind, PassKind::FxPaint);
  EXPECT_EQ(p.op_kind, 0u); // coverage from the map
  ASSERT_TRUE(p.map);
  EXPECT_EQ(p.map->effect, 5u);
  EXPECT_EQ(p.map->slot, 1u);
  EXPECT_EQ(p.color, (gpu::Vec4{0.25f, 0.5f, 1.0f, 1.0f}));
  EXPECT_EQ(p.p[2][3], 0.8f); // beyond the map's region
  // The last argument of paint travels apart from the opacity of the blend settings, which stays
  // 0.5 below; the two are not multiplied together here.
  EXPECT_EQ(p.p4[3], 0.75f);
  EXPECT_EQ(p.mode, static_cast<std::uint8_t>(color::BlendMode::Multiply));
  EXPECT_EQ(p.opacity, 0.5f);
  EXPECT_EQ(p.flags, gpu::F_REL);
  EXPECT_EQ(p.rect, (geom::IntRect{1, 2, 3, 4}));

  // Without a map the paint covers everywhere.
  const gpu::Slot full =
      plan::paint(s.plan, out, s.b, std::nullopt, plan::SolidPaint{{1, 1, 1}}, {}, 1.0f);
  // The earlier result serves as A this time, while B is used a second time, which works because
  // the first paint left its reference alone.
  EXPECT_EQ(s.plan.passes.back().op_kind, 1u);
  EXPECT_FALSE(s.plan.passes.back().map);
  EXPECT_EQ(s.plan.counts[full], 1);
}

// Unlike paint, this only returns the pass and leaves emitting it to the caller. It adds a
// reference to each input for that pass, on top of the one the caller holds: 1 + 1 = 2 for both
// slots.
TEST(PaintPass, PaintPassTakesBothInputsAndEmitsNothing) {
  TwoSlots s;
  const gpu::PlannedPass pass =
      plan::paint_pass(s.plan, PassKind::FxStroke, s.a, s.b, std::monostate{}, {});
  EXPECT_EQ(s.plan.passes.size(), 2u);
  EXPECT_EQ(s.plan.counts[s.a], 2);
  EXPECT_EQ(s.plan.counts[s.b], 2);
  EXPECT_EQ(pass.kind, PassKind::FxStroke);
  EXPECT_EQ(pass.inputs[0], s.a);
  EXPECT_EQ(pass.inputs[1], s.b);
  EXPECT_EQ(pass.color, (gpu::Vec4{})); // no source: nothing further
}

TEST(PaintPass, SourcesSetTheirUniforms) {
  TwoSlots s;
  doc::Gradient g;
  g.style = doc::GradientStyle::Radial;
  g.reverse = true;
  // Given as two corners but handed to the kernel as origin and size: 110 - 10 = 100 wide and 70 -
  // 20 = 50 high.
  const geom::IntRect frame{10, 20, 110, 70};
  const gpu::PlannedPass gradient =
      plan::paint_pass(s.plan, PassKind::FxPaint, s.a, s.b, plan::GradientPaint{&g},
                       {color::BlendMode::Normal, 1, 0, {}, frame});
  EXPECT_EQ(gradient.p[0][2], 1.0f);
  EXPECT_EQ(gradient.p[0][3], 1.0f); // radial
  EXPECT_EQ(gradient.p[1], (gpu::Vec4{10, 20, 100, 50}));
  // This component differs by source: 1 for a gradient here, 4 for the glow gradient and 2 for the
  // pattern below.
  EXPECT_EQ(gradient.p[2][2], 1.0f);
  ASSERT_TRUE(gradient.lut);
  EXPECT_EQ(gradient.lut->size(), 4u);

  const gpu::PlannedPass glow =
      plan::paint_pass(s.plan, PassKind::FxPaint, s.a, s.b, plan::GlowGradientPaint{4.0f, &g}, {});
  EXPECT_EQ(glow.p[0][0], 4.0f);
  EXPECT_EQ(glow.p[2][2], 4.0f);
  EXPECT_TRUE(glow.lut);

  // The pass keeps this pattern's address, not a copy, so the pattern has to outlive the pass.
  const doc::Pattern tile = pattern_of("p", 16, 8);
  compose::Placement placed;
  placed.origin_x = 3;
  placed.origin_y = 4;
  // A quarter turn, with cosine and sine unequal so that swapping them in p[3] would fail the
  // test.
  placed.cos = 0;
  placed.sin = 1;
  placed.inverse_scale = 0.5;
  const gpu::PlannedPass pattern =
      plan::paint_pass(s.plan, PassKind::FxPaint, s.a, s.b, plan::PatternPaint{placed, &tile}, {});
  EXPECT_EQ(pattern.pattern, &tile);
  EXPECT_EQ(pattern.p[2][2], 2.0f);
  EXPECT_EQ(pattern.p[3], (gpu::Vec4{3, 4, 0, 1}));
  EXPECT_EQ(pattern.p4, (gpu::Vec4{0.5f, 16, 8, 0}));
}

TEST(PaintPass, EffectPaintsFindTheirPattern) {
  // One usable pattern and two that are found by id but refused for their size: one has no width,
  // the other would need 100 million pixels.
  const std::vector<doc::Pattern> patterns{pattern_of("small", 4, 4), pattern_of("empty", 0, 4),
                                           pattern_of("huge", 10'000, 10'000)};
  struct Case {
    const char *id;
    float scale;
    bool found;
    double inverse_scale;
  };
  // A scale of 2 is stored as its inverse, 0.5. Zero and NaN have no usable inverse and fall back
  // to 1 instead of losing the pattern. The 0 in the refused cases is never compared.
  const Case cases[] = {{"small", 2.0f, true, 0.5}, {"small", 0.0f, true, 1.0},
                        {"small", NAN, true, 1.0},  {"missing", 1.0f, false, 0},
                        {"empty", 1.0f, false, 0},  {"huge", 1.0f, false, 0}};
  for (const Case &c : cases) {
    const plan::PaintSource source =
        plan::fill_paint_source(patterns, doc::FxPatternPaint{c.id, c.id, c.scale}, {7.0, 9.0});
    const auto *pattern = std::get_if<plan::PatternPaint>(&source);
    ASSERT_EQ(pattern != nullptr, c.found) << c.id;
    if (!pattern)
      continue;
    EXPECT_EQ(pattern->placed.origin_x, 7.0);
    EXPECT_EQ(pattern->placed.origin_y, 9.0);
    EXPECT_EQ(pattern->placed.cos, 1.0);
    EXPECT_EQ(pattern->placed.inverse_scale, c.inverse_scale) << c.scale;
  }
  // A plain colour takes the other branch and needs no lookup, so the pattern list has no
  // influence on it.
  EXPECT_TRUE(std::holds_alternative<plan::SolidPaint>(
      plan::fill_paint_source(patterns, color::Color{}, {0, 0})));
}

// Without colour stops an effect gradient is a grey ramp from black to white.
TEST(PaintPass, GradientWithoutColourStopsIsAGreyRamp) {
  // Entry i is expected to hold i / 4095, so entry 2047 is about 0.4999, just short of half. Only
  // the first three of the four rows are compared.
  const gpu::LutRows rows = plan::gradient_lut_rows(doc::Gradient{});
  ASSERT_EQ(rows.size(), 4u);
  for (std::size_t channel = 0; channel < 3; ++channel) {
    EXPECT_NEAR(rows[channel].front(), 0.0f, 1e-6f);
    EXPECT_NEAR(rows[channel][2047], 2047.0f / 4095.0f, 1e-4f);
    EXPECT_NEAR(rows[channel].back(), 1.0f, 1e-6f);
  }
}

} // namespace
