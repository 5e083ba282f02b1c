#include "compose/effect_layers.hpp"

#include "raster/region.hpp"
#include "raster/surface.hpp"

#include <gtest/gtest.h>

#include <tbb/parallel_for.h>

#include <atomic>

namespace compose {
namespace {

const color::PixelFormat kRgba{color::ColorMode::Rgb, color::SampleFormat::U8, true};

// A raster layer with an opaque block at [x0, x0 + 10) x [0, 10) and a drop shadow of reach 5.
doc::Layer styled_block(std::uint64_t id, std::int32_t x0, bool with_effect = true) {
  doc::Layer layer;
  layer.id = id;
  raster::Surface surface = raster::new_surface(kRgba);
  raster::write_rect_f32(surface, {x0, 0, x0 + 10, 10}, std::vector<float>(10 * 10 * 4, 1.0f));
  layer.content = doc::RasterContent{std::move(surface)};
  if (with_effect) {
    doc::Shadow shadow;
    shadow.common = {true, color::BlendMode::Multiply, 1};
    shadow.distance = 2;
    shadow.size = 3;
    layer.effects.items = {doc::DropShadow{shadow}};
  }
  return layer;
}

std::vector<std::uint64_t> ids(const std::vector<const doc::Layer *> &layers) {
  std::vector<std::uint64_t> out;
  for (const doc::Layer *l : layers)
    out.push_back(l->id);
  return out;
}

TEST(CollectEffectLayers, VisibilityClippingReachAndGroups) {
  std::vector<doc::Layer> layers;
  layers.push_back(styled_block(1, 0));
  layers.push_back(styled_block(2, 0, false)); // no effect
  layers.push_back(styled_block(3, 200));      // far beyond the region and its margin
  layers.push_back(styled_block(4, 100));      // 100 - 7 = 93 < 95: reaches in
  doc::Layer hidden = styled_block(5, 0);
  hidden.visible = false;
  layers.push_back(hidden);
  doc::Layer clipped_to_hidden = styled_block(6, 0);
  clipped_to_hidden.clipped = true;
  layers.push_back(clipped_to_hidden);
  doc::Layer fill = styled_block(7, 0);
  fill.content = doc::FillContent{};
  layers.push_back(fill);
  doc::Layer group = styled_block(8, 0, false);
  doc::GroupContent children;
  children.children.push_back(styled_block(9, 0));
  group.content = std::move(children);
  layers.push_back(std::move(group));

  std::vector<const doc::Layer *> out;
  collect_effect_layers(layers, {0, 0, 95, 50}, 0, out);
  EXPECT_EQ(ids(out), (std::vector<std::uint64_t>{1, 4, 7, 9}));

  out.clear();
  collect_effect_layers(std::span(layers).subspan(7, 1), {0, 0, 95, 50}, kMaxEffectDepth + 1, out);
  EXPECT_TRUE(out.empty()); // too deep to descend
}

TEST(PrepareEffectsParallel, FillsTheCacheAndRestoresWorkerState) {
  std::vector<doc::Layer> layers;
  for (std::uint64_t i = 1; i <= 6; ++i)
    layers.push_back(styled_block(i, static_cast<std::int32_t>(i * 12)));
  doc::Document document =
      doc::new_document("d", 100, 20, color::ColorMode::Rgb, color::SampleFormat::U8);
  document.layers = layers;
  const auto context = new_render_context(document);
  const ThreadFlags before = thread_flags();
  prepare_effects_parallel(document.layers, {0, 0, 100, 20}, *context, {nullptr, {true, true}});
  EXPECT_EQ(context->effects_results.size(), 6u);
  EXPECT_EQ(thread_flags(), before);
  std::atomic<int> changed{0};
  tbb::parallel_for(0, 256, [&](int) {
    if (thread_flags() != ThreadFlags{} || color::thread_cmyk_transform())
      ++changed;
  });
  EXPECT_EQ(changed.load(), 0);

  document.layers = {styled_block(1, 0, false)};
  const auto empty = new_render_context(document);
  prepare_effects_parallel(document.layers, {0, 0, 100, 20}, *empty, {});
  EXPECT_TRUE(empty->effects_results.empty());
}

} // namespace
} // namespace compose
