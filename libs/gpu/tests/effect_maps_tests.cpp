// The effect map builder on a back end without a device: which pixels each map step must
// produce, how intermediate results share scratch textures, which CPU fields are recomputed, and
// what a cache entry rebuilds when the layer changes (counted as texture writes and passes).
#include "gpu/effect_map_cache.hpp"
#include "gpu/effect_map_passes.hpp"
#include "gpu/rect_ops.hpp"
#include "gpu/scratch_pool.hpp"

#include "fake_backend.hpp"

#include "compose/distance_field_request.hpp"
#include "doc/document.hpp"
#include "doc/mask.hpp"
#include "raster/region.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <unistd.h>

namespace {

using gpu::PassKind;
using gpu::fx::MapSource;
using gpu::fx::MapStep;
using gpu::fx::PreparedEffect;

// The tests follow effect maps from planning to cache eviction, with a fake back end that records
// texture writes and dispatches. A prepared effect is a list of steps that read the layer's shape
// or an earlier step's output; margins added along the list decide how many pixels each step must
// produce. Steps without a slot write to shared scratch textures, the others to the map texture
// their slot names. On top of this the cache compares a layer with what it built before,
// recomputes the parts that changed, and drops entries by budget, by compose and pass stamps, or
// by document.
MapStep map_step(PassKind kind, MapSource a, std::int32_t margin,
                 std::optional<std::uint64_t> slot = std::nullopt) {
  MapStep s;
  s.kind = kind;
  s.sources[0] = a;
  s.margin = margin;
  s.slot = slot;
  return s;
}

TEST(EffectMapPasses, NeededRectanglesGrowBackFromTheFinalMap) {
  PreparedEffect p;
  p.steps = {map_step(PassKind::MShift, MapSource::shape(), 10),
             map_step(PassKind::MBlur, MapSource::output(0), 4),
             map_step(PassKind::MFinish, MapSource::output(1), 0, 0)};
  const geom::IntRect region{0, 0, 200, 100};
  const auto reaches = gpu::fx::entry_step_reaches(p, {});
  // Reaches add up along the chain: 10 for the first step, 10 + 4 for the blur, and 14 + 0 for the
  // finish, which has no margin.
  EXPECT_EQ(reaches, (std::vector<std::int32_t>{10, 14, 14}));
  const auto rects = gpu::fx::needed_rects(p, reaches, {50, 50, 51, 51}, region);
  // The dirty pixel 50 to 51 grows by the full reach of 14. At the origin the same sum gives -14
  // to 15, clipped to 0 to 15.
  EXPECT_EQ(rects[2], (geom::IntRect{36, 36, 65, 65}));
  EXPECT_EQ(rects[1], rects[2]);
  // The blur reads 4 pixels beyond what it produces, so its input has to cover 36 - 4 to 65 + 4. A
  // smaller rectangle would let it read stale pixels at the edge.
  EXPECT_EQ(rects[0], (geom::IntRect{32, 32, 69, 69}));
  // Near the border everything is clipped to the region.
  EXPECT_EQ(gpu::fx::needed_rects(p, reaches, {0, 0, 1, 1}, region)[0],
            (geom::IntRect{0, 0, 19, 19}));
}

TEST(EffectMapPasses, TemporariesShareScratchNumbersWhenTheirLivesDoNotOverlap) {
  PreparedEffect chain;
  chain.steps = {map_step(PassKind::MShift, MapSource::shape(), 0),
                 map_step(PassKind::MBlur, MapSource::output(0), 0),
                 map_step(PassKind::MBlur, MapSource::output(1), 0),
                 map_step(PassKind::MFinish, MapSource::output(2), 0, 0)};
  const auto plan = gpu::fx::plan_temporaries(chain);
  // Step 2 reads step 1's result while it writes its own, so these two need different textures.
  // Step 0's result was last read by step 1, so step 2 can take number 0 again.
  EXPECT_EQ(plan.count, 2u);
  EXPECT_EQ(plan.number[0], 0u);
  EXPECT_EQ(plan.number[1], 1u);
  EXPECT_EQ(plan.number[2], 0u);
  // The last step has a slot and writes straight into the final map, so it takes no scratch
  // number.
  EXPECT_FALSE(plan.number[3]);
}

TEST(EffectMapPasses, OnlyStepsWithPixelsToProduceRecordPassesInConsecutiveBlocks) {
  gpu_test::FakeBackend backend;
  gpu::ScratchPool scratch;
  gpu::fx::MapServices services{
      backend, [](PassKind, gpu::TextureFormat) { return std::optional<gpu::PipelineId>(7); },
      scratch, [](const doc::Pattern &) { return gpu::TextureId{0}; }, 1};
  PreparedEffect p; // a temporary nothing reads, then the final map
  p.steps = {map_step(PassKind::MBlur, MapSource::shape(), 2),
             map_step(PassKind::MFinish, MapSource::shape(), 0, 0)};
  p.map_count = 1;
  const gpu::fx::FieldTable fields;
  const gpu::fx::MapInputs inputs{{0, 0, 64, 64}, 3, &fields};
  const std::vector<gpu::TextureId> slots{9};
  gpu::fx::MapCounters counters;
  ASSERT_TRUE(gpu::fx::run_effect_maps(services, inputs, slots, p, {10, 10, 20, 20}, counters));
  // The blur's output has no reader, so it has no pixels to produce and is skipped together with
  // its scratch texture.
  ASSERT_EQ(backend.dispatches.size(), 1u);
  EXPECT_EQ(backend.dispatch_labels[0], "vm_fx_map");
  EXPECT_EQ(backend.dispatches[0].target, 9u);
  EXPECT_EQ(backend.dispatches[0].chunk_offset, 0u);
  // Parameter blocks are handed out to recorded passes alone: the chunk block sits at 0 and the
  // operation block follows at 256, with no gap for the skipped step.
  EXPECT_EQ(backend.dispatches[0].op_offset, 256u);
  EXPECT_EQ(backend.dispatches[0].inputs[0], 3u); // the shape
  // The finish step has no margin, so it produces just the 10 x 10 dirty rectangle.
  EXPECT_EQ(counters.pixels, 100u);
  const int textures = backend.textures_created;
  ASSERT_TRUE(gpu::fx::run_effect_maps(services, inputs, slots, p, {}, counters));
  EXPECT_EQ(backend.dispatches.size(), 1u); // nothing to update: no pass, no buffer
  EXPECT_EQ(backend.textures_created, textures);
}

TEST(ScratchPool, LendsTheSmallestFittingTextureOncePerRunAndDropsStaleOnes) {
  gpu_test::FakeBackend backend;
  gpu::ScratchPool pool;
  std::vector<std::size_t> lent;
  ASSERT_EQ(*pool.lend(backend, 1024, 1024, lent, 10), 0u);
  // The first texture would be large enough, but `lent` already lists it for this run, so a second
  // one is created. Lending it twice would let one step overwrite another's result.
  ASSERT_EQ(*pool.lend(backend, 600, 600, lent, 10), 1u);
  lent.clear(); // the next run
  // Both textures fit, and the 600 x 600 one is the smaller. The next request gets the 1024 one
  // because the smaller is now lent.
  EXPECT_EQ(*pool.lend(backend, 500, 400, lent, 11), 1u);
  EXPECT_EQ(*pool.lend(backend, 500, 400, lent, 11), 0u);
  EXPECT_EQ(*pool.lend(backend, 500, 400, lent, 11), 2u); // both lent: a new one
  // The pool counts 4 bytes for each pixel of the three textures.
  EXPECT_EQ(pool.bytes(), (1024u * 1024 + 600 * 600 + 500 * 400) * 4);
  lent = {};
  (void)pool.lend(backend, 1000, 1000, lent, 12); // only the 1024 one fits: used at 12
  gpu::trim_scratch_pool(backend, pool, 250);
  EXPECT_EQ(pool.entries().size(), 3u); // 239 composes back at most
  // The limit is reached at an age of 240: 251 - 11 drops the two older textures, while the one
  // used at 12 has an age of 239 and stays until 252.
  gpu::trim_scratch_pool(backend, pool, 251);
  ASSERT_EQ(pool.entries().size(), 1u); // the two last used at 11 go
  EXPECT_EQ(pool.entries()[0].width, 1024);
  gpu::trim_scratch_pool(backend, pool, 252);
  EXPECT_TRUE(pool.entries().empty());
}

TEST(EffectFields, JobsKeepTheLargerRadiusAndFollowTheDirtyRectangle) {
  const geom::IntRect region{0, 0, 300, 200};
  // Each table entry maps a field code to the radius it was computed with and its texture; the
  // required radii are then compared with these.
  gpu::fx::FieldTable table{{4, {8, 1}}, {6, {12, 2}}};
  const gpu::fx::FieldRadii required{{4, 12}, {6, 6}, {0, 3}};
  // Jobs come back in ascending order of field code, whatever was required first.
  const auto jobs = gpu::fx::field_jobs(required, table, {100, 100, 110, 110}, region);
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[0], (gpu::fx::FieldJob{region, 0, 3}));              // new
  EXPECT_EQ(jobs[1], (gpu::fx::FieldJob{region, 4, 12}));             // grew: whole region
  // Field 6 needs a radius of 6 but keeps its stored 12, so the new part agrees with the rest of
  // the field. The dirty rectangle 100 to 110 then grows by 15 on each side, to 85 and 125.
  EXPECT_EQ(jobs[2], (gpu::fx::FieldJob{{85, 85, 125, 125}, 6, 12})); // reach 15
  // The stored radius is large enough and nothing is dirty, so there is no job.
  EXPECT_EQ(gpu::fx::field_jobs({{6, 6}}, table, {}, region).size(), 0u);
}

TEST(EffectFields, TheDistancePairMustStayInStep) {
  const geom::IntRect r{0, 0, 10, 10};
  // Codes 3 and 2 are the inside and outside halves of one distance pair, and both must be
  // recomputed over the same rectangle with the same radius. Here the radii are 5 and 7, so a
  // message comes back with both halves.
  EXPECT_EQ(gpu::fx::distance_pair_mismatch("bevelled",
                                            std::vector<gpu::fx::FieldJob>{{r, 3, 5}, {r, 2, 7}}),
            "bevel fields of `bevelled` out of step: inside Some((IntRect { x0: 0, y0: 0, x1: "
            "10, y1: 10 }, 5)), outside Some((IntRect { x0: 0, y0: 0, x1: 10, y1: 10 }, 7))");
  // One half without the other is a mismatch as well, shown as None.
  EXPECT_EQ(gpu::fx::distance_pair_mismatch("b", std::vector<gpu::fx::FieldJob>{{r, 3, 5}}),
            "bevel fields of `b` out of step: inside Some((IntRect { x0: 0, y0: 0, x1: 10, y1: "
            "10 }, 5)), outside None");
  // Equal halves give no message, and the job for field 4 plays no part in the comparison.
  EXPECT_FALSE(gpu::fx::distance_pair_mismatch(
      "b", std::vector<gpu::fx::FieldJob>{{r, 3, 7}, {r, 2, 7}, {r, 4, 1}}));
}

// The trace test near the end of the file matches the start and end of this same line in a child
// process, so a change of wording has to be made in both places.
TEST(EffectFields, TraceLineNamesLayerDirtyRectAndMillisecondsWithTwoDecimals) {
  EXPECT_EQ(gpu::fx::fields_trace_line("Shape 1", {256, 0, 512, 256}, 12.3456),
            "effect maps of `Shape 1`: shape + distance fields over IntRect { x0: 256, y0: 0, "
            "x1: 512, y1: 256 } in 12.35 ms (CPU)");
  // Two decimals however large or small the time, never scientific notation.
  EXPECT_EQ(gpu::fx::fields_trace_line("a", {0, 0, 1, 1}, 1234.5),
            "effect maps of `a`: shape + distance fields over IntRect { x0: 0, y0: 0, x1: 1, "
            "y1: 1 } in 1234.50 ms (CPU)");
  EXPECT_EQ(gpu::fx::fields_trace_line("a", {0, 0, 1, 1}, 0.004),
            "effect maps of `a`: shape + distance fields over IntRect { x0: 0, y0: 0, x1: 1, "
            "y1: 1 } in 0.00 ms (CPU)");
}

TEST(EffectFields, BandedFieldsAgreeWithOnePieceWithinTheirRadius) {
  // A block across a band boundary of a 40 x 300 region.
  const geom::IntRect region{0, 0, 40, 300};
  std::vector<float> shape(40 * 300, 0.0f);
  for (int y = 120; y < 180; ++y)
    for (int x = 5; x < 35; ++x)
      shape[static_cast<std::size_t>(y * 40 + x)] = 1.0f;
  const auto banded = gpu::fx::compute_field({region, 4, 6}, shape, region);
  const std::vector<float> whole =
      compose::effects::distance_field(compose::DistanceFieldKind::OuterChamfer, shape, 40, 300, 6);
  ASSERT_EQ(banded.size(), 1u);
  ASSERT_EQ(banded[0].second.size(), shape.size());
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // Beyond the radius the two results may differ, because a band does not see a shape that lies
    // far outside it. Values past 6 are therefore left out of the comparison.
    if (whole[i] <= 6) {
      ASSERT_FLOAT_EQ(banded[0].second[i], whole[i]) << i;
    }
  }
  // A job for code 3 returns both halves of the pair, the inside first and then the outside.
  const auto pair = gpu::fx::compute_field({{0, 100, 40, 200}, 3, 6}, shape, region);
  ASSERT_EQ(pair.size(), 2u);
  EXPECT_EQ(pair[0].first, 3);
  EXPECT_EQ(pair[1].first, 2);
  // The values cover the job's rectangle of 40 x 100 and not the whole region, so they have to be
  // written at the rectangle's position.
  EXPECT_EQ(pair[1].second.size(), 40u * 100);
}

// A fixture layer: an opaque block over `rect` of a pixel layer, with effects.
doc::Layer block_layer(const geom::IntRect &rect, std::vector<doc::Effect> effects) {
  raster::Surface s = raster::new_surface({color::ColorMode::Rgb, color::SampleFormat::U8, true});
  const float px[4] = {0.5f, 0.2f, 0.9f, 1.0f};
  raster::fill_rect(s, rect, px);
  doc::Layer layer = doc::new_layer("block", doc::RasterContent{std::move(s)});
  layer.effects.items = std::move(effects);
  return layer;
}

// The distance is fixed and the size is up to the caller, so two shadows with different sizes
// differ in nothing else.
doc::Effect small_shadow(float size) {
  doc::DropShadow d;
  d.fx.distance = 3;
  d.fx.size = size;
  return d;
}

// Keeps one cache, scratch pool and document across several builds, so a test can see what a later
// build reuses from an earlier one.
struct MapBuild {
  gpu_test::FakeBackend backend;
  gpu::ScratchPool scratch;
  gpu::fx::EffectMapCache cache;
  doc::Document document =
      doc::new_document("maps", 600, 600, color::ColorMode::Rgb, color::SampleFormat::U8);
  std::uint64_t compose = 1;

  // Each call counts as a new compose: `compose` is raised after use, so `compose - 1` is the
  // number of the latest build. The cache key is the layer's id, which is why a test that stands
  // in another layer for the first has to copy the id.
  gpu::fx::MapCounters build(const doc::Layer &layer, const geom::IntRect &region) {
    gpu::fx::MapServices services{
        backend, [](PassKind, gpu::TextureFormat) { return std::optional<gpu::PipelineId>(7); },
        scratch, [](const doc::Pattern &) { return gpu::TextureId{0}; }, compose++};
    // The logs are emptied first, so afterwards they hold the writes and dispatches of this build
    // alone.
    backend.written.clear();
    backend.dispatches.clear();
    gpu::fx::MapCounters counters;
    const gpu::EffectLayer item{&layer, region, region};
    EXPECT_TRUE(
        gpu::fx::build_effect_maps(cache, services, document, item, {layer.id}, region, counters));
    return counters;
  }
  // One page of a paged layer (or its whole region) built in `at_compose` at pass stamp `pass`.
  void build_at(const doc::Layer &layer, const geom::IntRect &region,
                const gpu::fx::EffectMapKey &key, std::uint64_t at_compose, std::uint64_t pass) {
    // Uses the compose number and pass stamp it is given, and neither raises `compose` nor empties
    // the back end's logs.
    gpu::fx::MapServices services{
        backend,    [](PassKind, gpu::TextureFormat) { return std::optional<gpu::PipelineId>(7); },
        scratch,    [](const doc::Pattern &) { return gpu::TextureId{0}; },
        at_compose, pass};
    gpu::fx::MapCounters counters;
    const gpu::EffectLayer item{&layer, region, region};
    EXPECT_TRUE(gpu::fx::build_effect_maps(cache, services, document, item, key, region, counters));
  }
  // The entry must exist, so the layer has to be built before this is called; a missing one would
  // be dereferenced as null.
  const gpu::fx::EffectMapEntry &entry(const doc::Layer &layer) { return *cache.find({layer.id}); }
  // Fields are uploaded to textures of their own, so the writes are filtered by texture to leave
  // those to the shape.
  std::vector<geom::IntRect> shape_writes(const doc::Layer &layer) {
    std::vector<geom::IntRect> rects;
    for (const auto &w : backend.written)
      if (w.texture == entry(layer).shape_texture)
        rects.push_back(w.rect);
    return rects;
  }
};

TEST(EffectMapCache, BuildsOnceAndThenOnlyWhatChanged) {
  MapBuild b;
  doc::Layer layer = block_layer({20, 20, 580, 580}, {doc::ColorOverlay{}, small_shadow(4)});
  const geom::IntRect region{0, 0, 600, 600};
  const auto first = b.build(layer, region);
  EXPECT_EQ(first.shape_updates, 1u);
  EXPECT_GT(b.backend.dispatches.size(), 0u);
  const auto &entry = b.entry(layer);
  ASSERT_EQ(entry.effects.size(), 2u);
  // An effect without maps still takes its place in the list, so map lookups use the same index as
  // the layer's effects.
  EXPECT_EQ(entry.effects[0].map_count, 0u); // the overlay has no maps
  EXPECT_NE(entry.map_texture(1, 0), 0u);    // the shadow is effect 1
  // The largest 64-bit value is not an effect index here: it selects the shape texture.
  EXPECT_EQ(entry.map_texture(std::numeric_limits<std::uint64_t>::max(), 0), entry.shape_texture);

  const auto again = b.build(layer, region);
  EXPECT_EQ(again.shape_updates, 0u);
  EXPECT_TRUE(b.backend.written.empty());
  EXPECT_TRUE(b.backend.dispatches.empty());

  // A stroke in one tile (the earlier state keeps the old tiles, so the edit makes a new one):
  // the shape is rewritten over that tile, the maps near it.
  const doc::Layer before = layer;
  auto &surface = std::get<doc::RasterContent>(layer.content).surface;
  const float dab[4] = {0, 0, 0, 0};
  raster::fill_rect(surface, {300, 300, 310, 310}, dab);
  b.build(layer, region);
  const auto shape_writes = b.shape_writes(layer);
  ASSERT_EQ(shape_writes.size(), 1u);
  // The stroke covers 300 to 310, which lies in the tile from 256 to 512 on both axes, and the
  // whole tile is written again.
  EXPECT_EQ(shape_writes[0], (geom::IntRect{256, 256, 512, 512}));
  ASSERT_FALSE(b.backend.dispatches.empty());
  for (const gpu::Dispatch &d : b.backend.dispatches) {
    // The value 20 is a generous bound on the shadow's reach. It shows that the passes stay near
    // the tile instead of covering all 600 pixels.
    EXPECT_GE(d.draw.x0, 256 - 20);
    EXPECT_LE(d.draw.x1, 512 + 20);
  }
}

TEST(EffectMapCache, AMovedShapeKeepsItsMapsAndAnEditedEffectRebuildsAlone) {
  MapBuild b;
  doc::Layer layer = block_layer({40, 40, 100, 90}, {small_shadow(4), small_shadow(2)});
  b.build(layer, {20, 20, 120, 110});
  const gpu::TextureId kept = b.entry(layer).map_texture(1, 0);

  // Block and region both move by (3, 5), so the shape is unchanged relative to its region. The
  // layer is made from scratch, and the copied id is what leads it to the old entry.
  doc::Layer moved = block_layer({43, 45, 103, 95}, layer.effects.items);
  moved.id = layer.id;
  const auto counters = b.build(moved, {23, 25, 123, 115});
  EXPECT_EQ(counters.shape_updates, 0u);
  EXPECT_TRUE(b.backend.dispatches.empty());
  // The maps are kept, but the entry must take the new region, or they would be drawn at the old
  // place.
  EXPECT_EQ(b.entry(moved).region, (geom::IntRect{23, 25, 123, 115}));

  // Changes effect 0 alone. Effect 1 must keep its texture, and no pass may write to it.
  std::get<doc::DropShadow>(moved.effects.items[0]).fx.size = 6;
  b.build(moved, {23, 25, 123, 115});
  EXPECT_EQ(b.entry(moved).map_texture(1, 0), kept);
  EXPECT_FALSE(b.backend.dispatches.empty());
  for (const gpu::Dispatch &d : b.backend.dispatches)
    EXPECT_NE(d.target, kept);
}

// An unlinked bevel texture stays where the document has it: a moved layer re-renders that
// bevel's maps, and only those.
TEST(EffectMapCache, AMovedLayerRerendersItsDocumentAnchoredTexture) {
  MapBuild b;
  doc::Pattern dots;
  dots.name = "dots";
  dots.width = dots.height = 4;
  b.document.patterns.push_back(dots);
  doc::BevelEmboss textured;
  textured.fx.size = 3;
  textured.fx.texture = doc::BevelTexture{};
  textured.fx.texture->name = "dots";
  // Without the link the pattern is anchored to the document, so moving the layer shifts the
  // pattern against the shape and the finished bevel maps no longer fit.
  textured.fx.texture->link = false;
  doc::Layer layer = block_layer({40, 40, 100, 90}, {small_shadow(2), textured});
  b.build(layer, {20, 20, 120, 110});
  const gpu::TextureId shadow_map = b.entry(layer).map_texture(0, 0);
  doc::Layer moved = block_layer({43, 45, 103, 95}, layer.effects.items);
  moved.id = layer.id;
  b.build(moved, {23, 25, 123, 115});
  // The same move of (3, 5) recorded no pass for plain shadows in the test above, so the passes
  // here come from the bevel.
  ASSERT_FALSE(b.backend.dispatches.empty());
  for (const gpu::Dispatch &d : b.backend.dispatches)
    EXPECT_NE(d.target, shadow_map);
}

TEST(EffectMapCache, MaskSwitchesRebuildAndMaskPaintDirtiesItsTiles) {
  MapBuild b;
  doc::Layer layer = block_layer({20, 20, 580, 580}, {small_shadow(4)});
  layer.mask = doc::new_mask_reveal_all();
  const geom::IntRect region{0, 0, 600, 600};
  b.build(layer, region);
  const gpu::TextureId first = b.entry(layer).shape_texture;
  const float hide = 0;
  // The painted square ends at 20, where the block begins, so no pixel of the shape changes. The
  // tile is still written again, because changes are tracked by tile and not by pixel.
  raster::fill_rect(layer.mask->surface, {10, 10, 20, 20}, {&hide, 1});
  b.build(layer, region);
  EXPECT_EQ(b.entry(layer).shape_texture, first);
  EXPECT_EQ(b.shape_writes(layer), (std::vector<geom::IntRect>{{0, 0, 256, 256}}));
  // Switching the mask off can change the shape everywhere, so the entry is replaced, not updated
  // tile by tile.
  layer.mask->enabled = false;
  b.build(layer, region);
  EXPECT_NE(b.entry(layer).shape_texture, first); // a new entry
}

TEST(EffectMapCache, BytesCountEveryTextureAndTheHostShape) {
  MapBuild b;
  doc::DropShadow spread;
  spread.fx.spread = 0.5f;
  spread.fx.size = 4; // one chamfer field, one map
  doc::Layer layer = block_layer({20, 20, 60, 60}, {spread, doc::ColorOverlay{}});
  b.build(layer, {0, 0, 80, 80});
  // Shape texture and host copy 4 + 4, the field 4, the map (half floats) 2.
  EXPECT_EQ(b.cache.bytes(), 80u * 80 * 14);

  // Takes as many bytes as the first layer, since the colour overlay there adds no map.
  doc::Layer other = block_layer({20, 20, 60, 60}, {spread});
  b.build(other, {0, 0, 80, 80}); // built in the newer compose
  // The budget holds exactly one of the two equal entries, so one has to go. The entry from the
  // earlier compose is chosen, and the newer one is protected by the compose number passed here.
  b.cache.trim(b.backend, 80u * 80 * 14, b.compose - 1, 0);
  EXPECT_EQ(b.cache.size(), 1u);
  EXPECT_NE(b.cache.find({other.id}), nullptr); // the older one went
  b.cache.trim(b.backend, 0, b.compose - 1, 0);
  // Even a budget of 0 leaves the entry in place, so the cache may stay over its budget while a
  // compose still needs its maps.
  EXPECT_EQ(b.cache.size(), 1u); // never what the current compose built
}

// Within one compose the pages of a paged layer built for earlier GPU tiles may go; whole-layer
// maps of the compose and the pages of the current tile stay.
TEST(EffectMapCache, TrimInsideAComposeGoesByThePassStamp) {
  MapBuild b;
  const doc::Layer paged = block_layer({20, 20, 60, 60}, {small_shadow(2)});
  const doc::Layer whole = block_layer({20, 20, 60, 60}, {small_shadow(3)});
  b.build_at(paged, {0, 0, 80, 80}, {paged.id, 1, 0, 0}, 5, 1);
  b.build_at(whole, {0, 0, 80, 80}, {whole.id}, 5, 1);
  b.build_at(paged, {0, 0, 80, 80}, {paged.id, 1, 1, 0}, 5, 2);
  // A budget of 0 puts each entry up for eviction, and the stamps decide. The first page has pass
  // 1 against the current 2 and goes. The whole-layer entry also has pass 1, but it is not a page,
  // so belonging to compose 5 keeps it.
  const auto [evicted, freed] = b.cache.trim(b.backend, 0, 5, 2);
  EXPECT_EQ(evicted, 1u);
  EXPECT_GT(freed, 0u);
  EXPECT_EQ(b.cache.find({paged.id, 1, 0, 0}), nullptr);
  EXPECT_NE(b.cache.find({paged.id, 1, 1, 0}), nullptr);
  EXPECT_NE(b.cache.find({whole.id}), nullptr);
}

// With LUMIVANDRE_FX_TRACE set (read once per process, so a child process runs the build), each
// build that recomputes the shape writes one line to standard error.
TEST(EffectMapCache, TheTraceSwitchReportsEachShapeUpdate) {
  // This one test plays both roles. If the variable is already set when the suite starts, it takes
  // the child's branch and checks no output.
  if (std::getenv("LUMIVANDRE_FX_TRACE") != nullptr) {
    MapBuild b; // the child: one build of a fresh entry, one with nothing changed
    const doc::Layer layer = block_layer({20, 20, 60, 60}, {small_shadow(2)});
    b.build(layer, {0, 0, 80, 80});
    b.build(layer, {0, 0, 80, 80});
    return;
  }
  // Finds the running test binary through the proc file system, which ties this test to Linux.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  // The process id in the name keeps test processes running at the same time from writing to the
  // same log.
  const std::filesystem::path log =
      std::filesystem::temp_directory_path() / fmt::format("fx_trace_{}.txt", ::getpid());
  // The filter limits the child to this test, and the quotes keep paths with spaces in one piece.
  const std::string command =
      fmt::format("LUMIVANDRE_FX_TRACE=1 '{}' "
                  "--gtest_filter=EffectMapCache.TheTraceSwitchReportsEachShapeUpdate "
                  ">/dev/null 2>'{}'",
                  self.string(), log.string());
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(log);
  std::vector<std::string> lines;
  // Other output on standard error is skipped, so only trace lines are counted.
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("effect maps of"))
      lines.push_back(line);
  // Removed before the checks below, because a failing ASSERT leaves the test at once.
  std::filesystem::remove(log);
  // The child builds twice, but the second build finds the shape unchanged and writes no line.
  ASSERT_EQ(lines.size(), 1u);
  // The time differs from run to run, so the start and end of the line are compared and the number
  // between them is not.
  EXPECT_TRUE(lines[0].starts_with("effect maps of `block`: shape + distance fields over IntRect "
                                   "{ x0: 0, y0: 0, x1: 80, y1: 80 } in "))
      << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" ms (CPU)")) << lines[0];
}

TEST(EffectMapCache, PruningKeepsWhatThisComposeUsedAndOtherDocuments) {
  MapBuild b;
  doc::Layer layer = block_layer({20, 20, 60, 60}, {small_shadow(2)});
  b.build(layer, {0, 0, 80, 80}); // built at compose 1
  const std::uint64_t doc_id = b.document.id;
  // An entry goes when three things hold together: its document is the one named, its layer is not
  // in the list, and it was not used in the compose given. This call and the two after it each
  // break one of these conditions.
  b.cache.prune(b.backend, doc_id, {}, 1);
  EXPECT_EQ(b.cache.size(), 1u); // used in this compose
  b.cache.prune(b.backend, doc_id + 1, {}, 2);
  EXPECT_EQ(b.cache.size(), 1u); // another document's prune
  b.cache.prune(b.backend, doc_id, {layer.id}, 2);
  EXPECT_EQ(b.cache.size(), 1u); // the layer still exists
  EXPECT_GT(b.cache.bytes(), 80u * 80 * 8);
  // Now the layer is absent from the list and the entry was last used in compose 1, so it is
  // dropped.
  b.cache.prune(b.backend, doc_id, {}, 2);
  EXPECT_EQ(b.cache.size(), 0u);

  b.build(layer, {0, 0, 80, 80});
  b.cache.forget(b.backend, doc_id + 1);
  EXPECT_EQ(b.cache.size(), 1u);
  const int destroyed = b.backend.textures_destroyed;
  // Forgetting a document ignores compose stamps and layer lists: its entries go at once and their
  // textures are destroyed in the back end.
  b.cache.forget(b.backend, doc_id);
  EXPECT_EQ(b.cache.size(), 0u);
  EXPECT_GT(b.backend.textures_destroyed, destroyed);
}

} // namespace
