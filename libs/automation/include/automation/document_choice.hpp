#pragma once
// The document a scoped file operation (placing, the data-set export and import) works on,
// chosen before any access check: with an index that document is made the active one, as
// selecting does ("no document at index {}" past the end); without one the active document
// ("no document open" when there is none).

#include "automation/headless_session.hpp"

#include <cstdint>
#include <optional>

namespace automation {

[[nodiscard]] AutomationResult<void> choose_document(HeadlessSession &session,
                                                     std::optional<std::uint64_t> index);

} // namespace automation
