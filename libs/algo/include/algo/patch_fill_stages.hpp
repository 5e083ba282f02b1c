#pragma once
// The stages of the non-local fill that rebuild hole pixels from the nearest-neighbour field:
// the weighted vote of all overlapping patches, and at the finest level the pixel-exact copy of
// each hole pixel's best source, the removal of the colour offset along the hole's border and
// the smoothing of seams between pixels copied from different places. Rows are searched on the
// worker pool for levels of 16384 pixels and more; writes happen on the calling thread.

#include "algo/patch_fill_level.hpp"

namespace algo {

// Rebuilds every hole pixel that receives a vote; the mean absolute change per colour value of
// the rewritten pixels (0 when none). Uniform weights when initial.
float patch_vote(PatchFillLevel &level, const NearestNeighbourField &field,
                 std::span<const float> distances, bool initial);

struct FillAssignment {
  std::uint64_t pixel = 0, source = 0;
  float distance = 0;
};

// Copies each hole pixel's best proposed source pixel, in row-major order of the pixels.
std::vector<FillAssignment> copy_best_sources(PatchFillLevel &level,
                                              const NearestNeighbourField &field,
                                              std::span<const float> distances);

// Removes the copied regions' offset to the known surroundings by a bounded membrane.
void blend_fill_boundary(PatchFillLevel &level, std::span<const FillAssignment> assignments,
                         float feature_scale);

// Matches the steps across incoherent neighbours to their source steps by red-black SOR;
// leaves the image untouched when cancelled.
void correct_seam_gradients(PatchFillLevel &level, std::span<const FillAssignment> assignments,
                            float feature_scale);

} // namespace algo
