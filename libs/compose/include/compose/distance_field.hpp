#pragma once
// Distance fields of a layer's coverage: for every pixel, how far it lies from the edge of the
// shape. Two transforms (exact Euclidean and 5x5 chamfer), a coverage normalisation and the inner
// and outer fields built on them.
//
// Every pass is a pure function of its inputs: it reads the map, allocates its result and keeps
// nothing. A field measures one side of the edge: a pixel on the measured side holds its distance
// from the nearest pixel of the other side (centre to centre) minus 0.5, corrected for partial
// coverage; every pixel of the other side holds exactly -0.5. Malformed sizes never fail: they
// give the fallback results stated below.

#include "compose/map.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace compose {

// The distance of a pixel no feature has reached.
inline constexpr float kFar = 1e20f;

struct DistanceMap {
  std::vector<float> distances;       // to the centre of the nearest feature pixel
  std::vector<std::uint32_t> nearest; // index y * width + x of that pixel
};

// Exact Euclidean distance of every pixel to the nearest nonzero byte of `mask`. A mask whose
// length is not width * height, or of 2^32 pixels or more, gives kFar and index 0 everywhere.
[[nodiscard]] DistanceMap exact_distance_map(std::span<const std::uint8_t> mask,
                                             std::uint64_t width, std::uint64_t height);

// Lower envelope of the parabolas (q - p)^2 + f[p] over n = f.size() samples. `d`, `nearest`
// and `v` hold n entries, `z` n + 1 (the envelope's breakpoints, in doubles so that they stay
// exact along rows thousands of pixels long); ties go to the lower index.
void distance_transform_1d(std::span<const float> f, std::span<float> d,
                           std::span<std::uint32_t> nearest, std::span<std::int64_t> v,
                           std::span<double> z);

// Lowers every seed to the shortest 5x5 chamfer path to any seed; in place.
void chamfer_distance_map(std::vector<float> &seeds, std::uint64_t width, std::uint64_t height);

// Each covered value divided by the largest value of its 3x3 block, capped at 1.
[[nodiscard]] Map normalize_coverage(const Map &map);
[[nodiscard]] float normalized_coverage_at(const Map &map, std::uint64_t x, std::uint64_t y);

// Distance field of the covered side (inner) and of the uncovered side (outer).
[[nodiscard]] std::vector<float> inner_distance_field(const Map &map, bool chamfer);
[[nodiscard]] std::vector<float> outer_distance_field(const Map &map, bool chamfer);

// True for the whole process when LUMIVANDRE_FX_NOCACHE was set at first use.
[[nodiscard]] bool fx_nocache_flag();

} // namespace compose
