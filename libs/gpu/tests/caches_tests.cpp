// The memory figures of the compositor, the pass timer and the pattern textures, on the
// device-free back end.
#include "gpu/compositor.hpp"
#include "gpu/pass_timing.hpp"
#include "gpu/pattern_textures.hpp"

#include "fake_backend.hpp"

#include "doc/document.hpp"
#include "raster/region.hpp"

#include <gtest/gtest.h>

namespace {

doc::Layer layer_with(raster::Surface surface) {
  return doc::new_layer("l", doc::RasterContent{std::move(surface)});
}

TEST(CompositorMemory, EstimateOfLayerBytes) {
  gpu_test::FakeBackend backend;
  auto compositor = gpu::GpuCompositor::create(backend);
  ASSERT_TRUE(compositor);
  const geom::IntRect all{0, 0, 1024, 1024};
  doc::Document d =
      doc::new_document("e", 1024, 1024, color::ColorMode::Rgb, color::SampleFormat::U8);
  d.layers.push_back(
      layer_with(raster::new_surface({color::ColorMode::Rgb, color::SampleFormat::U8, true})));
  EXPECT_EQ((*compositor)->estimate_layer_bytes(d, all), 0u);

  const float px[] = {1, 1, 1, 1};
  for (auto [sample, bytes] : {std::pair{color::SampleFormat::U8, 524'288ull},
                               std::pair{color::SampleFormat::U16, 2'097'152ull}}) {
    raster::Surface s = raster::new_surface({color::ColorMode::Rgb, sample, true});
    raster::fill_rect(s, {0, 0, 512, 256}, px);
    d.layers.assign(1, layer_with(s));
    EXPECT_EQ((*compositor)->estimate_layer_bytes(d, all), bytes);
  }
  // Two layers sharing one surface count it once. (Deep colour is kept in 32-bit floats.)
  d.layers.push_back(d.layers.back());
  EXPECT_EQ((*compositor)->estimate_layer_bytes(d, all), 2'097'152u);
}

TEST(CompositorMemory, BudgetSplit) {
  gpu_test::FakeBackend backend;
  auto compositor = gpu::GpuCompositor::create(backend);
  ASSERT_TRUE(compositor);
  (*compositor)->set_memory_budget(8ull << 30);
  EXPECT_EQ((*compositor)->layer_budget(), 536'870'912u);
  // The rest of the cache share is halved between the prefix cache and the effect caches.
  EXPECT_EQ((*compositor)->prefix_cache().budget(), 536'870'912u);
  EXPECT_EQ((*compositor)->effect_cache_share(), 1'610'612'736u - 2 * 536'870'912u);
  EXPECT_EQ((*compositor)->canvas_layer_budget(), (8ull << 30) - 1'610'612'736u);
  (*compositor)->set_memory_budget(1 << 30);
  EXPECT_EQ((*compositor)->layer_budget(), 134'217'728u);
  EXPECT_EQ((*compositor)->canvas_layer_budget(), (1u << 30) - 268'435'456u);
}

TEST(PassTimer, OnePairPerSegmentAndEachResultOnce) {
  gpu_test::FakeBackend backend;
  auto timer = gpu::PassTimer::create(backend);
  ASSERT_TRUE(timer);
  timer->begin(backend, 1000);
  timer->split(backend);
  timer->split(backend);
  timer->end(backend);
  timer->request_read();
  const gpu::PassTiming timing = timer->read(backend);
  EXPECT_TRUE(timing.valid);
  EXPECT_EQ(timing.segments, 3u); // pairs 0-1, 2-3, 4-5
  EXPECT_EQ(timing.pixels, 1000u);
  EXPECT_DOUBLE_EQ(timing.gpu_ms, 3.0); // each pair one tick of 1 ms apart
  EXPECT_FALSE(timer->read(backend).valid);
}

// A measurement is read back once the device has reached its timestamps; until then the
// previous result stands and no new composite is timed.
TEST(PassTimer, ReadBeforeTheDeviceReachedTheTimestampsKeepsThePreviousResult) {
  gpu_test::FakeBackend backend;
  auto timer = gpu::PassTimer::create(backend);
  ASSERT_TRUE(timer);
  timer->begin(backend, 10);
  timer->end(backend);
  EXPECT_FALSE(timer->read(backend).valid); // not asked for yet
  backend.timestamps_ready = false;
  timer->request_read();
  EXPECT_FALSE(timer->read(backend).valid);
  timer->begin(backend, 20); // ignored: a read-back is pending
  backend.timestamps_ready = true;
  const gpu::PassTiming first = timer->read(backend);
  EXPECT_TRUE(first.valid);
  EXPECT_EQ(first.pixels, 10u);
  EXPECT_EQ(first.segments, 1u);

  backend.set_tick(700'000'000'000); // 700 s: beyond any real composite
  timer->begin(backend, 30);
  timer->end(backend);
  timer->request_read();
  EXPECT_FALSE(timer->read(backend).valid);
}

// 128 timestamps hold 64 segments: 63 early submissions are timed; with 64 the measurement is
// abandoned, and since it was split, no composite is timed again.
TEST(PassTimer, SixtyFourSegmentsAtMostThenTimingStaysOff) {
  gpu_test::FakeBackend backend;
  auto timer = gpu::PassTimer::create(backend);
  ASSERT_TRUE(timer);
  const auto measure = [&](int splits) {
    timer->begin(backend, 1);
    for (int i = 0; i < splits; ++i)
      timer->split(backend);
    timer->end(backend);
    timer->request_read();
    return timer->read(backend);
  };
  const gpu::PassTiming full = measure(63);
  EXPECT_TRUE(full.valid);
  EXPECT_EQ(full.segments, 64u);
  EXPECT_FALSE(measure(64).valid);
  EXPECT_FALSE(measure(0).valid);
}

TEST(PassTimer, TheReadbackStateRecordsItsCompletion) {
  auto state = std::make_shared<gpu::TimingReadback>();
  auto handle = state;
  gpu::readback_mapped(handle, false);
  EXPECT_EQ(state->status, gpu::TimingReadback::kFailed);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(state.use_count(), 1);
}

TEST(PassTimer, NoTimerWithoutTimestamps) {
  gpu_test::FakeBackend backend;
  backend.set_timestamps(false);
  EXPECT_EQ(gpu::PassTimer::create(backend), nullptr);
}

doc::Pattern small_pattern(std::string id) {
  doc::Pattern p;
  p.id = std::move(id);
  p.name = "p";
  p.width = 4;
  p.height = 4;
  p.surface = raster::new_surface({color::ColorMode::Rgb, color::SampleFormat::U8, true});
  const float px[] = {1, 0, 0, 1};
  raster::fill_rect(p.surface, {0, 0, 4, 4}, px);
  return p;
}

TEST(PatternTextures, ReusedUntilEditedAndKeptPerMode) {
  gpu_test::FakeBackend backend;
  gpu::PatternTextures cache;
  doc::Pattern p = small_pattern("a");
  const auto first = cache.texture(backend, p, color::ColorMode::Rgb, 1, 1);
  EXPECT_EQ(cache.texture(backend, p, color::ColorMode::Rgb, 1, 2), first);
  EXPECT_NE(cache.texture(backend, p, color::ColorMode::Grayscale, 1, 2), first);
  EXPECT_EQ(cache.size(), 2u);
  const doc::Pattern before = p; // as history keeps it: the edit copies the shared tile
  const float px[] = {0, 1, 0, 1};
  raster::fill_rect(p.surface, {0, 0, 1, 1}, px);
  EXPECT_NE(cache.texture(backend, p, color::ColorMode::Rgb, 1, 3), first);
  EXPECT_EQ(cache.size(), 2u);
}

TEST(PatternTextures, TrimByAgeAndBudget) {
  gpu_test::FakeBackend backend;
  gpu::PatternTextures cache(100); // less than one 4 x 4 texture
  const doc::Pattern used = small_pattern("used"), idle = small_pattern("idle");
  (void)cache.texture(backend, idle, color::ColorMode::Rgb, 1, 1);
  for (std::uint64_t compose = 1; compose <= 240; ++compose) {
    (void)cache.texture(backend, used, color::ColorMode::Rgb, 1, compose);
    cache.trim(backend, compose);
  }
  // Over budget the idle one went at once; the one used in every compose stays.
  EXPECT_EQ(cache.size(), 1u);

  gpu::PatternTextures roomy;
  (void)roomy.texture(backend, idle, color::ColorMode::Rgb, 1, 1);
  roomy.trim(backend, 240);
  EXPECT_EQ(roomy.size(), 1u); // 239 composes unused
  roomy.trim(backend, 241);
  EXPECT_EQ(roomy.size(), 0u);
}

} // namespace
