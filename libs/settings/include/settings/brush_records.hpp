#pragma once
// The JSON forms of the grey tiles of sampled brush tips and textures (inline `GrayTileIn`
// {width, height, data} and `StoredTile` {key, width, height, preview}), the brush tip
// reference ("round", {"sampled": tile}, {"stored": tile}).
//
// A tile reads its data as base64 text (two bytes per sample, low byte first) or as numbers
// from 0 to 1; either way it is held, and written, as base64 text of exactly its samples.

#include "settings/schema.hpp"

namespace settings {

// The same records as objects, for the tables of other records.
extern const Type gray_tile_record;
extern const Type stored_tile_record;
extern const Type brush_tip_record;

const Type &gray_tile_type() noexcept;
const Type &stored_tile_type() noexcept;
const Type &brush_tip_type() noexcept;

} // namespace settings
