#include "compose/mask_cache.hpp"

#include "raster/region.hpp"
#include "test_layers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace compose {
namespace {

doc::Layer vector_masked() {
  doc::Layer layer = doc::new_layer("v", doc::RasterContent{});
  doc::VectorMask mask;
  mask.path.subpaths.push_back(
      {true, {corner(10, 10), corner(40, 10), corner(40, 40), corner(10, 40)}, {}});
  layer.vector_mask = mask;
  return layer;
}

doc::Layer layer_masked(float feather, bool enabled = true) {
  doc::Layer layer = doc::new_layer("m", doc::RasterContent{});
  layer.mask = doc::new_mask();
  layer.mask->feather = feather;
  layer.mask->enabled = enabled;
  return layer;
}

const void *tile_id(const raster::Surface &s) {
  return s.tiles.empty() ? nullptr : s.tiles.begin()->second.get();
}

const geom::IntRect kRect{0, 0, 64, 64};

class MaskCacheTest : public ::testing::Test {
protected:
  void SetUp() override { (void)purge_mask_cache(); }
  void TearDown() override { (void)purge_mask_cache(); }
};

TEST_F(MaskCacheTest, ServesOnlyVectorMasksAndFeatheredLayerMasks) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(mask_to_coverage(doc::new_layer("p", doc::RasterContent{}), kRect));
  for (float feather : {0.0f, nan, inf})
    EXPECT_FALSE(mask_to_coverage(layer_masked(feather), kRect)) << feather;
  EXPECT_FALSE(mask_to_coverage(layer_masked(2, false), kRect));
  doc::Layer off = vector_masked();
  off.vector_mask->enabled = false;
  EXPECT_FALSE(mask_to_coverage(off, kRect));
  EXPECT_TRUE(mask_to_coverage(layer_masked(2), kRect));
  EXPECT_TRUE(mask_to_coverage(vector_masked(), kRect));
}

TEST_F(MaskCacheTest, RepeatsShareTilesAndKeyChangesRecompute) {
  doc::Layer layer = vector_masked();
  const auto first = mask_to_coverage(layer, kRect);
  ASSERT_TRUE(first);
  ASSERT_NE(tile_id(*first), nullptr);
  EXPECT_EQ(tile_id(*mask_to_coverage(layer, kRect)), tile_id(*first));
  const auto wider = mask_to_coverage(layer, {0, 0, 65, 64});
  EXPECT_NE(tile_id(*wider), tile_id(*first)) << "another rectangle is another entry";
  layer.vector_mask->linked = false;
  const auto unlinked = mask_to_coverage(layer, kRect);
  EXPECT_NE(tile_id(*unlinked), tile_id(*first));
  EXPECT_EQ(raster::read_rect_f32(*unlinked, kRect), raster::read_rect_f32(*first, kRect));
}

TEST_F(MaskCacheTest, ConcurrentRequestsShareOneComputation) {
  const doc::Layer layer = vector_masked();
  std::optional<raster::Surface> a, b;
  std::thread t1([&] { a = mask_to_coverage(layer, kRect); });
  std::thread t2([&] { b = mask_to_coverage(layer, kRect); });
  t1.join();
  t2.join();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(tile_id(*a), tile_id(*b));
}

TEST_F(MaskCacheTest, PurgeAnswersHeldBytesAndForgets) {
  const doc::Layer layer = vector_masked();
  const auto first = mask_to_coverage(layer, kRect);
  EXPECT_GT(purge_mask_cache(), 0u);
  EXPECT_EQ(purge_mask_cache(), 0u);
  EXPECT_NE(tile_id(*mask_to_coverage(layer, kRect)), tile_id(*first));
}

} // namespace
} // namespace compose
