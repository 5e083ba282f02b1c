#pragma once
// Walks every pixel surface a document state holds, for tile accounting and comparisons.

#include "doc/document.hpp"
#include "raster/surface.hpp"

#include <functional>
#include <span>

namespace engine {

using SurfaceVisitor = std::function<void(const raster::Surface &)>;

void for_each_layer_surface(const doc::Layer &layer, const SurfaceVisitor &visit);
void for_each_state_surface(const doc::Document &state, const SurfaceVisitor &visit);

// The surface that holds a layer's pixels: a pixel layer's own, or the cached rendering of a
// type, shape or smart-object layer; null otherwise.
const raster::Surface *layer_pixel_surface(const doc::Layer &layer);
raster::Surface *layer_pixel_surface(doc::Layer &layer);

} // namespace engine
