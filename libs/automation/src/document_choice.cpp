/*
 * Settles which document a call acts on: a given index is range-checked and made active, while
 * without one a document must already be active.
 */
#include "automation/document_choice.hpp"

#include <fmt/format.h>

namespace automation {

AutomationResult<void> choose_document(HeadlessSession &session,
                                       std::optional<std::uint64_t> index) {
  if (index) {
    // Compared in 64 bits, before the cast to size_t.
    if (*index >= session.engine.documents.size())
      return std::unexpected(
          AutomationError::message(fmt::format("no document at index {}", *index)));
    (void)engine::set_active_document(session.engine, static_cast<std::size_t>(*index));
  } else if (!session.engine.active_document) {
    return std::unexpected(AutomationError::message("no document open"));
  }
  return {};
}

} // namespace automation
