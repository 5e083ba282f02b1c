#pragma once
// The content of a shape layer: a path with an optional fill and stroke, the live shape it was
// drawn as, preserved PSD data and a cached raster.

#include "doc/fill.hpp"
#include "doc/live_shape.hpp"
#include "doc/path.hpp"
#include "doc/shape_stroke.hpp"
#include "doc/shared_bytes.hpp"
#include "raster/surface.hpp"

#include <optional>

namespace doc {

struct ShapeContent {
  Path path;
  std::optional<Fill> fill; // none for a shape without fill
  std::optional<ShapeStroke> stroke;
  std::optional<LiveShape> live;
  SharedBytes psd_raw;
  std::optional<raster::Surface> cache;
};

} // namespace doc
