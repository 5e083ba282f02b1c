// The prefix cache: marks from the planner, which mark a compose selects as the document
// changes, what survives a change, and storing and finding chunks; on the device, an edit of
// the top layer recomposes from the cached layers below and still agrees with the CPU.
#include "gpu/compositor.hpp"
#include "gpu/plan_document.hpp"
#include "gpu/prefix_cache.hpp"

#include "fake_backend.hpp"
#include "gpu_device.hpp"

#include "compose/render_entry.hpp"
#include "raster/region.hpp"

#include <gtest/gtest.h>

namespace {

doc::Layer plain_layer(float red) {
  raster::Surface s = raster::new_surface({color::ColorMode::Rgb, color::SampleFormat::U8, true});
  const float px[] = {red, 0.5f, 0.25f, 0.5f};
  raster::fill_rect(s, {0, 0, 512, 512}, px);
  return doc::new_layer("plain", doc::RasterContent{std::move(s)});
}

doc::Document layered(int layers) {
  doc::Document d =
      doc::new_document("prefix", 512, 512, color::ColorMode::Rgb, color::SampleFormat::U8);
  for (int i = 0; i < layers; ++i)
    d.layers.push_back(plain_layer(static_cast<float>(i) / layers));
  return d;
}

TEST(PrefixMarks, PlainLayersMarkAfterEveryLayer) {
  auto plan = gpu::plan::plan_document(layered(10));
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->marks.size(), 10u);
  EXPECT_EQ(plan->marks[0], (gpu::PrefixMark{0, 1, 3, plan->marks[0].slot}));
  EXPECT_EQ(plan->marks[9].layer_end, 10u);
  EXPECT_EQ(plan->marks[9].pass_count, 21u);
}

TEST(PrefixCacheRules, SelectionFollowsTheDocument) {
  gpu_test::FakeBackend backend;
  gpu::PrefixCache cache(1 << 30);
  doc::Document d = layered(4);
  auto plan = gpu::plan::plan_document(d);
  ASSERT_TRUE(plan);
  // A new document: the second deepest mark.
  EXPECT_EQ(cache.plan_prefix(backend, d, plan->marks), plan->marks[2]);
  // Unchanged: the same mark again.
  EXPECT_EQ(cache.plan_prefix(backend, d, plan->marks), plan->marks[2]);
  // The top layer edited: the deepest mark below it.
  cache.store(backend, {0, 0, 512, 512}, 99, gpu::TextureFormat::Rgba32F, plan->marks[2]);
  d.layers[3] = plain_layer(0.9f);
  EXPECT_EQ(cache.plan_prefix(backend, d, plan->marks), plan->marks[2]);
  EXPECT_EQ(cache.tiles(), 1u); // its mark lies below the edit
  // The bottom layer edited: nothing below it to keep.
  d.layers[0] = plain_layer(0.1f);
  EXPECT_EQ(cache.plan_prefix(backend, d, plan->marks), std::nullopt);
  EXPECT_EQ(cache.tiles(), 0u);
  // Another document starts afresh.
  doc::Document other = layered(4);
  EXPECT_EQ(cache.plan_prefix(backend, other, plan->marks), plan->marks[2]);
}

TEST(PrefixCacheRules, StoredChunksAreFoundWhereCovered) {
  gpu_test::FakeBackend backend;
  gpu::PrefixCache cache(1 << 30);
  cache.set_tile_size(2048, backend);
  const gpu::PrefixMark mark{0, 1, 3, 1};
  cache.store(backend, {1024, 0, 2048, 1024}, 7, gpu::TextureFormat::Rgba32F, mark);
  const auto hit = cache.lookup({1024, 0, 2048, 1024});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->dx, 1024);
  EXPECT_EQ(hit->dy, 0);
  EXPECT_FALSE(cache.lookup({0, 0, 1024, 1024}));
  EXPECT_EQ(cache.bytes(), 2048u * 2048 * 16);
  // Storing the same chunk again copies nothing.
  const int copies = backend.copies;
  cache.store(backend, {1024, 0, 2048, 1024}, 7, gpu::TextureFormat::Rgba32F, mark);
  EXPECT_EQ(backend.copies, copies);
  gpu::PrefixCache small(1000);
  small.store(backend, {0, 0, 64, 64}, 7, gpu::TextureFormat::Rgba32F, mark);
  EXPECT_EQ(small.tiles(), 0u);
}

TEST(PrefixCacheOnDevice, EditingTheTopLayerReusesTheLayersBelow) {
  GPU_TEST_DEVICE(backend);
  auto compositor = gpu::GpuCompositor::create(backend);
  ASSERT_TRUE(compositor);
  (*compositor)->set_max_texture_size(256);
  doc::Document d = layered(6);
  const geom::IntRect all{0, 0, 512, 512};
  auto ignore = [](gpu::Backend &, gpu::TextureId, const geom::IntRect &) {};
  ASSERT_TRUE((*compositor)->compose(d, all, ignore, true));
  d.layers.back() = plain_layer(0.95f);
  compose::RgbaImage image = compose::new_rgba_image(all);
  std::vector<float> px(256 * 256 * 4);
  auto sink = [&](gpu::Backend &b, gpu::TextureId texture, const geom::IntRect &chunk) {
    b.read_texture(texture, {0, 0, 256, 256}, px);
    for (std::int32_t y = chunk.y0; y < chunk.y1; ++y)
      for (std::int32_t x = chunk.x0; x < chunk.x1; ++x)
        for (int c = 0; c < 4; ++c)
          image.pixels[static_cast<std::size_t>(y) * 512 + x][c] =
              px[(static_cast<std::size_t>(y - chunk.y0) * 256 + (x - chunk.x0)) * 4 + c];
  };
  auto stats = (*compositor)->compose(d, all, sink, true);
  ASSERT_TRUE(stats) << stats.error().text;
  EXPECT_EQ(stats->prefix_hits, 4u);
  EXPECT_GT(stats->prefix_passes_skipped, 0u);
  const compose::RgbaImage cpu = compose::render_document(d, all);
  for (std::size_t i = 0; i < cpu.pixels.size(); i += 97)
    for (int c = 0; c < 4; ++c)
      ASSERT_NEAR(image.pixels[i][c], cpu.pixels[i][c], 1.0f / 255) << "pixel " << i;
}

} // namespace
