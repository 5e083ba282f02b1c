#pragma once
// Reading a manifest's tiles ahead of the conversion, on the worker pool: every distinct tile
// (by sample format and hash) is decoded and verified in parallel and entered in the open's tile
// cache, so the conversion, which keeps its order of checks and errors, finds them there. It
// runs only when the whole set fits the expansion budget, and a tile that fails to read is
// simply left for the conversion to read again and report in its place.

#include "format/manifest_m.hpp"
#include "format/open_context.hpp"

namespace format {

void prefetch_tiles(const DocM &document, OpenContext &context);

} // namespace format
