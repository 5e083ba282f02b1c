#pragma once
// Moving layers by whole pixels, shared by "layer.translate", the align and distribute
// commands: the planned moves (a layer id with its offset), their widening by linked layers and
// reduction to the top-most layers, and applying them to a working copy of the document.
//
// A move carries everything the layer places on the canvas: its pixels, a linked layer mask, a
// group's artboard rectangle and children, type and smart-object placements with their renders,
// a linked vector mask's path and a shape's geometry. An unlinked mask stays where it is.
// Nothing here commits; callers drop the working copy on any error.

#include "engine/engine_error.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace doc {
struct Document;
struct Layer;
struct ShapeContent;
struct SmartContent;
} // namespace doc

namespace raster {
struct Surface;
}

namespace engine {

struct LayerMove {
  std::uint64_t layer = 0;
  std::int32_t dx = 0;
  std::int32_t dy = 0;
};

// The ids as given, then every other layer in document order that shares a link group with one
// of them.
std::vector<std::uint64_t> with_linked_layers(const doc::Document &document,
                                              const std::vector<std::uint64_t> &ids);

// The first move of each id, without layers inside the group of another kept move; the order
// of the kept moves is unchanged.
std::vector<LayerMove> keep_topmost_moves(const doc::Document &document,
                                          const std::vector<LayerMove> &moves);

// The surface moved by (dx, dy) over its painted bounds.
raster::Surface moved_surface(const raster::Surface &surface, std::int32_t dx, std::int32_t dy);

// A shape's path and live-shape parameters moved, its cached coverage left as it is.
void move_shape_geometry(doc::ShapeContent &shape, double dx, double dy);

// A smart object's placement, cached rendering and smart-filter mask moved by (dx, dy).
void offset_layer_surfaces(doc::SmartContent &content, std::int32_t dx, std::int32_t dy);

// The pixel-bound parts of the layer: a linked mask, pixels, an artboard and a group's
// children, type and smart-object placements and renders.
void translate_layer_pixels(const doc::Document &context, doc::Layer &layer, std::int32_t dx,
                            std::int32_t dy);

// The vector parts: a linked vector mask's path, a shape's path and live shape (rendered again
// when it keeps a render), a group's children.
void translate_layer_content(const doc::Document &context, doc::Layer &layer, double dx, double dy);

// Each move with a non-zero offset in order; stops at a missing layer (NoSuchLayer) or a
// position-locked one ("layer "{}" is position-locked"). `reference` is the state the command
// started from and supplies the document context.
[[nodiscard]] EngineResult<void> apply_layer_offsets(doc::Document &working,
                                                     const doc::Document &reference,
                                                     std::span<const LayerMove> moves);

[[nodiscard]] EngineError position_locked_error(const doc::Layer &layer);

} // namespace engine
