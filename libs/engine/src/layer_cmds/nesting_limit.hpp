#pragma once
// The fixed limit of nested groups that commands wrapping layers into one more level keep.

#include "engine/engine_error.hpp"

#include <string_view>

namespace doc {
struct Document;
}

namespace engine {

// Refuses a document whose groups nest deeper than doc::MAX_GROUP_DEPTH (empty groups add no
// depth) with "{title} would nest layers deeper than 100 groups".
[[nodiscard]] EngineResult<void> check_nesting(const doc::Document &document,
                                               std::string_view title);

// The check of "New Frame", run on the tree it would commit.
[[nodiscard]] EngineResult<void> check_frame_nesting(const doc::Document &document);

} // namespace engine
