// The uniform records' bytes, the per-tile buffer layout and its limits, the tile and chunk
// split and the tile sizes.
#include "gpu/region_split.hpp"
#include "gpu/uniform_records.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Copies the value out with memcpy because a byte offset promises neither alignment nor an object
// of type T there. Nothing checks the range, so offset + sizeof(T) must lie within the vector.
template <class T> T read_at(const std::vector<std::byte> &bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

TEST(UniformRecords, TileBufferHoldsChunksThenSteps) {
  const std::vector<geom::IntRect> chunks{
      {0, 0, 1024, 1024}, {1024, 0, 2048, 1024}, {0, 1024, 1024, 2048}, {1024, 1024, 2048, 2048}};
  std::vector<gpu::PlannedPass> passes(10);
  passes[3].kind = gpu::PassKind::Blend;
  passes[3].mode = 4;
  passes[3].opacity = 0.5f;
  passes[3].fill = 0.25f;
  passes[3].mask = gpu::MaskSource{nullptr, nullptr, 7, 0.75f, 0.5f};
  passes[3].p[2] = {1, 2, 3, 4};
  // Runs parallel to `passes`: entry 3 supplies the layer rectangle of step 3.
  std::vector<gpu::StepTextures> textures(10);
  textures[3].layer = {256, 512, 768, 1024};
  const auto bytes = gpu::tile_uniforms(chunks, passes, textures);
  // Four chunk slots and ten step slots of 256 bytes each, 3584 bytes in all.
  ASSERT_EQ(bytes.size(), 14u * 256);
  EXPECT_EQ(gpu::chunk_offset(2), 512u);
  // Steps follow the chunks, so step 3 after four chunks sits in slot 7: 7 x 256 = 1792.
  EXPECT_EQ(gpu::op_offset(4, 3), 1792u);
  EXPECT_EQ(read_at<std::int32_t>(bytes, 512), 0);
  EXPECT_EQ(read_at<std::int32_t>(bytes, 512 + 4), 1024);
  EXPECT_EQ(read_at<std::int32_t>(bytes, 512 + 8), 1024);
  const std::size_t op = 1792;
  EXPECT_EQ(read_at<std::int32_t>(bytes, op), 4);
  EXPECT_EQ(read_at<std::uint32_t>(bytes, op + 8), gpu::F_TEX | gpu::F_MASK);
  EXPECT_EQ(read_at<float>(bytes, op + 16), 0.5f);
  EXPECT_EQ(read_at<float>(bytes, op + 20), 0.75f);
  EXPECT_EQ(read_at<float>(bytes, op + 24), 0.5f);
  EXPECT_EQ(read_at<float>(bytes, op + 28), 0.25f);
  // The rectangle is stored as origin and size: the fourth value is the height 1024 - 512 = 512,
  // not the bottom edge 1024.
  EXPECT_EQ(read_at<std::int32_t>(bytes, op + 32), 256);
  EXPECT_EQ(read_at<std::int32_t>(bytes, op + 44), 512);
  // Third component of p[2]; with 16 bytes per vector, offset 112 puts p[0] at 80.
  EXPECT_EQ(read_at<float>(bytes, op + 112 + 8), 3.0f);
  // A step without a mask: density 0, default 1; fill is 1 for every kernel but the blend.
  EXPECT_EQ(read_at<float>(bytes, gpu::op_offset(4, 0) + 20), 0.0f);
  EXPECT_EQ(read_at<float>(bytes, gpu::op_offset(4, 0) + 24), 1.0f);
  for (std::size_t slot = 0; slot < 14; ++slot) {
    // A chunk record fills 16 bytes and a step record 176; the rest of each slot must stay zero.
    const std::size_t used = slot < 4 ? 16 : 176;
    for (std::size_t b = slot * 256 + used; b < (slot + 1) * 256; ++b)
      ASSERT_EQ(bytes[b], std::byte{0}) << "byte " << b;
  }
}

TEST(UniformRecords, EmptyChunkHasNoSize) {
  std::vector<std::byte> bytes(16);
  // The right edge 5 lies left of 10, so the width is held at 0 instead of -5, while the height
  // stays 20 - 10 = 10.
  gpu::write_chunk_record(bytes, {10, 10, 5, 20});
  EXPECT_EQ(read_at<std::int32_t>(bytes, 8), 0);
  EXPECT_EQ(read_at<std::int32_t>(bytes, 12), 10);
}

TEST(UniformRecords, LimitsAndTheirMessages) {
  // Chunks are counted on a grid fixed at multiples of 1024, so 100 rows from 1000 to 1100 cross
  // the line at 1024 and touch two.
  EXPECT_EQ(gpu::count_chunks({0, 1000, 1, 1100}, 1024).chunks_y, 2);
  EXPECT_EQ(gpu::count_chunks({0, 1000, 1, 1100}, 1024).chunks_x, 1);
  EXPECT_EQ(gpu::check_uniform_limits({0, 0, 2048, 2048}, 1024, 10, 1 << 20).value(), 14u);
  const geom::IntRect one{0, 0, 10, 10};
  // One chunk plus 16777216 steps needs 16777217 x 256 = 4294967552 bytes, exactly the limit
  // given, but the last slot starts at 2^32, one past the largest u32.
  EXPECT_EQ(gpu::check_uniform_limits(one, 1024, 16'777'216, 4'294'967'552ull).error().text,
            "GPU compositor uniform offsets exceed u32");
  // Same counts with a smaller limit: the device limit is reported ahead of the offset overflow.
  EXPECT_EQ(gpu::check_uniform_limits(one, 1024, 16'777'216, 1 << 30).error().text,
            "GPU compositor uniform buffer requires 4294967552 bytes; device limit is 1073741824");
  // 2^56 slots of 256 bytes reach 2^64, so the size itself overflows 64 bits and even the largest
  // limit cannot admit it.
  EXPECT_EQ(gpu::check_uniform_limits(one, 1024, std::uint64_t{1} << 56, ~0ull).error().text,
            "GPU compositor uniform buffer is too large");
}

TEST(RegionSplit, TilesAndChunksOfARegion) {
  const auto tiles = gpu::grid_split({0, 0, 3000, 1000}, 2048);
  ASSERT_EQ(tiles, (std::vector<geom::IntRect>{{0, 0, 2048, 1000}, {2048, 0, 3000, 1000}}));
  EXPECT_EQ(gpu::grid_split(tiles[0], 1024),
            (std::vector<geom::IntRect>{{0, 0, 1024, 1000}, {1024, 0, 2048, 1000}}));
  // Pieces keep the region's coordinates and are clipped to it: this tile is only 952 wide and
  // yields one chunk.
  EXPECT_EQ(gpu::grid_split(tiles[1], 1024), (std::vector<geom::IntRect>{{2048, 0, 3000, 1000}}));
  EXPECT_TRUE(gpu::grid_split({5, 5, 5, 9}, 256).empty());
}

TEST(RegionSplit, TileOrderAlternatesAndDrawsTheFocusLast) {
  const std::vector<geom::IntRect> tiles{{0, 0, 1, 1}, {1, 0, 2, 1}, {2, 0, 3, 1}};
  EXPECT_EQ(gpu::tile_order(tiles, 1, std::nullopt), tiles);
  EXPECT_EQ(gpu::tile_order(tiles, 2, std::nullopt),
            (std::vector<geom::IntRect>{{2, 0, 3, 1}, {1, 0, 2, 1}, {0, 0, 1, 1}}));
  // An odd count keeps the given order and an even one reverses it; the focus tile then moves to
  // the end without disturbing the others.
  EXPECT_EQ(gpu::tile_order(tiles, 3, geom::IntRect{0, 0, 1, 1}),
            (std::vector<geom::IntRect>{{1, 0, 2, 1}, {2, 0, 3, 1}, {0, 0, 1, 1}}));
}

TEST(RegionSplit, TileSizes) {
  struct Case {
    std::uint32_t device, requested, tile, chunk;
  };
  // Requests are capped at 2048, raised to 256 and otherwise cut to a power of two (1500 gives
  // 1024); a device limit of 600 brings the tile to 512, and the chunk shrinks with it.
  for (const Case &c : {Case{16384, 16384, 2048, 1024}, Case{16384, 1500, 1024, 1024},
                        Case{16384, 100, 256, 256}, Case{600, 16384, 512, 512}}) {
    const gpu::TileSizes s = gpu::tile_sizes(c.device, c.requested);
    EXPECT_EQ(s.tile, c.tile) << c.device << " " << c.requested;
    EXPECT_EQ(s.chunk, c.chunk) << c.device << " " << c.requested;
  }
}

} // namespace
