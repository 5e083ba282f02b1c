#pragma once
// A grey tile in the JSON form the records hold it in: {width, height, data}, the samples as
// base64, two bytes each, low byte first.

#include "paint/gray_tile.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace settings {

nlohmann::json gray_tile_json(const paint::GrayTile &tile);
// The tile of {width, height, data}; nothing when the data is not base64 of exactly
// width × height samples.
std::optional<paint::GrayTile> gray_tile_from_json(const nlohmann::json &tile);

} // namespace settings
