#include "compose/effects_cache.hpp"

#include "compose/render_context_fingerprint.hpp"
#include "compose/render_entry.hpp"

#include "raster/region.hpp"
#include "raster/surface.hpp"

#include <gtest/gtest.h>

#include <tbb/parallel_for.h>

#include <set>

namespace compose {
namespace {

using color::ColorMode;
using color::SampleFormat;

const color::PixelFormat kRgba{ColorMode::Rgb, SampleFormat::U8, true};
constexpr std::uint64_t kMib = 1048576;

doc::Effect drop_shadow(float distance, float size) {
  doc::Shadow shadow;
  shadow.common = {true, color::BlendMode::Multiply, 0.75f};
  shadow.color = color::Color{ColorMode::Rgb, {0, 0, 0.5f, 0}, 1};
  shadow.angle = 135;
  shadow.distance = distance;
  shadow.size = size;
  return doc::DropShadow{shadow};
}

// A raster layer whose block [x0, x0 + side) x [y0, y0 + side) has the given alpha, with a drop
// shadow of reach 5 (margin 7).
doc::Layer block(std::int32_t x0, std::int32_t y0, std::int32_t side, float alpha = 1) {
  raster::Surface surface = raster::new_surface(kRgba);
  std::vector<float> values(static_cast<std::size_t>(side * side) * 4, 0.8f);
  for (std::size_t i = 3; i < values.size(); i += 4)
    values[i] = alpha;
  raster::write_rect_f32(surface, {x0, y0, x0 + side, y0 + side}, values);
  doc::Layer layer = doc::new_layer("block", doc::RasterContent{std::move(surface)});
  layer.effects.items = {drop_shadow(2, 3)};
  return layer;
}

doc::Document document_of(std::vector<doc::Layer> layers, std::uint32_t w = 96,
                          std::uint32_t h = 64) {
  doc::Document d = doc::new_document("d", w, h, ColorMode::Rgb, SampleFormat::U8);
  d.layers = std::move(layers);
  return d;
}

// Each test starts and ends with an empty cache at the default budget.
class EffectsCache : public ::testing::Test {
protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    (void)purge_effects_cache();
    set_effects_cache_budget_mb(kDefaultEffectsCacheBudget / kMib);
  }
  // The effects of the document's layer `i` through a context of their own.
  static std::shared_ptr<const FxMaps> fresh(const doc::Document &d, std::size_t i = 0,
                                             const geom::IntRect &tile = {0, 0, 32, 32}) {
    const auto context = new_render_context(d);
    return cached_layer_effects(d.layers[i], tile, *context);
  }
};

TEST_F(EffectsCache, SharedAcrossRenderingsUntilALayerTileChanges) {
  doc::Document d = document_of({block(20, 10, 12)});
  const auto first = fresh(d);
  EXPECT_EQ(first->region, (geom::IntRect{13, 3, 39, 29})); // the block grown by its margin
  EXPECT_EQ(fresh(d, 0, {40, 40, 64, 64}), first); // another rendering, another tile: a hit
  EXPECT_EQ(effects_cache_entries(), 1u);
  EXPECT_EQ(effects_cache_bytes(), fx_maps_bytes(*first) + 32); // one tile referenced

  const doc::Document before = d; // holds the old tiles, so the write replaces the tile
  auto &surface = std::get<doc::RasterContent>(d.layers[0].content).surface;
  raster::write_rect_f32(surface, {0, 0, 1, 1}, std::vector<float>{1, 1, 1, 1});
  const auto changed = fresh(d);
  EXPECT_NE(changed, first);
  EXPECT_EQ(effects_cache_entries(), 2u);

  d.global_light.angle += 10;
  EXPECT_NE(fresh(d), changed); // the light is part of every key
}

TEST_F(EffectsCache, OneRenderingAsksTheProcessCacheOncePerKey) {
  const doc::Document d = document_of({block(20, 10, 12)});
  const auto context = new_render_context(d);
  const auto a = cached_layer_effects(d.layers[0], {0, 0, 16, 16}, *context);
  (void)purge_effects_cache(); // the rendering keeps what it already has
  EXPECT_EQ(cached_layer_effects(d.layers[0], {16, 16, 32, 32}, *context), a);
  EXPECT_EQ(effects_cache_entries(), 0u);
  EXPECT_EQ(context->effects_results.size(), 1u);
}

TEST_F(EffectsCache, CachedMapsEqualMapsComputedDirectly) {
  doc::Document d = document_of({block(20, 10, 12, 0.5f)});
  d.layers[0].effects.items.push_back(doc::Stroke{{{}, 3, doc::StrokePosition::Outside, {}}});
  const auto context = new_render_context(d);
  const auto cached = cached_layer_effects(d.layers[0], {}, *context);
  const geom::IntRect region = cached->region;
  FxEnv env{context->pattern_cache->patterns(), region, {20, 10}};
  const FxMaps direct = effects::build_maps(
      d.layers[0], layer_shape_for_effects(d.layers[0], region, *context), region,
      d.global_light.angle, d.global_light.altitude, env, *context->pattern_cache);
  EXPECT_EQ(cached->shape, direct.shape);
  EXPECT_EQ(cached->maps, direct.maps);
  EXPECT_EQ(cached->outer_distance, direct.outer_distance);
  EXPECT_EQ(cached->inner_distance, direct.inner_distance);
}

TEST_F(EffectsCache, RenderingsFromColdAndWarmCachesAgree) {
  doc::Document d = document_of({block(4, 4, 20), block(30, 20, 30, 0.6f), block(60, 8, 16)});
  d.layers[1].effects.items.push_back(doc::Stroke{{{}, 2, doc::StrokePosition::Center, {}}});
  const RgbaImage cold = render_document_full(d);
  ASSERT_EQ(effects_cache_entries(), 3u);
  EXPECT_EQ(render_document_full(d), cold);
  // Small tiles of another rectangle find the same entries.
  const RgbaImage part = render_document(d, {8, 8, 72, 56}, 16);
  for (std::int32_t y = 8; y < 56; ++y)
    for (std::int32_t x = 8; x < 72; ++x)
      ASSERT_EQ(part.pixels[static_cast<std::size_t>((y - 8) * 64 + (x - 8))],
                cold.pixels[static_cast<std::size_t>(y * 96 + x)])
          << x << "," << y;
  EXPECT_EQ(effects_cache_entries(), 3u);
}

TEST_F(EffectsCache, BudgetKeepsOnlyTheLatestEntryWhenEachIsLarger) {
  set_effects_cache_budget_mb(1);
  EXPECT_EQ(effects_cache_budget(), kMib);
  // Each entry: about 8 bytes per pixel over 730 x 730, more than 4 MiB.
  const doc::Document d = document_of({block(0, 0, 720), block(0, 0, 720)}, 720, 720);
  const auto a = fresh(d, 0);
  ASSERT_GT(fx_maps_bytes(*a), 4 * kMib);
  EXPECT_EQ(effects_cache_entries(), 1u); // over budget, yet the one being served stays
  const auto b = fresh(d, 1);
  EXPECT_EQ(effects_cache_entries(), 1u);
  EXPECT_EQ(fresh(d, 1), b);
  EXPECT_EQ(effects_cache_bytes(), fx_maps_bytes(*b) + 32 * 9);
  EXPECT_NE(fresh(d, 0), a);
}

TEST_F(EffectsCache, EvictsInOrderOfFirstInsertionAndAHitMovesNothing) {
  std::vector<doc::Layer> layers;
  for (int i = 0; i < 3; ++i)
    layers.push_back(block(0, 0, 330));
  const doc::Document d = document_of(std::move(layers), 400, 400);
  const auto a = fresh(d, 0);
  const std::uint64_t charge = effects_cache_bytes();
  ASSERT_LT(2 * charge, 2 * kMib); // two entries fit a 2 MiB budget, three do not
  ASSERT_GT(3 * charge, 2 * kMib);
  set_effects_cache_budget_mb(2);
  const auto b = fresh(d, 1);
  EXPECT_EQ(fresh(d, 0), a); // a hit on the oldest
  (void)fresh(d, 2);
  EXPECT_EQ(effects_cache_entries(), 2u);
  EXPECT_EQ(fresh(d, 1), b); // the second stays
  EXPECT_NE(fresh(d, 0), a); // the first went, hit or not
}

TEST_F(EffectsCache, BudgetPreferenceBelowTwoGivesOneMebibyte) {
  for (const auto &[mb, bytes] : std::vector<std::pair<std::int64_t, std::uint64_t>>{
           {-5, kMib}, {0, kMib}, {1, kMib}, {2, 2 * kMib}, {768, kDefaultEffectsCacheBudget}}) {
    set_effects_cache_budget_mb(mb);
    EXPECT_EQ(effects_cache_budget(), bytes) << mb;
  }
}

TEST_F(EffectsCache, PurgeAnswersTheChargedBytesOnce) {
  const doc::Document d = document_of({block(20, 10, 12), block(50, 30, 10)});
  (void)fresh(d, 0);
  (void)fresh(d, 1);
  const std::uint64_t held = effects_cache_bytes();
  EXPECT_GT(held, 0u);
  EXPECT_EQ(purge_effects_cache(), held);
  EXPECT_EQ(purge_effects_cache(), 0u);
  EXPECT_EQ(effects_cache_entries(), 0u);
}

TEST_F(EffectsCache, ConcurrentRequestsShareOneResult) {
  const doc::Document d = document_of({block(0, 0, 200)}, 256, 256);
  const auto context = new_render_context(d);
  std::vector<std::shared_ptr<const FxMaps>> got(64);
  tbb::parallel_for(0, 64, [&](int i) {
    const std::int32_t x = (i % 8) * 32, y = (i / 8) * 32;
    got[static_cast<std::size_t>(i)] =
        i % 2 ? cached_layer_effects(d.layers[0], {x, y, x + 32, y + 32}, *context)
              : fresh(d, 0, {x, y, x + 32, y + 32});
  });
  EXPECT_EQ(std::set(got.begin(), got.end()).size(), 1u);
  EXPECT_EQ(effects_cache_entries(), 1u);
  EXPECT_EQ(effects_cache_bytes(), fx_maps_bytes(*got[0]) + 32);
}

TEST_F(EffectsCache, RegionCutOnlyWithoutTransparencyShapesAndDroppedWithTheRectangle) {
  doc::Document d = document_of({block(0, 0, 90), block(0, 0, 90)}, 96, 96);
  d.layers[0].advanced.transparencyShapes = false;
  const auto context = new_render_context(d);
  begin_render_call(*context, {0, 0, 16, 16});
  const auto cut = cached_layer_effects(d.layers[0], {0, 0, 16, 16}, *context);
  EXPECT_EQ(cut->region, (geom::IntRect{-7, -7, 30, 30})); // the render rect grown by 2 x 7
  const auto whole = cached_layer_effects(d.layers[1], {0, 0, 16, 16}, *context);
  EXPECT_EQ(whole->region, (geom::IntRect{-7, -7, 97, 97}));
  // A tile outside the render rect is not cut.
  EXPECT_EQ(cached_layer_effects(d.layers[0], {40, 40, 48, 48}, *context)->region,
            (geom::IntRect{-7, -7, 103, 103}));
  ASSERT_EQ(context->effects_results.size(), 3u);

  begin_render_call(*context, {0, 0, 16, 16}); // the same rectangle keeps everything
  EXPECT_EQ(context->effects_results.size(), 3u);
  begin_render_call(*context, {16, 16, 32, 32});
  EXPECT_EQ(context->effects_results.size(), 2u);
  EXPECT_EQ(cached_layer_effects(d.layers[1], {16, 16, 32, 32}, *context), whole);

  // An effect that depends on where its region begins is never cut.
  std::get<doc::DropShadow>(d.layers[0].effects.items[0]).fx.noise = 0.5f;
  const auto noisy = new_render_context(d);
  begin_render_call(*noisy, {16, 16, 32, 32});
  EXPECT_EQ(cached_layer_effects(d.layers[0], {16, 16, 32, 32}, *noisy)->region,
            (geom::IntRect{-7, -7, 103, 103}));
}

TEST_F(EffectsCache, StrokeBandOnlyForPaintedStrokesOfStyledLayers) {
  doc::Document d = document_of({block(20, 10, 12)});
  const doc::Stroke gradient{{{}, 3, doc::StrokePosition::Outside, doc::Gradient{}}};
  const doc::Stroke plain{{{}, 3, doc::StrokePosition::Outside, color::Color{}}};
  d.layers[0].effects.items.push_back(gradient);
  // The covered block grown by the stroke's reach less one.
  EXPECT_EQ(stroke_band_rect(d, d.layers[0], gradient),
            (std::pair<std::int32_t, geom::IntRect>{1, {18, 8, 34, 24}}));
  EXPECT_EQ(stroke_band_rect(d, d.layers[0], plain).first, 0);
  d.layers[0].effects.enabled = false;
  EXPECT_EQ(stroke_band_rect(d, d.layers[0], gradient).first, 0);
}

TEST_F(EffectsCache, EmptyLayerGivesAnEmptyRegion) {
  doc::Document d = document_of({block(0, 0, 4)});
  d.layers[0].content = doc::RasterContent{raster::new_surface(kRgba)};
  const auto maps = fresh(d);
  EXPECT_TRUE(maps->region.empty());
  EXPECT_TRUE(maps->shape.values.empty());
}

TEST_F(EffectsCache, GroupEffectBoundsUniteChildrenGrownByTheirMargins) {
  doc::GroupContent group;
  group.children = {block(10, 10, 10), block(40, 30, 10)};
  group.children[1].effects.items.clear();
  doc::Layer layer = doc::new_layer("g", std::move(group));
  EXPECT_EQ(effect_layer_bounds(layer, {0, 0, 96, 64}), (geom::IntRect{3, 3, 50, 40}));
  std::get<doc::GroupContent>(layer.content).children[0].visible = false;
  EXPECT_EQ(effect_layer_bounds(layer, {0, 0, 96, 64}), (geom::IntRect{40, 30, 50, 40}));
  layer.advanced.transparencyShapes = false;
  layer.effects.items = {drop_shadow(1, 1)};
  EXPECT_EQ(effect_layer_bounds(layer, {0, 0, 96, 64}), (geom::IntRect{0, 0, 96, 64}));
}

} // namespace
} // namespace compose
