#pragma once
// Writing the edited contents of a smart object, opened as a document of its own, back into the
// smart object of the document that holds it.

#include "engine/engine.hpp"

#include "doc/document.hpp"
#include "doc/shared_bytes.hpp"

#include <cstddef>

namespace engine {

// The whole document as the bytes a smart object embeds, or "can't encode smart object
// contents: {}".
[[nodiscard]] EngineResult<doc::SharedBytes> encode_smart_contents(const doc::Document &document);

// Writes the document at `index` back into its smart object. Success without a change when the
// index is out of range or the document is no smart object's contents; "the smart object's
// document was closed" when the parent document is no longer open. Every failure leaves both
// documents as they were.
[[nodiscard]] EngineResult<void> write_back_smart_object_contents(Engine &engine,
                                                                  std::size_t index);

} // namespace engine
