// Writing a texel block at tile positions: the direct write, the scratch texture shared by
// several positions or a copy-only texture, and the samples the block's bytes stand for.
#include "gpu/tile_block_write.hpp"

#include "fake_backend.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

using Positions = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Values go in low byte first, so 0x3C00 becomes the bytes 00 and 3C. Whatever the list leaves out
// stays zero; the list must not be longer than the block.
std::vector<std::uint8_t> half_block(std::initializer_list<std::uint16_t> first_texel) {
  std::vector<std::uint8_t> block(gpu::block_bytes(gpu::TileTexelFormat::DisplayRgba16F), 0);
  std::size_t at = 0;
  for (std::uint16_t h : first_texel) {
    block[at++] = static_cast<std::uint8_t>(h & 0xff);
    block[at++] = static_cast<std::uint8_t>(h >> 8);
  }
  return block;
}

TEST(TileBlockWrite, OnePositionIsOneDirectWrite) {
  gpu_test::FakeBackend backend;
  // Large enough for the target rectangle, which ends at x 412 and y 818.
  const gpu::TextureId texture =
      *backend.create_texture("layer", 512, 1024, gpu::TextureFormat::Rgba16F);
  const gpu::TileDestination layer{texture, 100, -50, gpu::TileTexelFormat::DisplayRgba16F, false};
  const auto block = half_block({0x3C00, 0x3800, 0x7C00, 0x0001});
  // The answer counts bytes: 256 * 256 texels of four channels at two bytes each make 524,288.
  EXPECT_EQ(gpu::write_tile_block(backend, layer, Positions{{1, 2}}, block), 524'288u);
  EXPECT_EQ(backend.textures_created, 1); // no scratch texture
  EXPECT_EQ(backend.copies, 0);
  ASSERT_EQ(backend.written.size(), 1u);
  EXPECT_EQ(backend.written[0].texture, texture);
  // The destination's offset is subtracted from the tile position: 256 * 1 - 100 = 156 and 256 * 2
  // + 50 = 562. The far edges lie 256 further on.
  EXPECT_EQ(backend.written[0].rect, (geom::IntRect{156, 562, 412, 818}));
  ASSERT_EQ(backend.last_samples.size(), 65'536u * 4);
  EXPECT_EQ(backend.last_samples[0], 1.0f);
  EXPECT_EQ(backend.last_samples[1], 0.5f);
  // Infinity and the subnormal below must survive, so decoding may neither clamp to 1 nor flush
  // tiny values to zero.
  EXPECT_TRUE(std::isinf(backend.last_samples[2]));
  EXPECT_EQ(backend.last_samples[3], std::ldexp(1.0f, -24)); // smallest subnormal
}

TEST(TileBlockWrite, SharedBlocksGoThroughOneScratchTexture) {
  struct Case {
    const char *name;
    Positions positions;
    bool copy_only;
  };
  // Two separate reasons lead to the scratch texture: more than one position, or a copy-only
  // target, which needs it even for a single position.
  const std::vector<Case> cases{
      {"several positions", {{0, 0}, {3, 1}, {-1, 2}}, false},
      {"copy-only texture", {{2, 2}}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    gpu_test::FakeBackend backend;
    // Texture 9 is a bare number that was not created through this backend, so the created and
    // destroyed counts cover the scratch texture alone.
    const gpu::TileDestination mask{9, 256, 0, gpu::TileTexelFormat::StoredR8, c.copy_only};
    std::vector<std::uint8_t> block(gpu::block_bytes(gpu::TileTexelFormat::StoredR8), 255);
    block[1] = 0;
    // The block's size, 65,536 one-byte texels, which doesn't grow with the number of positions
    // copied to.
    EXPECT_EQ(gpu::write_tile_block(backend, mask, c.positions, block), 65'536u);
    ASSERT_EQ(backend.created.size(), 1u);
    EXPECT_EQ(backend.created[0].first, "vm_tile_scratch");
    EXPECT_EQ(backend.created[0].second, gpu::TextureFormat::R8);
    ASSERT_EQ(backend.written.size(), 1u); // the block is written once
    const gpu::TextureId scratch = backend.written[0].texture;
    EXPECT_NE(scratch, 9u);
    EXPECT_EQ(backend.written[0].rect, (geom::IntRect{0, 0, 256, 256}));
    EXPECT_EQ(backend.last_samples[0], 1.0f);
    EXPECT_EQ(backend.last_samples[1], 0.0f);
    ASSERT_EQ(backend.copied.size(), c.positions.size());
    for (std::size_t i = 0; i < c.positions.size(); ++i) {
      const auto &copy = backend.copied[i];
      EXPECT_EQ(copy.source, scratch);
      EXPECT_EQ(copy.rect, (geom::IntRect{0, 0, 256, 256}));
      EXPECT_EQ(copy.target, 9u);
      // With the offset of 256, position 0 lands at x -256 and position 3 at 512. Targets left of
      // the texture are passed on unclipped.
      EXPECT_EQ(copy.x, 256 * c.positions[i].first - 256);
      EXPECT_EQ(copy.y, 256 * c.positions[i].second);
    }
    EXPECT_EQ(backend.textures_destroyed, 1);
  }
}

TEST(TileBlockWrite, NothingToWriteAnswersZero) {
  gpu_test::FakeBackend backend;
  const gpu::TileDestination layer{7, 0, 0, gpu::TileTexelFormat::FirstR32F, false};
  const std::vector<std::uint8_t> block(gpu::block_bytes(gpu::TileTexelFormat::FirstR32F), 0);
  EXPECT_EQ(gpu::write_tile_block(backend, layer, Positions{}, block), 0u);
  const std::vector<std::uint8_t> short_block(1024, 0);
  // The format takes four bytes a texel, 262,144 in all, so 1024 bytes fall short. Two positions
  // would need a scratch texture; the zero counts below show that the length is checked before one
  // is made.
  EXPECT_EQ(gpu::write_tile_block(backend, layer, Positions{{0, 0}, {1, 0}}, short_block), 0u);
  EXPECT_EQ(backend.writes, 0);
  EXPECT_EQ(backend.textures_created, 0);
}

} // namespace
