#pragma once
// What the caller of the effect map builder passes besides the layer: the document's pattern
// list, the effect region and the anchor of linked bevel textures (the style's reference point
// when it has one, else the top-left corner of the layer's frame).

#include "compose/render_context.hpp"
#include "geom/rect.hpp"

#include <utility>

namespace compose {

struct FxEnv {
  PatternList patterns;
  geom::IntRect region;
  std::pair<double, double> origin{0, 0};
};

} // namespace compose
