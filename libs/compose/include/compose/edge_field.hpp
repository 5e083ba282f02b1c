#pragma once
// The anti-aliased edge of a coverage map as short line segments, and the distance fields that
// measure to those segments instead of to pixel centres, so that a bevel's ramp starts exactly on
// the drawn edge. Nothing here reports an error: a map of zero size, of the wrong value count or
// of 2^32 - 1 pixels or more yields an edge field without samples, and the refined fields then
// fall back to the plain exact values.

#include "compose/map.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace compose {

// One rim pixel of the shape.
struct EdgeSample {
  std::uint32_t pixel = 0; // y * width + x
  float coverage = 0;      // normalised coverage of the pixel
  float normal_x = 0;      // unit normal into the shape, or (0, 0)
  float normal_y = 0;
  float offset = 0; // signed distance from the centre to the edge line, positive inside
};

struct EdgeField {
  std::vector<std::uint32_t> edge_index; // 0, or 1 + the position of the pixel's sample
  std::vector<EdgeSample> samples;       // in pixel order
  std::uint64_t width = 0;
  std::uint64_t height = 0;

  // The sample at (x, y), or nullptr when the pixel has none or lies outside.
  [[nodiscard]] const EdgeSample *sample_at(std::int64_t x, std::int64_t y) const noexcept;
};

struct BevelDistanceFields {
  std::vector<float> inner;
  std::vector<float> outer;
};

enum class EdgeSide { Inner, Outer };

[[nodiscard]] EdgeField build_edge_field(const Map &map);

// Distance from the centre of pixel (qx, qy) to the edge segments near seed pixel (sx, sy) on the
// given side; nothing when the seed has no usable sample or the query lies on the other side.
[[nodiscard]] std::optional<float> edge_distance(const EdgeField &field, std::int64_t qx,
                                                 std::int64_t qy, std::int64_t sx, std::int64_t sy,
                                                 EdgeSide side);

[[nodiscard]] std::vector<float> refined_inner_distance_field(const Map &map,
                                                              const EdgeField &field, float size);
[[nodiscard]] std::vector<float> refined_outer_distance_field(const Map &map,
                                                              const EdgeField &field, float size);

[[nodiscard]] BevelDistanceFields bevel_distance_fields(const Map &map, float size);

// The offset of an anti-aliased straight edge crossing a pixel of coverage c with unit normal n.
[[nodiscard]] float edge_offset(float coverage, float normal_x, float normal_y);

} // namespace compose
