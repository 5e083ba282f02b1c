#pragma once
// Hashing a document's tiles ahead of the build, on the worker pool: every tile buffer the
// cache's memo does not know yet is hashed once, in parallel, and entered in the memo, so the
// build itself (one thread) finds every hash there.

#include "format/bundle_content.hpp"

namespace format {

void prehash_tiles(SaveCache &cache, const doc::Document &document);

} // namespace format
