#pragma once
// A graph cut over the pixel grid of a working image: every undecided pixel (seed 0) becomes a
// node with the caller's source and sink weights, forward 8-neighbours are joined by a pair
// weight of their squared colour difference divided by the step length, and a fixed pixel acts
// through the terminal links of its undecided neighbours (seed 1 fixed foreground, any other
// value fixed background). The source weight is what the cut pays when the pixel ends as
// background, the sink weight what it pays when it ends as foreground.

#include "algo/surface_copies.hpp"

#include "base/cancel.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace algo {

// The pair weight of two neighbours from their squared colour difference, before the division
// by the step length.
using PairWeight = std::function<float(float d2)>;

// 50 * exp(-beta * d2): GrabCut's and the boundary refinement's contrast term.
PairWeight add_grid_edges_contrast(float beta);

// One byte per seed label, 1 foreground and 0 background; nullopt when cancelled. A grid that
// fails the size guard (planes shorter than the image, too many pixels) gives an empty list.
[[nodiscard]] std::optional<std::vector<std::uint8_t>>
grid_graph_cut(const RgbImage &image, std::span<const float> sink_weights,
               std::span<const float> source_weights, std::span<const std::uint8_t> seeds,
               const base::CancelCheck &cancel, const PairWeight &pair_weight);

} // namespace algo
