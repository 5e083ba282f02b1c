#pragma once
// A smart object's filter mask over whole surfaces: blending the filtered rendering over the
// unfiltered one through the mask, and the inverse that recovers the unmasked filtered surface
// from a masked result. Only the union of the two surfaces' painted bounds is touched; surfaces
// of different pixel formats, or with nothing painted, give a copy of the second surface. The
// mask's feather plays no part. Neither operation changes its arguments.

#include "doc/mask.hpp"
#include "raster/surface.hpp"

namespace compose {

[[nodiscard]] raster::Surface apply_filter_mask(const raster::Surface &unfiltered,
                                                const raster::Surface &filtered,
                                                const doc::Mask &mask);

[[nodiscard]] raster::Surface remove_filter_mask(const raster::Surface &unfiltered,
                                                 const raster::Surface &masked,
                                                 const doc::Mask &mask);

} // namespace compose
