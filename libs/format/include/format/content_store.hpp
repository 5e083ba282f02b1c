#pragma once
// The tiles and payloads one bundle build has met, each once under its content hash, and the
// conversions that register them: surfaces become `SurfaceM` records tile by tile, payloads
// become blob hashes. The first buffer registered under a hash is the one stored.

#include "doc/layer.hpp"
#include "doc/layer_comp.hpp"
#include "format/bundle_content.hpp"
#include "format/layer_comp_m.hpp"
#include "format/layer_m.hpp"
#include "format/surface_m.hpp"

#include <map>
#include <string>

namespace format {

struct ContentStore {
  explicit ContentStore(SaveCache &cache_) : cache(cache_) {}
  std::map<std::string, raster::TilePtr> tiles;  // by hash
  std::map<std::string, doc::SharedBytes> blobs; // by hash
  SaveCache &cache;
};

std::string register_tile(ContentStore &store, const raster::TilePtr &tile);
std::string register_blob(ContentStore &store, const doc::SharedBytes &bytes);
// An absent or empty payload registers nothing.
std::optional<std::string> register_optional_blob(ContentStore &store,
                                                  const doc::SharedBytes &bytes);

SurfaceM surface_to_manifest(const raster::Surface &surface, ContentStore &store);
LayerM layer_to_manifest(const doc::Layer &layer, ContentStore &store);
// The manifest holds adjustments and character runs in the document's own types: these copy
// them member for member, lists in their order.
doc::Adjustment adjustment_to_manifest(const doc::Adjustment &adjustment);
std::vector<doc::TextRun> text_runs_to_manifest(const std::vector<doc::TextRun> &runs);
EffectsM effects_to_record(const doc::Effects &effects, ContentStore &store);
LayerCompM comp_to_record(const doc::LayerComp &comp, ContentStore &store);

} // namespace format
