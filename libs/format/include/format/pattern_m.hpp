#pragma once
// The manifest mirror of one entry of the document's pattern list: the pattern's pixels as a
// `SurfaceM` (tiles stored beside the manifest), the rest as the model holds it.

#include "format/surface_m.hpp"

#include <cstdint>
#include <string>

namespace format {

struct PatternM {
  std::string id;
  std::string name;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  SurfaceM surface;
  friend bool operator==(const PatternM &, const PatternM &) = default;
};

} // namespace format
