#pragma once
// The JSON forms of the grey tiles of sampled brush tips and textures (inline `GrayTileIn`
// {width, height, data} and `StoredTile` {key, width, height, preview}), the brush tip
// reference ("round", {"sampled": tile}, {"stored": tile}).
//
// A tile reads its data as base64 text (two bytes per sample, low byte first) or as numbers
// from 0 to 1; either way it is held, and written, as base64 text of exactly its samples.

#include "settings/json_error.hpp"
#include "settings/schema.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <string_view>

namespace settings {

// The same records as objects, for the tables of other records.
extern const Type gray_tile_record;
extern const Type stored_tile_record;
extern const Type brush_tip_record;

const Type &gray_tile_type() noexcept;
const Type &stored_tile_type() noexcept;
const Type &brush_tip_type() noexcept;

// A grey tile read straight from JSON text.
[[nodiscard]] std::expected<nlohmann::json, JsonError>
deserialize_tile_data_stream(std::string_view text);

// The "data" of a tile: base64 text as it stands, or a list of numbers (each held as a 32-bit
// float); anything else matches neither form. The base64 text is checked by the tile record.
[[nodiscard]] std::expected<nlohmann::json, JsonError> deserialize_data_in(const nlohmann::json &v);
[[nodiscard]] std::expected<nlohmann::json, JsonError>
deserialize_data_in_stream(std::string_view text);
// A stored tile {key, width, height, preview}, every member required.
[[nodiscard]] std::expected<nlohmann::json, JsonError>
deserialize_stored_tile(const nlohmann::json &value);
[[nodiscard]] std::expected<nlohmann::json, JsonError>
deserialize_stored_tile_stream(std::string_view text);
// {"stored": tile}: how the brush and preset writers refer to an unresolved stored tile.
nlohmann::json serialize_stored_tile_value(const nlohmann::json &tile);

} // namespace settings
