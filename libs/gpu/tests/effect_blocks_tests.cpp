// The effect-map building blocks: chunked CPU map operations, reach sums and map textures.
#include "gpu/effect_blocks.hpp"

#include "fake_backend.hpp"

#include <gtest/gtest.h>

namespace {

// The tests check the pieces that effect maps are built from, using small maps whose results can
// be worked out by hand. A CPU operation receives the chunk grown by a margin and clipped to the
// map, and its result is cropped back to the chunk. Reach sums tell how far a change spreads
// through sources and steps. Texture writes are checked through the counters of a fake back end.
TEST(EffectBlocks, MapOperationRunsOnTheGrownChunk) {
  const geom::IntRect bounds{0, 0, 100, 100};
  std::vector<float> data(100 * 100);
  // Each value is its own index, so a result tells which pixel it was cropped from: row times 100
  // plus column.
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<float>(i);
  std::vector<std::pair<std::int32_t, std::int32_t>> seen;
  // Returns its input unchanged and notes the size it was given, which separates the growing and
  // cropping from the work of an operation.
  const gpu::MapOperation record = [&](std::span<const float> map, std::int32_t w, std::int32_t h) {
    seen.emplace_back(w, h);
    return std::vector<float>(map.begin(), map.end());
  };
  const auto first = gpu::map_op_chunk(8, bounds, data, record, {0, 0, 64, 64});
  // Columns 0 to 64 grown by 8 would be -8 to 72, and clipping at the border leaves 72.
  EXPECT_EQ(seen.back(), (std::pair{72, 72}));
  ASSERT_EQ(first.size(), 64u * 64);
  EXPECT_EQ(first[64], 100.0f); // row 1, column 0 of the map
  const auto last = gpu::map_op_chunk(8, bounds, data, record, {64, 64, 100, 100});
  EXPECT_EQ(seen.back(), (std::pair{44, 44})); // (56, 56)-(100, 100)
  ASSERT_EQ(last.size(), 36u * 36);
  EXPECT_EQ(last[0], 64.0f * 100 + 64);
  // A chunk wholly outside the map gives an empty result.
  EXPECT_TRUE(gpu::map_op_chunk(0, bounds, data, record, {200, 200, 210, 210}).empty());
}

// A field code names the CPU distance field: a chunk whose margin holds the whole shape gets the
// values the field has over the whole map.
TEST(EffectBlocks, MapOperationByFieldCode) {
  const geom::IntRect bounds{0, 0, 40, 40};
  std::vector<float> shape(40 * 40, 0.0f);
  for (std::int32_t y = 15; y < 25; ++y)
    for (std::int32_t x = 15; x < 25; ++x)
      shape[static_cast<std::size_t>(y * 40 + x)] = 1.0f;
  const std::vector<float> whole = gpu::effect_map_operation(0, 6)(shape, 40, 40);
  const geom::IntRect chunk{0, 0, 20, 20};
  // Growing 0 to 20 by 40 and clipping gives 0 to 40, the whole map, so the values can be compared
  // for exact equality.
  const auto part = gpu::map_op_chunk(40, bounds, shape, 0, 6, chunk);
  EXPECT_EQ(part, gpu::crop_map(whole, bounds, chunk));
  EXPECT_GT(part[0], 0.0f); // outside the shape: a distance
}

TEST(EffectBlocks, Reaches) {
  const std::vector<std::vector<std::pair<std::uint8_t, std::int32_t>>> effects{{{1, 4}, {2, -3}},
                                                                                {{1, 10}}};
  const auto by_source = gpu::max_reach_by_source(effects);
  // Source 1 keeps the larger of 4 and 10. Source 2 has just -3, which counts as 0, so a reach
  // cannot shrink a rectangle.
  EXPECT_EQ(by_source, (std::map<std::uint8_t, std::int32_t>{{1, 10}, {2, 0}}));

  std::vector<gpu::EffectStep> steps(2);
  steps[0].inputs[0] = {1, 2, 0};
  steps[0].reach = 4;
  steps[1].inputs[0] = {2, 0, 0};
  steps[1].inputs[1] = {1, 1, 0};
  const auto reaches = gpu::step_reaches(steps, {{2, 5}, {1, 20}});
  EXPECT_EQ(reaches, (std::vector<std::int32_t>{18, 23}));
}

TEST(EffectBlocks, MapTextures) {
  gpu_test::FakeBackend backend;
  EXPECT_TRUE(gpu::create_map_texture(backend, "vm_fx_map", {}, gpu::TextureFormat::R16F));
  // The rectangle has no width, so nothing is written and the empty data is accepted.
  gpu::write_map_region(backend, 1, 0, 0, {5, 5, 5, 9}, {});
  EXPECT_EQ(backend.writes, 0);
  // One value for each pixel of the 2 x 2 rectangle written below.
  const std::vector<float> v(4, 1.0f);
  gpu::write_map_region(backend, 1, 10, 10, {12, 12, 14, 14}, v);
  EXPECT_EQ(backend.writes, 1);
}

} // namespace
