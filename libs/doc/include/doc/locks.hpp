#pragma once
// The locks of a layer. Enclosing groups' locks apply too (doc/layer_tree.hpp combines them).

namespace doc {

struct Locks {
  bool transparency = false;
  bool pixels = false;
  bool position = false;
  bool artboard = false;
  bool all = false;
  friend bool operator==(const Locks &, const Locks &) = default;
};

} // namespace doc
