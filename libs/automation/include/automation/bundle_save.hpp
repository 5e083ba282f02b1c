#pragma once
// The native save of the headless session: a `.velmar` bundle with a thumbnail (at most 256
// pixels on the longer side) and a composite preview (at most 1024), written as a stored ZIP
// file by atomic replacement, or as a folder when the path names an existing folder (not a
// link) or ends in '/' or '\'. A writer state kept from one save of a document to the next makes
// a repeated save write only what changed; a fresh one is as the writer starts a one-off save.

#include "doc/document.hpp"
#include "format/bundle_content.hpp"
#include "format/bundle_error.hpp"
#include "io/native_save.hpp"

#include <expected>
#include <string>

namespace automation {

[[nodiscard]] format::SaveCache new_bundle_save_state();

// The thumbnail and preview a native save stores, rendered from the document.
[[nodiscard]] format::SaveOptions native_previews(const doc::Document &document);

// Writes the bundle; the writer's summary.
[[nodiscard]] std::expected<format::SaveStats, format::BundleError>
save_bundle_to_path(format::SaveCache &state, const doc::Document &document,
                    const std::string &path, const format::SaveOptions &previews);

using io::document_named_for_path;

} // namespace automation
