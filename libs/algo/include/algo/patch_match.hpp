#pragma once
// Patch comparison and the PatchMatch search of the non-local fill, and the onion-peel start of
// its coarsest level. They read a PatchFillLevel; only the onion peel writes its image. Random
// choices come from SplitMix64 streams seeded from the pass, chunk or pixel, so results do not
// depend on the number of workers.

#include "algo/patch_fill_level.hpp"

#include <limits>
#include <optional>

namespace algo {

inline constexpr float kNoDistance = std::numeric_limits<float>::infinity();

// Mean squared difference over the target patch's pixels inside the level (and, with a mask,
// flagged in it) against the source patch; +inf when nothing counts. Without a mask the
// comparison gives up (+inf) once it cannot beat best.
float patch_distance(const PatchFillLevel &level, std::int32_t tx, std::int32_t ty, std::int32_t sx,
                     std::int32_t sy, float best, std::span<const std::uint8_t> mask = {});

void recompute_patch_distances(const PatchFillLevel &level, const NearestNeighbourField &field,
                               std::vector<float> &distances);

struct PatchMatchPass {
  std::int32_t radius = 0; // random search radius R
  bool odd = false;        // scan bottom-up, right to left
  std::uint64_t seed_base = 0, counter = 0;
};

// One chunk of 16 rows; untouched when the cancel check stops it.
void patchmatch_chunk(const PatchFillLevel &level, const PatchMatchPass &pass, std::size_t chunk,
                      NearestNeighbourField &field, std::vector<float> &distances);

void patchmatch_pass(const PatchFillLevel &level, const PatchMatchPass &pass,
                     NearestNeighbourField &field, std::vector<float> &distances);

// The next pixel of the remaining hole list, from position `at` on, with a known 4-neighbour.
std::optional<std::size_t> next_front_pixel(const PatchFillLevel &level,
                                            std::span<const std::size_t> remaining,
                                            std::span<const std::uint8_t> known, std::size_t &at);

struct FrontMatch {
  std::uint64_t pixel = 0;
  std::int32_t sx = 0, sy = 0;
  float distance = kNoDistance;
};

std::vector<FrontMatch>
match_front_patches(const PatchFillLevel &level, std::span<const std::size_t> pixels,
                    const NearestNeighbourField &field, std::span<const std::uint8_t> has_match,
                    std::span<const std::uint8_t> known, std::uint64_t x, std::uint64_t step);

// Fills the hole ring by ring from its border and sets the field; false when cancelled.
[[nodiscard]] bool onion_peel(PatchFillLevel &level, NearestNeighbourField &field,
                              std::uint64_t seed, std::uint64_t &random_state);

} // namespace algo
