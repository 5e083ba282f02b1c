#pragma once
// The named readers and writers of grey tiles and stored tile references, over the tile tables
// of brush_records.hpp: a tile is written {"width", "height", "data": base64 of its samples,
// two bytes each, low byte first}, compact and in that order as text; a stored reference as
// {"stored": {"key", "width", "height", "preview"}}.

#include "settings/json_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <string>
#include <string_view>

namespace settings {

// A tile read from JSON text holding one value.
[[nodiscard]] std::expected<nlohmann::json, JsonError> deserialize_tile_data(std::string_view text);
// The same from a parsed value, with the same results and messages.
[[nodiscard]] std::expected<nlohmann::json, JsonError>
deserialize_tile_data_value(const nlohmann::json &value);

void serialize_tile_data(std::string &out, const nlohmann::json &tile);
nlohmann::json tile_data_to_json(const nlohmann::json &tile);

// {"stored":{...}} appended to `out`, for an unresolved stored tile.
void serialize_preview_ref(std::string &out, const nlohmann::json &stored_tile);

} // namespace settings
