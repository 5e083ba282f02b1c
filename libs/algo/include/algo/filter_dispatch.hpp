#pragma once
// One arm per filter kind: the kind's filtered samples of a tile (width x height x C floats laid
// out like FloatImage data), computed from a source that covers the tile and its halo (or the
// whole area for Whole kinds). Kinds whose implementation is not part of this build return no
// samples, which the executor treats as a failed piece.

#include "algo/filter_context.hpp"
#include "algo/filter_kind.hpp"
#include "algo/float_image.hpp"

#include <vector>

namespace algo {

std::vector<float> dispatch_filter(const FilterKind &kind, const FloatImage &source,
                                   const geom::IntRect &tile, const FilterContext &context);

} // namespace algo
