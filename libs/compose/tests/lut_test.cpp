#include "compose/lut.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace compose {
namespace {

TEST(LutLookup, ClampsAndInterpolates) {
  const Lut ramp = identity_lut();
  ASSERT_EQ(ramp.size(), kLutSize);
  for (float v : {0.0f, 0.3f, 0.77f, 1.0f})
    EXPECT_NEAR(lut_lookup(ramp, v), v, 1e-6f);
  EXPECT_EQ(lut_lookup(ramp, -2.0f), 0.0f);
  EXPECT_EQ(lut_lookup(ramp, 7.0f), 1.0f);
  EXPECT_EQ(lut_lookup(ramp, NAN), 0.0f);
  const Lut two = {0.2f, 0.6f};
  EXPECT_FLOAT_EQ(lut_lookup(two, 0.5f), 0.4f);
}

TEST(ApplyLut, NoTableLeavesTheMapAndATableClampsIt) {
  const Map map{{-1.0f, 0.5f, 3.0f}, 3, 1};
  EXPECT_EQ(apply_lut(map, std::nullopt), map);
  const Map through = apply_lut(map, identity_lut());
  EXPECT_EQ(through.values[0], 0.0f);
  EXPECT_NEAR(through.values[1], 0.5f, 1e-6f);
  EXPECT_EQ(through.values[2], 1.0f);
}

} // namespace
} // namespace compose
