#pragma once
// The surface a pixel command edits, from its "target" parameter, in the document state the
// command is about to change: an alpha channel, the quick mask, or the layer's pixels or mask
// (refused when the layer is locked against that edit).
//
// Errors: Message texts ("no alpha channel {} (document has {})", "not in Quick Mask mode",
// "no active layer", "not a pixel layer", "layer has no mask", the locked-layer text) and
// NoSuchLayer for a layer id that is not in the state.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>

namespace doc {
struct Document;
}
namespace raster {
struct Surface;
}

namespace engine {

struct TargetSurface {
  raster::Surface *surface = nullptr;
  bool preserve_transparency = false; // the layer's pixels with the transparency lock set
};

// The layer's pixel surface, or with "target" "mask" its mask surface, unless a lock refuses.
[[nodiscard]] EngineResult<raster::Surface *>
check_layer_target_editable(doc::Document &document, std::uint64_t layer,
                            const nlohmann::json &params);

[[nodiscard]] EngineResult<TargetSurface> resolve_edit_target(doc::Document &document,
                                                              std::optional<std::uint64_t> layer,
                                                              const nlohmann::json &params);

} // namespace engine
