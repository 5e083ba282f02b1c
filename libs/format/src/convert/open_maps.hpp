#pragma once
// The maps of one open (OpenContext::Maps), each with its own random hash key.

#include "format/keyed_hash.hpp"
#include "format/open_context.hpp"

#include <map>

namespace format {

struct OpenContext::Maps {
  IdMap<std::uint64_t> layer_ids;         // manifest layer id -> runtime id
  IdMap<std::uint64_t> contents_ids;      // manifest contents id -> runtime contents id
  TextMap<std::uint64_t> linked_contents; // linked file path -> runtime contents id
  std::map<color::SampleFormat, TextMap<raster::TilePtr>> tile_cache; // by sample format, hash
};

} // namespace format
