// The region compose on the device-free back end: what a region outside the canvas costs, the
// tile split of a region, intermediate submissions of interactive composes and a device lost
// during one, and the health check before any work.
#include "gpu/compositor.hpp"
#include "gpu/kind_pipeline.hpp"
#include "gpu/pass_resources.hpp"
#include "gpu/plan_blocks.hpp"

#include "fake_backend.hpp"

#include "color/profile_context.hpp"
#include "compose/render_driver.hpp"
#include "raster/region.hpp"

#include <gtest/gtest.h>

namespace {

doc::Document stacked(int layers, std::uint32_t side = 512) {
  doc::Document d =
      doc::new_document("stack", side, side, color::ColorMode::Rgb, color::SampleFormat::U8);
  raster::Surface s = raster::new_surface({color::ColorMode::Rgb, color::SampleFormat::U8, true});
  const float px[] = {0.5f, 0.5f, 0.5f, 0.5f};
  raster::fill_rect(s, {0, 0, static_cast<std::int32_t>(side), static_cast<std::int32_t>(side)},
                    px);
  for (int i = 0; i < layers; ++i)
    d.layers.push_back(doc::new_layer("l", doc::RasterContent{s}));
  return d;
}

const gpu::ChunkSink kIgnore = [](gpu::Backend &, gpu::TextureId, const geom::IntRect &) {};

TEST(RegionCompose, RegionOutsideTheCanvasDrawsNothing) {
  gpu_test::FakeBackend backend;
  auto compositor = gpu::GpuCompositor::create(backend);
  ASSERT_TRUE(compositor);
  auto stats = (*compositor)->compose(stacked(2), {600, 600, 700, 700}, kIgnore);
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->tiles, 0u);
  EXPECT_EQ(stats->chunks, 0u);
  EXPECT_EQ(stats->passes, 0u);
  EXPECT_EQ(backend.work, 0);
}

TEST(RegionCompose, RegionIsClampedAndSplitIntoTilesAndChunks) {
  gpu_test::FakeBackend backend;
  auto compositor = gpu::GpuCompositor::create(backend);
  ASSERT_TRUE(compositor);
  (*compositor)->set_max_texture_size(256);
  std::vector<geom::IntRect> chunks;
  auto stats = (*compositor)
                   ->compose(stacked(1), {-100, -100, 300, 200},
                             [&](gpu::Backend &, gpu::TextureId, const geom::IntRect &c) {
                               chunks.push_back(c);
                             });
  ASSERT_TRUE(stats);
  EXPECT_EQ(chunks, (std::vector<geom::IntRect>{{0, 0, 256, 200}, {256, 0, 300, 200}}));
  EXPECT_EQ(stats->tiles, 2u);
  EXPECT_EQ(stats->passes, 6u); // clear, content and blend in each
  // Nothing was submitted, so the counts since the last submission are the whole compose's.
  EXPECT_EQ((*compositor)->tile_counter(), 2u);
  EXPECT_EQ((*compositor)->passes_since_submit(), 6u);
  EXPECT_EQ((*compositor)->uploaded_since_submit(), stats->uploaded_bytes);
  ASSERT_EQ(backend.dispatch_labels.size(), 4u);
  EXPECT_TRUE(std::ranges::all_of(backend.dispatch_labels,
                                  [](const std::string &l) { return l == "vm_compose_pass"; }));
}

TEST(RegionCompose, InteractiveComposesSubmitAfterAThousandPasses) {
  gpu_test::FakeBackend backend;
  auto compositor = gpu::GpuCompositor::create(backend);
  ASSERT_TRUE(compositor);
  const doc::Document d = stacked(500, 256); // 1,001 passes in its one chunk
  auto quiet = (*compositor)->compose(d, {0, 0, 256, 256}, kIgnore, false);
  ASSERT_TRUE(quiet);
  EXPECT_EQ(quiet->submissions, 0u);
  auto interactive = (*compositor)->compose(d, {0, 0, 256, 256}, kIgnore, true);
  ASSERT_TRUE(interactive);
  EXPECT_EQ(interactive->submissions, 1u);
  EXPECT_EQ(backend.submits, 1);
  // Counted afresh from the compose's start, then from the submission before the last pass.
  EXPECT_EQ((*compositor)->passes_since_submit(), 1u);
  EXPECT_EQ((*compositor)->tile_counter(), 2u);
}

TEST(RegionCompose, InteractiveComposesSubmitAfterATileThatUploadedMuch) {
  gpu_test::FakeBackend backend;
  auto compositor = gpu::GpuCompositor::create(backend);
  ASSERT_TRUE(compositor);
  (*compositor)->set_memory_budget(0); // the threshold falls to its floor of 16 MiB
  doc::Document d = stacked(1, 4096);
  // Tiles of their own (a flat fill shares one tile object, which is written once).
  auto &surface = std::get<doc::RasterContent>(d.layers[0].content).surface;
  for (std::int32_t y = 0; y < 4096; y += 256)
    for (std::int32_t x = 0; x < 4096; x += 256) {
      const float dot[] = {static_cast<float>(x) / 4096, static_cast<float>(y) / 4096, 0, 1};
      raster::fill_rect(surface, {x, y, x + 1, y + 1}, dot);
    }
  auto stats = (*compositor)->compose(d, {0, 0, 4096, 2048}, kIgnore, true);
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->tiles, 2u);
  EXPECT_EQ(stats->submissions, 2u); // each tile uploads 2048 x 2048 x 4 bytes
}

TEST(RegionCompose, DeviceLostAtAnIntermediateSubmissionEndsTheCompose) {
  gpu_test::FakeBackend backend;
  auto compositor = gpu::GpuCompositor::create(backend);
  ASSERT_TRUE(compositor);
  (*compositor)->set_health(gpu::new_device_health(backend));
  backend.poll_outcome = gpu::PollOutcome::DeviceError;
  auto stats = (*compositor)->compose(stacked(500, 256), {0, 0, 256, 256}, kIgnore, true);
  ASSERT_FALSE(stats);
  EXPECT_EQ(stats.error().text, "GPU device lost: the device stopped responding");
}

TEST(RegionCompose, PlannerReasonIsTheComposeError) {
  gpu_test::FakeBackend backend;
  auto compositor = gpu::GpuCompositor::create(backend);
  ASSERT_TRUE(compositor);
  const doc::Document d =
      doc::new_document("inks", 64, 64, color::ColorMode::Multichannel, color::SampleFormat::U8);
  auto stats = (*compositor)->compose(d, {0, 0, 64, 64}, kIgnore);
  ASSERT_FALSE(stats);
  EXPECT_EQ(stats.error().text, "Multichannel inks (printed on the CPU)");
}

TEST(RegionCompose, UnchangedLayersAreUploadedOnce) {
  gpu_test::FakeBackend backend;
  auto compositor = gpu::GpuCompositor::create(backend);
  ASSERT_TRUE(compositor);
  const doc::Document d = stacked(3);
  auto first = (*compositor)->compose(d, {0, 0, 512, 512}, kIgnore);
  auto second = (*compositor)->compose(d, {0, 0, 512, 512}, kIgnore);
  ASSERT_TRUE(first && second);
  EXPECT_GT(first->uploaded_bytes, 0u);
  EXPECT_EQ(second->uploaded_bytes, 0u);
  EXPECT_EQ(second->tiles_uploaded, 0u);
}

// Painting into one 256 x 256 tile of one layer writes that tile alone on the next compose.
TEST(RegionCompose, AOneTileEditUploadsOneTile) {
  gpu_test::FakeBackend backend;
  auto compositor = gpu::GpuCompositor::create(backend);
  ASSERT_TRUE(compositor);
  doc::Document d = stacked(3);
  d.layers[1] = doc::new_layer("own", doc::RasterContent{raster::new_surface(
                                          {color::ColorMode::Rgb, color::SampleFormat::U8, true})});
  const float px[] = {0.2f, 0.4f, 0.6f, 1};
  auto &surface = std::get<doc::RasterContent>(d.layers[1].content).surface;
  raster::fill_rect(surface, {0, 0, 512, 512}, px);
  auto first = (*compositor)->compose(d, {0, 0, 512, 512}, kIgnore);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->tiles_uploaded, 8u); // four tiles of the shared surface, four of its own
  const int writes = backend.writes;
  const float dab[] = {1, 0, 0, 1};
  raster::fill_rect(surface, {300, 10, 310, 20}, dab);
  auto second = (*compositor)->compose(d, {0, 0, 512, 512}, kIgnore);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->tiles_uploaded, 1u);
  EXPECT_EQ(second->uploaded_bytes, 262'144u);
  ASSERT_EQ(backend.writes, writes + 1);
  EXPECT_EQ(backend.written.back().rect, (geom::IntRect{256, 0, 512, 256}));
}

// Steps that every chunk of a tile restores from the prefix cache need no layer texture: the
// bottom layer's texture is not asked for again, the top layer's is.
TEST(RegionCompose, PrefixStepsRequestNoLayerTextures) {
  gpu_test::FakeBackend backend;
  auto compositor = gpu::GpuCompositor::create(backend);
  ASSERT_TRUE(compositor);
  gpu::GpuCompositor &c = **compositor;
  const doc::Document d = stacked(3);
  ASSERT_TRUE(c.compose(d, {0, 0, 512, 512}, kIgnore, true));
  auto second = c.compose(d, {0, 0, 512, 512}, kIgnore, true);
  ASSERT_TRUE(second);
  ASSERT_GT(second->prefix_hits, 0u);
  const gpu::LayerTexture *bottom = c.layer_cache().find({d.id, d.layers.front().id, 0, 0, 0});
  const gpu::LayerTexture *top = c.layer_cache().find({d.id, d.layers.back().id, 0, 0, 0});
  ASSERT_TRUE(bottom && top);
  EXPECT_EQ(bottom->last_compose, 1u);
  EXPECT_EQ(top->last_compose, 2u);
}

// A closed document leaves nothing behind: its layer textures and the prefix tiles made for it
// go; another document's stay.
TEST(RegionCompose, ForgetDocumentDropsItsTexturesAndPrefixTiles) {
  gpu_test::FakeBackend backend;
  auto compositor = gpu::GpuCompositor::create(backend);
  ASSERT_TRUE(compositor);
  gpu::GpuCompositor &c = **compositor;
  doc::Document d = stacked(3);
  ASSERT_TRUE(c.compose(d, {0, 0, 512, 512}, kIgnore, true));
  ASSERT_GT(c.layer_cache().size(), 0u);
  ASSERT_GT(c.prefix_cache().tiles(), 0u);
  c.forget_document(d.id + 1);
  EXPECT_GT(c.layer_cache().size(), 0u);
  EXPECT_GT(c.prefix_cache().tiles(), 0u);
  c.forget_document(d.id);
  EXPECT_EQ(c.layer_cache().size(), 0u);
  EXPECT_EQ(c.prefix_cache().tiles(), 0u);
}

// Layer ids are unique within a document only: two open documents whose layers share ids keep
// textures and effect maps of their own, so going back and forth between them uploads and
// renders nothing.
TEST(RegionCompose, DocumentsWithEqualLayerIdsKeepTheirOwnTextures) {
  gpu_test::FakeBackend backend;
  auto compositor = gpu::GpuCompositor::create(backend);
  ASSERT_TRUE(compositor);
  gpu::GpuCompositor &c = **compositor;
  doc::Document a = stacked(2);
  a.layers.back().effects.items.push_back(doc::ColorOverlay{});
  doc::Document b = stacked(2); // the same pixels in tiles of its own
  b.layers.back().effects.items.push_back(doc::ColorOverlay{});
  b.id = a.id + 1;
  for (std::size_t i = 0; i < b.layers.size(); ++i)
    b.layers[i].id = a.layers[i].id;
  const std::array<const doc::Document *, 2> both{&a, &b};
  for (const doc::Document *d : both) {
    auto first = c.compose(*d, {0, 0, 512, 512}, kIgnore);
    ASSERT_TRUE(first);
    EXPECT_GT(first->tiles_uploaded, 0u);
  }
  for (const doc::Document *d : both) {
    auto again = c.compose(*d, {0, 0, 512, 512}, kIgnore);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->tiles_uploaded, 0u) << "document " << d->id;
    EXPECT_EQ(again->tiles_copied, 0u);
    EXPECT_EQ(again->shape_updates, 0u);
    EXPECT_EQ(again->effect_map_renders, 0u);
  }
  c.forget_document(a.id);
  EXPECT_NE(c.layer_cache().find({b.id, b.layers.front().id, 0, 0, 0}), nullptr);
  EXPECT_EQ(c.layer_cache().find({a.id, a.layers.front().id, 0, 0, 0}), nullptr);
  EXPECT_EQ(c.effect_maps().find({a.layers.back().id, 0, 0, 0, a.id}), nullptr);
  EXPECT_NE(c.effect_maps().find({b.layers.back().id, 0, 0, 0, b.id}), nullptr);
}

// New sizes start the chunk pool and the effect maps afresh.
TEST(RegionCompose, NewSizesEmptyTheEffectMaps) {
  gpu_test::FakeBackend backend;
  auto compositor = gpu::GpuCompositor::create(backend);
  ASSERT_TRUE(compositor);
  doc::Document d = stacked(1);
  d.layers.back().effects.items.push_back(doc::ColorOverlay{});
  ASSERT_TRUE((*compositor)->compose(d, {0, 0, 512, 512}, kIgnore));
  ASSERT_GT((*compositor)->effect_maps().size(), 0u);
  (*compositor)->set_max_texture_size(512);
  EXPECT_EQ((*compositor)->effect_maps().size(), 0u);
  EXPECT_EQ((*compositor)->sizes().tile, 512u);
}

// Per pass: the stored tiles' bounds within the region rounded out to the 256 grid (none for a
// surface without stored tiles), and a table texture of its own for each pass with lookup rows.
TEST(PassResources, RectanglesAndTablesPerPass) {
  gpu_test::FakeBackend backend;
  auto compositor = gpu::GpuCompositor::create(backend);
  ASSERT_TRUE(compositor);
  const color::PixelFormat rgba8{color::ColorMode::Rgb, color::SampleFormat::U8, true};
  raster::Surface painted = raster::new_surface(rgba8);
  const float px[] = {1, 0, 0, 1};
  raster::fill_rect(painted, {300, 40, 700, 100}, px);
  const raster::Surface blank = raster::new_surface(rgba8);
  std::vector<gpu::PlannedPass> passes(3);
  passes[0].texture.surface = &painted;
  passes[0].mask.emplace().surface = &blank;
  passes[1].texture.surface = &blank;
  passes[2].lut = gpu::LutRows(4, std::vector<float>(gpu::kLutWidth, 0.5f));

  const std::vector<gpu::PassRects> rects = gpu::plan_uploads(passes, {300, 50, 310, 60});
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_EQ(rects[0].texture, (geom::IntRect{256, 0, 512, 256}));
  EXPECT_EQ(rects[0].mask, std::nullopt);
  EXPECT_EQ(rects[1].texture, std::nullopt);
  EXPECT_EQ(gpu::plan_uploads(passes, {1000, 1000, 1100, 1100})[0].texture, std::nullopt);

  const doc::Document d = stacked(1);
  gpu::PassResources resources =
      gpu::plan::pass_resources(**compositor, d, {300, 50, 310, 60}, passes);
  EXPECT_EQ(resources.rects.size(), 3u);
  EXPECT_EQ(resources.textures.luts[0], 0u);
  EXPECT_NE(resources.textures.luts[2], 0u);
  EXPECT_EQ(resources.textures.patterns, (std::vector<gpu::TextureId>(3, 0)));
  ASSERT_EQ(backend.created.back().first, "vm_compose_lut");
  const int destroyed = backend.textures_destroyed;
  resources.textures.release(backend);
  EXPECT_EQ(backend.textures_destroyed, destroyed + 1);
  EXPECT_EQ(resources.textures.luts[2], 0u);
}

// Clears and copies run no kernel: no pipeline, and the device is not asked for one.
TEST(KindPipeline, NoneForTheKindsThatDrawNothing) {
  gpu_test::FakeBackend backend;
  const auto blend = gpu::kind_pipeline(backend, gpu::PassKind::Blend, gpu::TextureFormat::Rgba32F);
  ASSERT_TRUE(blend && *blend);
  for (gpu::PassKind kind :
       {gpu::PassKind::Clear, gpu::PassKind::CopyRect, gpu::PassKind::CopyFull})
    EXPECT_FALSE(gpu::kind_pipeline(backend, kind, gpu::TextureFormat::Rgba32F));
  const auto map = gpu::kind_pipeline(backend, gpu::PassKind::MBlur, gpu::TextureFormat::R16F);
  ASSERT_TRUE(map && *map);
  EXPECT_EQ(**map, **blend + 1); // the fake hands out handles in turn
  backend.refuse_pipeline = "fs_mblur";
  const auto refused = gpu::kind_pipeline(backend, gpu::PassKind::MBlur, gpu::TextureFormat::R32F);
  ASSERT_TRUE(refused);
  EXPECT_FALSE(*refused);
}

// The compositor's sides come from the device's own limit: at least 256, tiles a power of two of
// at most 2048, chunks of at most 1024.
TEST(CompositorSizes, FollowTheDeviceLimit) {
  struct Case {
    std::uint32_t device, max_texture, tile, chunk;
  };
  for (const Case c : {Case{200, 256, 256, 256}, Case{16384, 16384, 2048, 1024},
                       Case{3000, 3000, 2048, 1024}, Case{1500, 1500, 1024, 1024}}) {
    gpu_test::FakeBackend backend;
    backend.set_max_texture(c.device);
    auto compositor = gpu::GpuCompositor::create(backend, gpu::TextureFormat::Rgba16F);
    ASSERT_TRUE(compositor);
    const gpu::GpuCompositor &made = **compositor;
    EXPECT_EQ(made.device_max_texture(), c.device);
    EXPECT_EQ(made.max_texture_size(), c.max_texture) << c.device;
    EXPECT_EQ(made.sizes().tile, c.tile) << c.device;
    EXPECT_EQ(made.sizes().chunk, c.chunk) << c.device;
    EXPECT_EQ(made.accumulator_format(), gpu::TextureFormat::Rgba16F);
  }
}

// A CMYK compose runs under its document's transform and puts the caller's back afterwards.
TEST(CompositorSizes, CmykComposeRestoresTheThreadsTransform) {
  gpu_test::FakeBackend backend;
  auto compositor = gpu::GpuCompositor::create(backend);
  ASSERT_TRUE(compositor);
  const auto installed = std::make_shared<const color::ProfileContext>();
  const color::ThreadCmykScope outer(installed);
  doc::Document cmyk =
      doc::new_document("cmyk", 64, 64, color::ColorMode::Cmyk, color::SampleFormat::U8);
  ASSERT_TRUE((*compositor)->compose(cmyk, {0, 0, 64, 64}, kIgnore));
  EXPECT_EQ(color::thread_cmyk_transform(), installed);
  EXPECT_EQ((*compositor)->cmyk_profile_key(), compose::document_color_context(cmyk).get());
  ASSERT_TRUE((*compositor)->compose(stacked(1, 64), {0, 0, 64, 64}, kIgnore));
  EXPECT_EQ((*compositor)->cmyk_profile_key(), nullptr);
  EXPECT_EQ(color::thread_cmyk_transform(), installed);
}

// Whole layers up to half the device's side, pages of at most 2048 around them; the caller's
// smaller tile size changes neither.
TEST(EffectLimits, FollowTheDeviceSide) {
  for (auto [side, whole, page] : {std::tuple{8192u, 4096u, 2048u}, std::tuple{2048u, 1024u, 1024u},
                                   std::tuple{256u, 256u, 256u}}) {
    gpu_test::FakeBackend backend;
    backend.set_max_texture(side);
    auto compositor = gpu::GpuCompositor::create(backend);
    ASSERT_TRUE(compositor);
    (*compositor)->set_max_texture_size(256);
    const gpu::fx::EffectLimits limits = (*compositor)->effect_limits();
    EXPECT_EQ(limits.max_texture_side, side);
    EXPECT_EQ(limits.whole_layer_limit, whole) << side;
    EXPECT_EQ(limits.page_size, page) << side;
    EXPECT_TRUE(limits.float_map_targets);
  }
}

// Without effect-map pipelines even a layer whose effects need no maps goes to the CPU.
TEST(EffectLimits, NoMapPipelinesSendEffectLayersToTheCpu) {
  gpu_test::FakeBackend backend;
  backend.refuse_pipeline = "fs_mblur";
  auto compositor = gpu::GpuCompositor::create(backend);
  ASSERT_TRUE(compositor);
  ASSERT_FALSE((*compositor)->effect_maps_available());
  doc::Document d = stacked(1);
  EXPECT_TRUE((*compositor)->compose(d, {0, 0, 512, 512}, kIgnore));
  d.layers.back().effects.items.push_back(doc::ColorOverlay{});
  auto stats = (*compositor)->compose(d, {0, 0, 512, 512}, kIgnore);
  ASSERT_FALSE(stats);
  const std::string lacks =
      "layer effects need float effect-map render targets, which this GPU lacks";
  EXPECT_EQ(stats.error().text, lacks);
  EXPECT_EQ(gpu::plan::first_cpu_reason(**compositor, d), lacks);
  // The planner alone knows nothing of the device.
  EXPECT_EQ(gpu::plan::first_cpu_reason(d), std::nullopt);

  gpu_test::FakeBackend able;
  auto with_maps = gpu::GpuCompositor::create(able);
  ASSERT_TRUE(with_maps);
  EXPECT_EQ(gpu::plan::first_cpu_reason(**with_maps, d), std::nullopt);
}

} // namespace
