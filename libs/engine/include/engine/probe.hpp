#pragma once
// "document.pixel": one pixel of the active document's composite, as four numbers in the
// compositor's sample order (red, green, blue, alpha for an RGB document).
//
// The compositing itself is passed in: the probe asks it for the interleaved float samples of a
// rectangle of the document, rendered in tiles of the given size.

#include "engine/command_spec.hpp"

#include "geom/rect.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace doc {
struct Document;
}

namespace engine {

using CompositeRegion =
    std::function<std::vector<float>(const doc::Document &, const geom::IntRect &, int tile)>;

// A coordinate parameter: 0 when absent or not a number; floats rounded half away from zero (0
// when not finite); InvalidParams "{key} must fit in 32 bits" outside the int32 range.
[[nodiscard]] EngineResult<std::int32_t>
param_pixel_coordinate(std::string_view id, const nlohmann::json &params, std::string_view key);

[[nodiscard]] EngineResult<nlohmann::json>
probe_pixel(const Engine &engine, const nlohmann::json &params, const CompositeRegion &composite);

// The document compositor's samples of a rectangle.
std::vector<float> composite_document_region(const doc::Document &document,
                                             const geom::IntRect &rect, int tile);

// "document.pixel" through the document compositor.
[[nodiscard]] EngineResult<nlohmann::json> run_document_pixel(Engine &engine,
                                                              const nlohmann::json &params);

} // namespace engine
