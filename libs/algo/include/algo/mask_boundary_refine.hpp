#pragma once
// Turns a coarse 0/1 mask of a reduced working image (factor f) into full-resolution coverage
// over the region: the coarse mask is enlarged, the full-resolution pixels of the cells along
// its boundary are decided again by a graph cut on their own colours (192-pixel tiles with a
// 12-pixel context margin, in parallel, only where the boundary passes), the edges are
// softened by a 3 x 3 rule and the result is trimmed to its content. The source's full read
// and the cancel check are called from several pool workers at once.

#include "algo/grabcut.hpp"
#include "algo/segment_masks.hpp"
#include "algo/segment_source.hpp"

#include "base/cancel.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

namespace algo {

struct NothingFound {};
using RefineOutcome = std::variant<RegionMask, NothingFound, Cancelled>;

struct CoarseMask {
  std::span<const std::uint8_t> cells; // 0/1, at least width x height
  std::size_t width = 0, height = 0;
};

[[nodiscard]] RefineOutcome refine_mask_boundary(const SegmentSource &source,
                                                 const geom::IntRect &region, std::int64_t factor,
                                                 const CoarseMask &coarse,
                                                 const std::optional<ColourModels> &models,
                                                 const base::CancelCheck &cancel);

// The 3 x 3 edge softening of a 0..255 mask, in place; positions outside count as the centre.
void smooth_mask_edges(std::span<std::uint8_t> mask, std::size_t width, std::size_t height);

} // namespace algo
