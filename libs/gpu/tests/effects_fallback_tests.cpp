// Whether a plan's layer effects can be built on the GPU: each limit's text, the order they are
// checked in, and the vector flag shape layers carry.
#include "gpu/effects_fallback.hpp"

#include "doc/document.hpp"
#include "doc/effects.hpp"
#include "doc/shape_content.hpp"

#include <gtest/gtest.h>

namespace {

using gpu::EffectLayer;
using gpu::fx::EffectLimits;

// In the order the tests below bear out: largest texture side 8192, whole-layer limit 4096, page
// side 2048, and float map targets present.
constexpr EffectLimits kFallbackLimits{8192, 4096, 2048, true};

doc::Layer fx_layer(const std::string &name, std::vector<doc::Effect> items) {
  doc::Layer layer = doc::new_layer(name, doc::RasterContent{});
  layer.effects.items = std::move(items);
  return layer;
}

// The shadow is enabled by default, so its noise counts unless a test switches it off.
doc::Effect shadow_with_noise(float noise) {
  doc::DropShadow shadow;
  shadow.fx.size = 10;
  shadow.fx.noise = noise;
  return shadow;
}

// Starts from inputs that give no reason, so a test changes only what it is about. The layers are
// held by pointer and must outlive the run.
struct FallbackRun {
  EffectLimits limits = kFallbackLimits;
  std::vector<EffectLayer> layers;
  std::vector<gpu::PlannedPass> passes;
  std::int32_t reach = 2;
  int reach_calls = 0;

  std::string reason() {
    const doc::Document document =
        doc::new_document("fx", 64, 64, color::ColorMode::Rgb, color::SampleFormat::U8);
    // Stands in for the real measurement: it returns the reach the test chose and counts its
    // calls, so limits can be tested without an effect that really reaches that far.
    auto measured = [this](const doc::Document &, const doc::Layer &) {
      ++reach_calls;
      return reach;
    };
    // No reason means the effects can be built on the GPU; it is turned into an empty string so
    // that both outcomes compare as text.
    return gpu::fx::effects_fallback_reason(limits, document, layers, passes, measured)
        .value_or("");
  }
};

TEST(EffectsFallback, FloatTargetsAreCheckedFirstAndOnlyWithEffectLayers) {
  doc::Layer noisy = fx_layer("noisy", {shadow_with_noise(0.5f)});
  FallbackRun run;
  run.limits.float_map_targets = false;
  EXPECT_EQ(run.reason(), "");
  run.layers.push_back({&noisy, {0, 0, 10, 10}, {}});
  // The layer's noise would be refused as well, so this text also shows that the float targets are
  // checked before it.
  EXPECT_EQ(run.reason(),
            "layer effects need float effect-map render targets, which this GPU lacks");
}

TEST(EffectsFallback, NoiseOfAnEnabledShadowOrGlowNamesTheLayer) {
  doc::Layer noisy = fx_layer("dusty", {shadow_with_noise(0.01f)});
  doc::Layer clean = fx_layer("clean", {shadow_with_noise(0)});
  doc::OuterGlow glow;
  glow.fx.noise = 0.2f;
  doc::Layer glowing = fx_layer("glowing", {glow});
  doc::Effect off = shadow_with_noise(0.3f);
  std::get<doc::DropShadow>(off).fx.common.enabled = false;
  doc::Layer disabled = fx_layer("disabled", {off});
  // Noise as low as 0.01 is refused, while zero noise or noise on a disabled effect is not.
  const std::vector<std::pair<const doc::Layer *, std::string>> cases = {
      {&noisy, "effect noise on `dusty` uses the CPU path"},
      {&clean, ""},
      {&glowing, "effect noise on `glowing` uses the CPU path"},
      {&disabled, ""},
  };
  for (const auto &[layer, expected] : cases) {
    FallbackRun run;
    run.layers.push_back({layer, {0, 0, 10, 10}, {}});
    EXPECT_EQ(run.reason(), expected) << layer->name;
  }
}

// The renderer caps blurs at 512 px, so the widest blur table (1025 weights) still fits the
// 4096 values of one table row; every effect kind at its widest passes the table check.
TEST(EffectsFallback, TheWidestBlurStillFitsOneTableRow) {
  doc::DropShadow shadow;
  shadow.fx.size = 1e6f;
  doc::BevelEmboss bevel;
  bevel.fx.size = 1e6f;
  bevel.fx.soften = 1e6f;
  doc::SatinFx satin;
  satin.fx.size = 1e6f;
  doc::Layer wide = fx_layer("wide", {shadow, bevel, satin});
  FallbackRun run;
  // The small rectangle and the default reach of 2 keep the page check out of play.
  run.layers.push_back({&wide, {0, 0, 10, 10}, {}});
  EXPECT_EQ(run.reason(), "");
}

TEST(EffectsFallback, OversizedLayersMustFitAPageGrownByTheirReach) {
  doc::Layer wide = fx_layer("wide", {shadow_with_noise(0)});
  // A layer 10,000 wide exceeds the whole-layer limit and is built per page, with each page grown
  // by the reach on both sides. 2048 + 2 * 3072 is exactly 8192 and fits; one more makes 8194.
  const std::vector<std::pair<std::int32_t, std::string>> cases = {
      {3072, ""},
      {3073, "effects of `wide` reach too far to build per page"},
  };
  for (const auto &[reach, expected] : cases) {
    FallbackRun run;
    run.layers.push_back({&wide, {0, 0, 10'000, 100}, {}});
    run.reach = reach;
    EXPECT_EQ(run.reason(), expected) << reach;
  }
  // A page larger than the largest texture leaves no room for any reach.
  FallbackRun tight;
  // 9000 is over 8192 before any reach is added, so even the default 2 fails. This layer is too
  // tall instead of too wide, so height counts as well.
  tight.limits.page_size = 9000;
  tight.layers.push_back({&wide, {0, 0, 100, 10'000}, {}});
  EXPECT_EQ(tight.reason(), "effects of `wide` reach too far to build per page");
}

TEST(EffectsFallback, ALayerAtTheWholeLayerLimitNeverHasItsReachMeasured) {
  doc::Layer exact = fx_layer("exact", {shadow_with_noise(0)});
  FallbackRun run;
  // From -100 to 3996 is 4096 on each side, exactly the limit, so the layer is still built whole.
  // A reach of 1,000,000 would be refused if it were looked at, and the call count shows it is not
  // even asked for.
  run.layers.push_back({&exact, {-100, -100, 3996, 3996}, {}});
  run.reach = 1'000'000;
  EXPECT_EQ(run.reason(), "");
  EXPECT_EQ(run.reach_calls, 0);
}

TEST(EffectsFallback, TheFirstFailingLayerInPlanOrderIsNamed) {
  doc::Layer first = fx_layer("first", {shadow_with_noise(0.1f)});
  doc::Layer second = fx_layer("second", {shadow_with_noise(0.1f)});
  FallbackRun run;
  // Both layers fail the same check, so only their order in the plan decides which one is named.
  run.layers = {{&first, {0, 0, 10, 10}, {}}, {&second, {0, 0, 10, 10}, {}}};
  EXPECT_EQ(run.reason(), "effect noise on `first` uses the CPU path");
}

TEST(EffectsFallback, ASampledPatternBeyondTheTextureLimitNamesThePattern) {
  // One side over 8192 is enough, however short the other is, while a pattern of exactly 8192 by
  // 8192 still fits.
  doc::Pattern long_pattern{"p1", "long strip", 10'000, 10, {}};
  doc::Pattern fitting{"p2", "fits", 8192, 8192, {}};
  FallbackRun run;
  // The second pass has no pattern at first and must be passed over. There are no effect layers
  // either, so patterns are checked independently of them.
  run.passes.resize(2);
  run.passes[0].pattern = &fitting;
  EXPECT_EQ(run.reason(), "");
  run.passes[1].pattern = &long_pattern;
  EXPECT_EQ(run.reason(), "pattern `long strip` larger than the GPU texture limit");
}

doc::Layer shape_layer(bool fill, std::optional<std::pair<float, doc::StrokeAlign>> stroke,
                       int knots, bool inverted) {
  doc::ShapeContent shape;
  if (fill)
    shape.fill = doc::Fill{doc::SolidFill{}};
  if (stroke) {
    shape.stroke = doc::ShapeStroke{};
    shape.stroke->width = stroke->first;
    shape.stroke->align = stroke->second;
  }
  // There is one subpath even when knots is 0, so the empty path case is a subpath without knots,
  // not a path without subpaths.
  shape.path.subpaths.push_back({});
  shape.path.subpaths.back().knots.resize(static_cast<std::size_t>(knots));
  shape.path.inverted = inverted;
  return doc::new_layer("shape", std::move(shape));
}

TEST(EffectsFallback, VectorFlagOfShapeLayers) {
  using doc::StrokeAlign;
  struct Case {
    const char *what;
    doc::Layer layer;
    bool vector;
  };
  // The flag stays off for a filled, non-inverted outline with knots whose stroke does not go
  // outside it; a stroke of width 0 counts as none. Each shape row expecting true breaks just one
  // of these conditions, so a failure points at its cause.
  const Case cases[] = {
      {"filled outline", shape_layer(true, std::nullopt, 4, false), false},
      {"inside stroke", shape_layer(true, std::pair{3.0f, StrokeAlign::Inside}, 4, false), false},
      {"zero-width stroke", shape_layer(true, std::pair{0.0f, StrokeAlign::Outside}, 4, false),
       false},
      {"no fill", shape_layer(false, std::nullopt, 4, false), true},
      {"centred stroke", shape_layer(true, std::pair{2.0f, StrokeAlign::Center}, 4, false), true},
      {"outside stroke", shape_layer(true, std::pair{2.0f, StrokeAlign::Outside}, 4, false), true},
      {"empty path", shape_layer(true, std::nullopt, 0, false), true},
      {"inverted path", shape_layer(true, std::nullopt, 4, true), true},
      {"raster layer", doc::new_layer("pixels", doc::RasterContent{}), false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(gpu::fx::vector_flag(c.layer), c.vector) << c.what;
}

} // namespace
