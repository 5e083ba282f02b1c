#include "compose/distance_field_request.hpp"

#include "compose/distance_field.hpp"
#include "compose/edge_field.hpp"

namespace compose::effects {

std::vector<float> distance_field(DistanceFieldKind kind, std::vector<float> coverage,
                                  std::uint64_t width, std::uint64_t height, float size) {
  Map map{std::move(coverage), width, height};
  switch (kind) {
  case DistanceFieldKind::OuterExact:
  case DistanceFieldKind::OuterExactAgain:
    return outer_distance_field(map, false);
  case DistanceFieldKind::InnerExact:
    return inner_distance_field(map, false);
  case DistanceFieldKind::RefinedOuter:
    return refined_outer_distance_field(map, build_edge_field(map), size);
  case DistanceFieldKind::RefinedInner:
    return refined_inner_distance_field(map, build_edge_field(map), size);
  case DistanceFieldKind::OuterChamfer:
    return outer_distance_field(map, true);
  case DistanceFieldKind::InvertedOuterChamfer:
    for (float &v : map.values)
      v = 1.0f - v;
    return outer_distance_field(map, true);
  case DistanceFieldKind::InnerChamfer:
    return inner_distance_field(map, true);
  case DistanceFieldKind::NormalizedOuterExact:
    return outer_distance_field(normalize_coverage(map), false);
  case DistanceFieldKind::NormalizedOuterChamfer:
    return outer_distance_field(normalize_coverage(map), true);
  }
  return std::vector<float>(map.values.size(), -0.5f);
}

} // namespace compose::effects
