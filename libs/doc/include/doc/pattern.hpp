#pragma once
// An entry of the document's pattern list, and the lookup of pattern references (by id first,
// then by name).

#include "raster/surface.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace doc {

struct Pattern {
  std::string id;   // assigned by the engine when the pattern is defined
  std::string name; // display name
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  raster::Surface surface; // the tile's pixels
};

// The first pattern with exactly that id (when the id is not empty); else the first with exactly
// that name; else the first whose normalised name equals the normalised name ignoring ASCII case
// (normalising drops trailing NULs and reduces a "$$$/key=Text" resource name to "Text"). Null
// when nothing matches or the name is empty.
const Pattern *find_pattern(std::span<const Pattern> patterns, std::string_view id,
                            std::string_view name);

} // namespace doc
