#pragma once
// One dab as pixels: the rectangle a dab can touch and its coverage mask there.
//
// A sampled tip is read bilinearly from the mip level whose texels are about a pixel wide, its
// longer side spanning the dab's diameter. The round tip has a hardness falloff (an 11-row profile
// of inner radius and falloff width as fractions of the dab's minor radius); small soft dabs (minor
// radius under 3 px) are sampled 4 x 4 per pixel so they stay smooth; aliased dabs are snapped to
// the pixel grid and cover a pixel fully or not at all, and an aliased square dab covers the pixels
// whose centres lie strictly within its radius on both axes. Noise, when on, flips coverage by a
// grain fixed to the canvas. The mask value is the shape times the dab's flow.
//
// Rectangles are half-open; masks are row-major with x fastest, one float a pixel. The caller
// owns and reuses the mask vector: it is resized per dab, never shrunk.

#include "paint/brush.hpp"
#include "paint/dab_params.hpp"
#include "paint/stroke_point.hpp"

#include "geom/rect.hpp"

#include <vector>

namespace paint {

// The pixel rectangle a dab of this stroke can touch.
geom::IntRect dab_bounds(const DabParams &params, const Dab &dab) noexcept;

// With `wet`, also each pixel's wet-edge value (1 at the centre, 0 at the rim); without it a
// brush with wet edges darkens each dab's rim itself.
void stamp_dab(const DabParams &params, const Dab &dab, const geom::IntRect &rect,
               std::vector<float> &mask, std::vector<float> *wet = nullptr);

} // namespace paint
