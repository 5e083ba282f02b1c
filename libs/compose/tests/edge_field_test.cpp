#include "compose/distance_field.hpp"
#include "compose/distance_field_request.hpp"
#include "compose/edge_field.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace compose {
namespace {

constexpr std::uint64_t kN = 12;

// Uncovered left of column `rim`, coverage c on it, full to the right.
Map vertical_edge(float c, std::uint64_t rim = 5) {
  Map map{std::vector<float>(kN * kN, 0.0f), kN, kN};
  for (std::uint64_t y = 0; y < kN; ++y)
    for (std::uint64_t x = rim; x < kN; ++x)
      map.values[y * kN + x] = x == rim ? c : 1.0f;
  return map;
}

TEST(EdgeField, VerticalEdgeSamplesFaceIntoTheShape) {
  const float c = 0.3f;
  const EdgeField field = build_edge_field(vertical_edge(c));
  ASSERT_EQ(field.samples.size(), kN);
  for (const EdgeSample &s : field.samples) {
    EXPECT_EQ(s.pixel % kN, 5u);
    EXPECT_NEAR(s.normal_x, 1.0f, 1e-6f);
    EXPECT_NEAR(s.normal_y, 0.0f, 1e-6f);
    EXPECT_NEAR(s.offset, c - 0.5f, 1e-6f);
  }
}

TEST(EdgeField, RefinedFieldsMeasureToTheDrawnEdge) {
  const float c = 0.3f, size = 6.0f;
  const Map map = vertical_edge(c);
  const BevelDistanceFields fields = bevel_distance_fields(map, size);
  const std::uint64_t row = 6 * kN;
  EXPECT_NEAR(fields.inner[row + 5], c - 0.5f, 1e-5f);
  for (std::uint64_t k = 1; k + 5 < kN && k + 1 <= size + 2; ++k)
    EXPECT_NEAR(fields.inner[row + 5 + k], float(k) + c - 0.5f, 1e-5f) << k;
  EXPECT_NEAR(fields.outer[row + 5], 0.5f - c, 1e-5f);
  const auto exact_outer = outer_distance_field(map, false);
  for (std::uint64_t k = 1; k <= 5; ++k) {
    EXPECT_NEAR(fields.outer[row + 5 - k], float(k) + 0.5f - c, 1e-5f) << k;
    EXPECT_NEAR(fields.outer[row + 5 - k], exact_outer[row + 5 - k], 1e-5f) << k;
  }
}

TEST(EdgeField, HardEdgesHaveNoSamplesAndRefinedEqualsExact) {
  Map map{std::vector<float>(kN * kN, 0.0f), kN, kN};
  for (std::uint64_t y = 3; y < 9; ++y)
    for (std::uint64_t x = 2; x < 10; ++x)
      map.values[y * kN + x] = 1.0f;
  EXPECT_TRUE(build_edge_field(map).samples.empty());
  const BevelDistanceFields fields = bevel_distance_fields(map, 4.0f);
  EXPECT_EQ(fields.inner, inner_distance_field(map, false));
  EXPECT_EQ(fields.outer, outer_distance_field(map, false));
}

TEST(EdgeField, RejectedMapsHaveNoSamples) {
  for (const Map &map : {Map{{}, 0, 4}, Map{{}, 4, 0}, Map{std::vector<float>(5, 0.5f), 2, 3}}) {
    const EdgeField field = build_edge_field(map);
    EXPECT_TRUE(field.samples.empty());
    EXPECT_TRUE(field.edge_index.empty());
    EXPECT_EQ(field.width, map.width);
    EXPECT_EQ(field.sample_at(0, 0), nullptr);
  }
}

TEST(EdgeField, FlatGradientGivesNoNormalAndNoEdgeDistance) {
  // A lone half-covered pixel between a full pixel and emptiness, mirrored so that the Sobel
  // gradient cancels: full pixels left and right of it, empty above and below.
  Map map{std::vector<float>(9, 0.0f), 3, 3};
  map.values[3] = 1.0f;
  map.values[4] = 0.4f;
  map.values[5] = 1.0f;
  const EdgeField field = build_edge_field(map);
  const EdgeSample *s = field.sample_at(1, 1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->normal_x, 0.0f);
  EXPECT_EQ(s->normal_y, 0.0f);
  EXPECT_NEAR(s->offset, 0.4f - 0.5f, 1e-6f);
  EXPECT_FALSE(edge_distance(field, 1, 0, 1, 1, EdgeSide::Outer).has_value());
}

TEST(EdgeField, QueryOnTheEdgeLineGetsNoDistance) {
  // Coverage 0.5 puts the edge line through the rim pixel's centre.
  const EdgeField field = build_edge_field(vertical_edge(0.5f));
  EXPECT_FALSE(edge_distance(field, 5, 6, 5, 6, EdgeSide::Inner).has_value());
  EXPECT_FALSE(edge_distance(field, 5, 6, 5, 6, EdgeSide::Outer).has_value());
  EXPECT_TRUE(edge_distance(field, 7, 6, 5, 6, EdgeSide::Inner).has_value());
}

TEST(EdgeField, RefitKeepsAStraightEdgeAndTurnsNothingOnAlternation) {
  // A diagonal anti-aliased edge: refitting keeps the samples' normals along the diagonal.
  Map map{std::vector<float>(kN * kN, 0.0f), kN, kN};
  for (std::uint64_t y = 0; y < kN; ++y)
    for (std::uint64_t x = 0; x < kN; ++x)
      map.values[y * kN + x] = x > y ? 1.0f : (x == y ? 0.5f : 0.0f);
  const EdgeField field = build_edge_field(map);
  ASSERT_FALSE(field.samples.empty());
  for (const EdgeSample &s : field.samples) {
    if (s.normal_x == 0.0f && s.normal_y == 0.0f)
      continue;
    EXPECT_NEAR(s.normal_x, 0.70710677f, 1e-4f);
    EXPECT_NEAR(s.normal_y, -0.70710677f, 1e-4f);
  }
}

TEST(DistanceFieldRequest, KindsMapToTheirFields) {
  const Map map = vertical_edge(0.3f);
  using K = DistanceFieldKind;
  const auto request = [&](K kind) {
    return effects::distance_field(kind, map.values, map.width, map.height, 4.0f);
  };
  EXPECT_EQ(request(K::OuterExact), request(K::OuterExactAgain));
  EXPECT_EQ(request(K::OuterExact), outer_distance_field(map, false));
  EXPECT_EQ(request(K::InnerChamfer), inner_distance_field(map, true));
  EXPECT_EQ(request(K::RefinedInner), bevel_distance_fields(map, 4.0f).inner);
  EXPECT_EQ(request(K::NormalizedOuterChamfer),
            outer_distance_field(normalize_coverage(map), true));
  const auto inverted =
      effects::distance_field(K::InvertedOuterChamfer, std::vector<float>(16, 0.0f), 4, 4, 0.0f);
  for (float v : inverted)
    EXPECT_EQ(v, -0.5f);
}

// An anti-aliased disc in the 32 x 32 tile at (tile_x, tile_y) of a w x h map.
Map map_with_disc(std::uint64_t w, std::uint64_t h, std::uint64_t tile_x, std::uint64_t tile_y) {
  Map map{std::vector<float>(w * h, 0.0f), w, h};
  for (std::uint64_t y = 0; y < 32; ++y)
    for (std::uint64_t x = 0; x < 32; ++x) {
      const double edge = 7.3 - std::hypot(double(x) - 15.6, double(y) - 16.2);
      map.values[(tile_y + y) * w + tile_x + x] =
          static_cast<float>(std::clamp(edge + 0.5, 0.0, 1.0));
    }
  return map;
}

TEST(DistanceFieldRequest, EveryKindIsTheSameFarAlongAWideOrTallMap) {
  for (const auto &[w, h] : {std::pair<std::uint64_t, std::uint64_t>{9000, 32}, {32, 9000}}) {
    const std::uint64_t far_x = w - 32, far_y = h - 32;
    const Map near = map_with_disc(w, h, 0, 0), far = map_with_disc(w, h, far_x, far_y);
    for (std::uint8_t k = 0; k <= 9; ++k) {
      const auto kind = static_cast<DistanceFieldKind>(k);
      const auto a = effects::distance_field(kind, near.values, w, h, 6.0f);
      const auto b = effects::distance_field(kind, far.values, w, h, 6.0f);
      for (std::uint64_t y = 0; y < 32; ++y)
        for (std::uint64_t x = 0; x < 32; ++x)
          ASSERT_NEAR(a[y * w + x], b[(far_y + y) * w + far_x + x], 1e-4f)
              << w << "x" << h << " kind " << int(k) << " at " << x << "," << y;
    }
  }
}

} // namespace
} // namespace compose
