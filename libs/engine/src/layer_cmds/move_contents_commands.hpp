#pragma once
// "layer.translate": layers moved by whole pixels (or points at the document's resolution) in
// one history step "Move", linked layers along; with the mask target an unlinked mask moves
// alone. Parameter errors are InvalidParams for "layer.translate".

#include "engine/engine_error.hpp"

#include "geom/rect.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string_view>
#include <vector>

namespace doc {
struct Document;
struct Layer;
} // namespace doc

namespace engine {
struct Engine;
struct ChangedRegion;

// A signed pixel count from a distance in points under `key`; 0 when the key is absent.
[[nodiscard]] EngineResult<std::int32_t>
param_points_to_pixels(const nlohmann::json &params, double resolution, std::string_view key);

// The canvas's picture of a move being dragged: a moved copy of the document (mask only for a
// layer whose mask is unlinked when `mask_target`), never committed and never growing the
// canvas; "layer "{}" is position-locked" or NoSuchLayer for the first layer that cannot move.
[[nodiscard]] EngineResult<doc::Document> preview_layer_move(const doc::Document &document,
                                                             const std::vector<std::uint64_t> &ids,
                                                             std::int32_t dx, std::int32_t dy,
                                                             bool mask_target);

// Everything the layer places on the canvas moved by (dx, dy) for the move preview: a linked
// mask and vector mask, pixels, an artboard and children, type and smart-object placements with
// their renders, a shape's geometry (its coverage moved, or drawn again over the canvas when
// it or the moved shape with its stroke reaches the canvas edge); no type layout, no canvas
// growth.
void preview_offset_layer(const doc::Document &document, doc::Layer &layer, std::int32_t dx,
                          std::int32_t dy);

// Narrows the active entry's changed region to move_changed_region of `before` and the current
// state; a canvas whose size changed keeps the region the commit set.
void set_move_changed_region(Engine &engine, const doc::Document &before,
                             const std::vector<std::uint64_t> &ids);

// The union of the render bounds of the layers before and after; the whole canvas when one of
// them is missing, an adjustment layer or cannot be bounded.
ChangedRegion move_changed_region(const doc::Document &before, const doc::Document &after,
                                  const std::vector<std::uint64_t> &ids);

} // namespace engine

namespace engine::layer_cmds {

EngineResult<nlohmann::json> translate_layers_command(Engine &engine, const nlohmann::json &params);

} // namespace engine::layer_cmds
