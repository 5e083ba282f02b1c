#pragma once
// A layer's vector mask: a path whose coverage masks the layer.

#include "doc/path.hpp"

namespace doc {

struct VectorMask {
  Path path;
  bool enabled = true; // a disabled mask is ignored
  bool linked = true;  // the mask moves with the layer
  float density = 1;   // coverage v is used as 1 - (1 - v) * density
  float feather = 0;   // pixels, applied by the compositor
  friend bool operator==(const VectorMask &, const VectorMask &) = default;
};

} // namespace doc
