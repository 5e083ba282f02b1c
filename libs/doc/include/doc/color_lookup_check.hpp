#pragma once
// The Color Lookup adjustment layers of a document whose 3D table cannot be used: such a layer
// renders without its lookup, and an open tells the user so. A usable table has a grid of at
// least 2 points per axis and holds at least n^3 x 3 values.

#include "doc/document.hpp"

#include <string>
#include <vector>

namespace doc {

// One text per unusable Color Lookup layer, layers depth first (a group's children right after
// the group): "layer \"{}\": its Color Lookup has no usable table for a {}³ lookup; the layer
// renders without the lookup" (no table, a grid below 2, or one too large to count), else
// "layer \"{}\": its Color Lookup table has {} values, but a {}³ lookup needs {}; the layer
// renders without the lookup".
[[nodiscard]] std::vector<std::string> check_color_lookup_layers(const Document &document);

} // namespace doc
