/*
 * Compares a document's deepest group nesting with a fixed limit and turns any excess into an
 * error naming the command; a depth equal to the limit passes.
 */
#include "layer_cmds/nesting_limit.hpp"

#include "doc/document.hpp"
#include "doc/layer_tree.hpp"

#include <fmt/format.h>

namespace engine {

EngineResult<void> check_nesting(const doc::Document &document, std::string_view title) {
  if (doc::max_group_depth(document) <= doc::MAX_GROUP_DEPTH)
    return {};
  return std::unexpected(EngineError::message(
      fmt::format("{} would nest layers deeper than {} groups", title, doc::MAX_GROUP_DEPTH)));
}

EngineResult<void> check_frame_nesting(const doc::Document &document) {
  return check_nesting(document, "New Frame");
}

} // namespace engine
