#pragma once
// The bounds a layer-based slice follows: the layer's painted content (a group: its artboard, or
// the union of its visible children), widened by the reach of its effects when any is on.

#include "geom/rect.hpp"

namespace doc {
struct Layer;
}

namespace engine {

// All zeros when the layer shows nothing. Never fails; widening saturates at the int32 limits.
geom::IntRect layer_slice_bounds(const doc::Layer &layer);

} // namespace engine
