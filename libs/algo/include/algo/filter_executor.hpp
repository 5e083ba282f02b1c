#pragma once
// The executor through which every pixel filter runs. It returns a copy of the source surface
// (tiles shared until written) whose target rectangle holds the filtered pixels and whose other
// pixels are the source's; nothing when the run was cancelled or refused.
//
// The target is cut into square tiles (the kind's tile size); each tile's source, grown by the
// kind's halo, is read into a FloatImage (repeating the clip's edge pixels beyond the clip), run
// through the dispatcher on the worker pool, blended with the source by the optional selection
// mask and written back on the calling thread in tile order. Large Gaussian and Box Blurs take
// the separable-strip route instead. Tile results never depend on how the target is tiled.
//
// Cancel check and progress sink are called from worker threads too. Progress rises to at most
// 0.98 while pieces are made, then 1.0 at the end.

#include "algo/filter_control.hpp"
#include "algo/filter_kind.hpp"
#include "raster/surface.hpp"

#include <optional>

namespace algo {

// Ordered, at most 300,000 wide and tall, coordinates within +-1,000,000.
bool rect_out_of_range(const geom::IntRect &rect) noexcept;

std::optional<raster::Surface>
run_filter_tiles(const raster::Surface &source, const FilterKind &kind, const geom::IntRect &target,
                 const geom::IntRect &bounds, const raster::Surface *selection_mask,
                 std::int32_t tile_size, const std::optional<geom::IntRect> &clip,
                 const FilterControl &control);

// Runs over target ∩ clip with the kind's tile size; nothing when cancelled or refused.
std::optional<raster::Surface>
apply_filter_tiled(const raster::Surface &source, const FilterKind &kind,
                   const geom::IntRect &target, const geom::IntRect &bounds,
                   const raster::Surface *selection_mask, const geom::IntRect &clip,
                   const FilterControl &control);

// The same without cancel check or progress; an unchanged copy when the run gives nothing.
raster::Surface apply_filter_in_rect(const raster::Surface &source, const FilterKind &kind,
                                     const geom::IntRect &target, const geom::IntRect &bounds,
                                     const raster::Surface *selection_mask,
                                     const geom::IntRect &clip);

// As apply_filter_in_rect with no clip.
raster::Surface apply_filter_unclipped(const raster::Surface &source, const FilterKind &kind,
                                       const geom::IntRect &target, const geom::IntRect &bounds,
                                       const raster::Surface *selection_mask);

} // namespace algo
