#include "compose/render_context_fingerprint.hpp"

#include "raster/region.hpp"

#include <gtest/gtest.h>

namespace compose {
namespace {

using color::ColorMode;
using color::SampleFormat;

doc::Layer painted(float v) {
  raster::Surface s = raster::new_surface({ColorMode::Rgb, SampleFormat::U8, true});
  const std::vector<float> px{v, v, v, 1};
  raster::fill_rect(s, {0, 0, 300, 10}, px);
  return doc::new_layer("p", doc::RasterContent{s});
}

doc::Document with_group() {
  doc::Document d = doc::new_document("d", 300, 10, ColorMode::Rgb, SampleFormat::U8);
  doc::Layer group = doc::new_layer("g", doc::GroupContent{});
  std::get<doc::GroupContent>(group.content).children = {painted(0.2f), painted(0.7f)};
  d.layers.push_back(group);
  return d;
}

TEST(LayerFingerprint, FollowsTilesAndChildSettings) {
  const doc::Document d = with_group();
  const doc::Layer &group = d.layers.front();
  const doc::Layer &child = std::get<doc::GroupContent>(group.content).children.front();
  EXPECT_EQ(layer_cache_key(group), layer_cache_key(group));
  doc::Layer changed = group;
  doc::Layer &changed_child = std::get<doc::GroupContent>(changed.content).children.front();
  const std::vector<float> px{1, 0, 0, 1};
  raster::fill_rect(std::get<doc::RasterContent>(changed_child.content).surface, {5, 5, 6, 6}, px);
  EXPECT_NE(layer_cache_key(changed_child), layer_cache_key(child));
  EXPECT_NE(layer_cache_key(changed), layer_cache_key(group));
  doc::Layer hidden = group;
  std::get<doc::GroupContent>(hidden.content).children.back().visible = false;
  EXPECT_NE(layer_cache_key(hidden), layer_cache_key(group));
  doc::Layer knocked = child;
  knocked.advanced.knockout = doc::Knockout::Deep;
  EXPECT_NE(layer_cache_key(knocked), layer_cache_key(child));
}

TEST(LayerFingerprint, CopiesWithSharedTilesMatchButAreNotMemoised) {
  const doc::Document d = with_group();
  const auto context = new_render_context(d);
  const doc::Layer &group = d.layers.front();
  const std::uint64_t key = layer_fingerprint_in_context(group, *context);
  EXPECT_EQ(key, layer_cache_key(group));
  EXPECT_EQ(context->layer_fingerprints.size(), 1u);
  const doc::Layer copy = group;
  EXPECT_EQ(layer_fingerprint_in_context(copy, *context), key);
  EXPECT_EQ(context->layer_fingerprints.size(), 1u);
  TileRefs tiles;
  std::string bytes;
  hash_layer(group, bytes, &tiles);
  EXPECT_EQ(tiles.size(), 4u); // two children, two tiles each
}

TEST(RenderContextState, GammaSettingsByModeAndDepth) {
  struct Case {
    ColorMode mode;
    SampleFormat depth;
    bool gamma_mode;
    float gamma;
  };
  for (const Case c : {Case{ColorMode::Cmyk, SampleFormat::U16, false, 1.732f},
                       Case{ColorMode::Grayscale, SampleFormat::U8, true, 1.732f},
                       Case{ColorMode::Rgb, SampleFormat::F32, true, 1.0f},
                       Case{ColorMode::Duotone, SampleFormat::U8, true, 1.732f}}) {
    const doc::Document d = doc::new_document("d", 5, 5, c.mode, c.depth);
    const auto context = new_render_context(d);
    EXPECT_EQ(context->gamma_mode, c.gamma_mode) << static_cast<int>(c.mode);
    EXPECT_EQ(context->gamma, c.gamma);
    EXPECT_EQ(context->canvas, (geom::IntRect{0, 0, 5, 5}));
  }
}

} // namespace
} // namespace compose
