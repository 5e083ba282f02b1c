// The layer texture cache on the device-free back end: which texel layout a source gets, what a
// new texture, a refresh, a grown source and a duplicated layer write (counted as the back end's
// writes and copies), and the trim by pass stamp.
#include "gpu/layer_texture_cache.hpp"

#include "fake_backend.hpp"
#include "layer_tile_upload.hpp"

#include "raster/region.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace {

using color::ColorMode;
using color::SampleFormat;
using gpu::UploadFormat;

constexpr color::PixelFormat kTexRgba8{ColorMode::Rgb, SampleFormat::U8, true};

struct Uploads {
  gpu_test::FakeBackend backend;
  gpu::LayerTextureCache cache;
  gpu::UploadCounters counters;
  gpu::TextureStamp stamp{7, 1, 1, nullptr};

  std::optional<gpu::LayerTextureRef> request(std::uint64_t layer, const raster::Surface &s,
                                              const geom::IntRect &rect) {
    auto got =
        cache.layer_texture(backend, {stamp.document, layer, 0, 0, 0}, s, rect, stamp, counters);
    EXPECT_TRUE(got);
    return got ? *got : std::nullopt;
  }
  int scratch_textures() const {
    return static_cast<int>(std::ranges::count(backend.created, std::string("vm_tile_scratch"),
                                               [](const auto &c) { return c.first; }));
  }
};

// Each 256 x 256 cell of `rect` painted in a colour of its own, so no two tiles are one object.
raster::Surface painted_surface(const geom::IntRect &rect) {
  raster::Surface s = raster::new_surface(kTexRgba8);
  float shade = 0.1f;
  for (std::int32_t y = rect.y0; y < rect.y1; y += 256)
    for (std::int32_t x = rect.x0; x < rect.x1; x += 256) {
      const float px[] = {shade, 0.5f, 0.75f, 1};
      raster::fill_rect(s, {x, y, std::min(x + 256, rect.x1), std::min(y + 256, rect.y1)}, px);
      shade += 0.1f;
    }
  return s;
}

TEST(LayerTextureCache, UploadFormatBySourceAndPixelFormat) {
  struct Case {
    std::uint8_t source;
    color::PixelFormat format;
    UploadFormat expected;
  };
  const Case cases[] = {
      {gpu::kMaskSource, {ColorMode::Grayscale, SampleFormat::U8, false}, UploadFormat::MaskR8},
      {gpu::kMaskSource, {ColorMode::Grayscale, SampleFormat::U16, false}, UploadFormat::MaskHalf},
      {gpu::kMaskSource, {ColorMode::Grayscale, SampleFormat::U8, true}, UploadFormat::MaskHalf},
      {gpu::kMaskSource, {ColorMode::Grayscale, SampleFormat::F32, false}, UploadFormat::MaskFloat},
      {0, kTexRgba8, UploadFormat::Rgba8Copy},
      {2, {ColorMode::Rgb, SampleFormat::U8, false}, UploadFormat::Rgba8Convert},
      {0, {ColorMode::Lab, SampleFormat::U8, true}, UploadFormat::Rgba8Convert},
      {0, {ColorMode::Rgb, SampleFormat::U16, true}, UploadFormat::RgbaFloat},
      {0, {ColorMode::Cmyk, SampleFormat::F32, true}, UploadFormat::RgbaFloat},
  };
  for (const Case &c : cases)
    EXPECT_EQ(gpu::upload_format(c.source, c.format), c.expected)
        << int(c.source) << " " << int(c.format.mode) << " " << int(c.format.sample);
}

TEST(LayerTextureCache, EmptyRectangleGivesNothing) {
  Uploads u;
  EXPECT_EQ(u.request(1, painted_surface({0, 0, 256, 256}), {}), std::nullopt);
  EXPECT_EQ(u.backend.textures_created, 0);
  EXPECT_EQ(u.cache.size(), 0u);
}

TEST(LayerTextureCache, DefaultPixelOnlyWrittenWhenItsTexelIsNotZero) {
  Uploads u;
  ASSERT_TRUE(u.request(1, raster::new_surface(kTexRgba8), {0, 0, 512, 512}));
  EXPECT_EQ(u.backend.writes, 0); // zero texels stand for the transparent default

  // Opaque white, and black without alpha (opaque too): one block, copied to all four tiles.
  const float white[] = {1, 1, 1, 1};
  for (const raster::Surface &s :
       {raster::new_surface_filled(kTexRgba8, white),
        raster::new_surface({ColorMode::Rgb, SampleFormat::U8, false})}) {
    Uploads v;
    ASSERT_TRUE(v.request(1, s, {0, 0, 512, 512}));
    EXPECT_EQ(v.scratch_textures(), 1);
    EXPECT_EQ(v.backend.writes, 1);
    EXPECT_EQ(v.backend.copies, 4);
    EXPECT_EQ(v.counters.since_submit, 262'144u);
    EXPECT_EQ(v.counters.tiles_uploaded, 0u);
  }
}

TEST(LayerTextureCache, RefreshWritesReplacedTilesAndClearsErasedOnes) {
  Uploads u;
  raster::Surface s = painted_surface({0, 0, 512, 256});
  ASSERT_TRUE(u.request(1, s, {0, 0, 512, 256}));
  EXPECT_EQ(u.counters.tiles_uploaded, 2u);
  EXPECT_EQ(u.backend.writes, 2); // one direct write per tile
  ASSERT_TRUE(u.request(1, s, {0, 0, 512, 256}));
  EXPECT_EQ(u.backend.writes, 2); // unchanged: nothing

  const float red[] = {1, 0, 0, 1};
  raster::fill_rect(s, {260, 0, 270, 10}, red);
  ASSERT_TRUE(u.request(1, s, {0, 0, 512, 256}));
  ASSERT_EQ(u.backend.writes, 3);
  EXPECT_EQ(u.backend.written.back().rect, (geom::IntRect{256, 0, 512, 256}));

  s.tiles.erase({0, 0}); // erased back to the default
  ASSERT_TRUE(u.request(1, s, {0, 0, 512, 256}));
  ASSERT_EQ(u.backend.writes, 4);
  EXPECT_EQ(u.backend.written.back().rect, (geom::IntRect{0, 0, 256, 256}));
  EXPECT_TRUE(std::ranges::all_of(u.backend.last_samples, [](float v) { return v == 0; }));
  EXPECT_FALSE(u.cache.find({7, 1, 0, 0, 0})->tiles.contains({0, 0}));
  ASSERT_TRUE(u.request(1, s, {0, 0, 512, 256}));
  EXPECT_EQ(u.backend.writes, 4);
}

TEST(LayerTextureCache, OneTileAtTwoPositionsIsEncodedAndWrittenOnce) {
  Uploads u;
  raster::Surface s = painted_surface({0, 0, 256, 256});
  s.tiles[{1, 0}] = s.tiles.at({0, 0}); // one tile object at two positions
  ASSERT_TRUE(u.request(1, s, {0, 0, 512, 256}));
  EXPECT_EQ(u.scratch_textures(), 1);
  EXPECT_EQ(u.backend.writes, 1);
  EXPECT_EQ(u.backend.copies, 2);
  EXPECT_EQ(u.counters.tiles_uploaded, 2u);
  EXPECT_EQ(u.counters.bytes_uploaded, 2u * 262'144);
  EXPECT_EQ(u.counters.since_submit, 262'144u);
}

// Tile bytes are made 64 tile objects at a time and each batch is written before the next is
// made, so no more than 64 blocks are held at once: of 65 tiles, the last is converted after
// the first 64 were written.
TEST(LayerTextureCache, TilesAreConvertedInBatchesOf64) {
  gpu_test::FakeBackend backend;
  const geom::IntRect rect{0, 0, 65 * 256, 256};
  const raster::Surface s = painted_surface(rect);
  ASSERT_EQ(s.tiles.size(), 65u);
  gpu::LayerTexture entry;
  entry.rect = rect;
  entry.texture = *backend.create_texture("layer", rect.width(), 256, gpu::TextureFormat::Rgba8);
  std::vector<gpu::NotedTile> noted;
  for (const auto &[key, tile] : s.tiles)
    noted.push_back({{key.tx, key.ty}, tile});
  std::mutex guard;
  std::vector<int> written_before; // the back end's writes when each conversion started
  const gpu::TileConverter convert = [&](const raster::Surface &surface, const raster::Tile *tile,
                                         UploadFormat format, const gpu::TilePosition &position) {
    {
      const std::scoped_lock lock(guard);
      written_before.push_back(backend.writes);
    }
    return gpu::tile_upload_bytes(surface, tile, format, position);
  };
  gpu::UploadCounters counters;
  gpu::upload_tiles(backend, entry, s, noted, counters, convert);
  ASSERT_EQ(written_before.size(), 65u);
  EXPECT_EQ(std::ranges::count(written_before, 0), 64);
  EXPECT_EQ(std::ranges::count(written_before, 64), 1);
  EXPECT_EQ(backend.writes, 65);
  EXPECT_EQ(counters.tiles_uploaded, 65u);
  EXPECT_EQ(entry.tiles.size(), 65u);
}

TEST(LayerTextureCache, AGrownSourceKeepsItsOverlapByOneCopy) {
  Uploads u;
  raster::Surface s = painted_surface({0, 0, 256, 256});
  const auto first = u.request(1, s, {0, 0, 256, 256});
  ASSERT_TRUE(first);
  const float px[] = {1, 1, 0, 1};
  raster::fill_rect(s, {256, 0, 300, 256}, px);
  const auto grown = u.request(1, s, {0, 0, 512, 256});
  ASSERT_TRUE(grown);
  EXPECT_NE(grown->texture, first->texture);
  ASSERT_EQ(u.backend.copies, 1);
  EXPECT_EQ(u.backend.copied[0].source, first->texture);
  EXPECT_EQ(u.backend.copied[0].rect, (geom::IntRect{0, 0, 256, 256}));
  EXPECT_EQ(u.backend.copied[0].label, "vm_compose_keep");
  EXPECT_EQ(u.backend.submits, 1);          // the keep copy goes to the device at once
  EXPECT_EQ(u.counters.tiles_uploaded, 2u); // the first tile, then the new column only
  EXPECT_EQ(u.backend.written.back().rect, (geom::IntRect{256, 0, 512, 256}));
  EXPECT_EQ(u.cache.size(), 1u);
}

TEST(LayerTextureCache, ANewDefaultPixelRebuildsWithoutKeeping) {
  Uploads u;
  raster::Surface s = painted_surface({0, 0, 256, 256});
  ASSERT_TRUE(u.request(1, s, {0, 0, 256, 256}));
  const float grey[] = {0.5f, 0.5f, 0.5f, 1};
  s.default_pixel = raster::new_surface_filled(kTexRgba8, grey).default_pixel;
  ASSERT_TRUE(u.request(1, s, {0, 0, 256, 256}));
  EXPECT_EQ(u.backend.copies, 0);
  EXPECT_EQ(u.counters.tiles_uploaded, 2u);
}

TEST(LayerTextureCache, ADuplicatedLayerIsCopiedFromTheFirstsTexture) {
  Uploads u;
  const raster::Surface s = painted_surface({0, 0, 512, 512});
  const auto first = u.request(1, s, {0, 0, 512, 512});
  ASSERT_TRUE(first);
  const int writes = u.backend.writes;
  const raster::Surface copy = s; // shares every tile
  const auto duplicate = u.request(2, copy, {0, 0, 512, 512});
  ASSERT_TRUE(duplicate);
  EXPECT_EQ(u.backend.writes, writes);
  ASSERT_EQ(u.backend.copies, 1);
  EXPECT_EQ(u.backend.copied[0].source, first->texture);
  EXPECT_EQ(u.backend.copied[0].target, duplicate->texture);
  EXPECT_EQ(u.backend.copied[0].label, ""); // recorded with the compose's own work
  EXPECT_EQ(u.backend.submits, 0);
  EXPECT_EQ(u.counters.tiles_copied, 4u);
  EXPECT_EQ(u.counters.tiles_uploaded, 4u); // the first layer's alone

  // Both textures took part in a copy: a single changed tile now goes through a scratch texture.
  raster::Surface edited = copy;
  const float px[] = {0, 0, 0, 1};
  raster::fill_rect(edited, {0, 0, 4, 4}, px);
  ASSERT_TRUE(u.request(2, edited, {0, 0, 512, 512}));
  EXPECT_EQ(u.scratch_textures(), 1);
  EXPECT_EQ(u.backend.copies, 2);
}

TEST(LayerTextureCache, TrimEvictsTheOldestStampsButNeverTheCurrentPass) {
  Uploads u;
  const raster::Surface s = painted_surface({0, 0, 256, 256});
  for (std::uint64_t layer = 1; layer <= 3; ++layer) {
    u.stamp.pass = layer;
    ASSERT_TRUE(u.request(layer, s, {0, 0, 256, 256}));
  }
  ASSERT_EQ(u.cache.bytes(), 3u * 262'144);
  const gpu::TrimOutcome some = u.cache.trim(u.backend, 2 * 262'144, 3);
  EXPECT_EQ(some.evicted, 1u);
  EXPECT_EQ(some.bytes_freed, 262'144u);
  EXPECT_EQ(u.cache.find({7, 1, 0, 0, 0}), nullptr);
  EXPECT_NE(u.cache.find({7, 2, 0, 0, 0}), nullptr);
  // At pass 3 layer 3 is in use: over budget still, it stays.
  EXPECT_EQ(u.cache.trim(u.backend, 0, 3).evicted, 1u);
  EXPECT_NE(u.cache.find({7, 3, 0, 0, 0}), nullptr);
}

TEST(LayerTextureCache, PurgeAndForgetGoByDocument) {
  Uploads u;
  const raster::Surface s = painted_surface({0, 0, 256, 256});
  ASSERT_TRUE(u.request(1, s, {0, 0, 256, 256}));
  ASSERT_TRUE(u.request(2, s, {0, 0, 256, 256}));
  u.stamp.document = 8;
  ASSERT_TRUE(u.request(3, s, {0, 0, 256, 256}));
  u.cache.purge(u.backend, 7, 1, {}); // used in this compose: kept
  EXPECT_EQ(u.cache.size(), 3u);
  u.cache.purge(u.backend, 7, 2, {2}); // layer 1 is gone from document 7
  EXPECT_EQ(u.cache.find({7, 1, 0, 0, 0}), nullptr);
  EXPECT_EQ(u.cache.size(), 2u);
  u.cache.forget(u.backend, 8);
  EXPECT_EQ(u.cache.size(), 1u);
  EXPECT_NE(u.cache.find({7, 2, 0, 0, 0}), nullptr);
}

} // namespace
