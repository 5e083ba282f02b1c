#include "engine/smart_contents.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>

namespace engine {

// Smart objects embed contents as a native document bundle; until that format can be written
// there are no bytes to embed, and every write-back stops here with nothing changed.
EngineResult<doc::SharedBytes> encode_smart_contents(const doc::Document &) {
  return std::unexpected(EngineError::message(
      "can't encode smart object contents: the native document format can't be written yet"));
}

EngineResult<void> write_back_smart_object_contents(Engine &engine, std::size_t index) {
  if (index >= engine.documents.size())
    return {};
  const DocumentEntry &contents = engine.documents[index];
  const std::uint64_t id = contents.state->id;
  const auto link =
      std::find_if(engine.smart_edits.begin(), engine.smart_edits.end(),
                   [&](const SmartContentsLink &l) { return l.contents_document == id; });
  if (link == engine.smart_edits.end())
    return {};
  const bool parent_open =
      std::any_of(engine.documents.begin(), engine.documents.end(),
                  [&](const DocumentEntry &e) { return e.state->id == link->parent_document; });
  if (!parent_open)
    return std::unexpected(EngineError::message("the smart object's document was closed"));
  auto bytes = encode_smart_contents(*contents.state);
  if (!bytes)
    return std::unexpected(std::move(bytes.error()));
  // Placing the bytes into every instance of the contents in the parent, rendering them again
  // and committing them as one "Edit Contents" step comes with the smart-object renderer.
  return std::unexpected(EngineError::message("the smart object can't be re-rendered yet"));
}

} // namespace engine
