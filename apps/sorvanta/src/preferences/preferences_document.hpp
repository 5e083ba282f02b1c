#pragma once
// The object form of preferences.json, for readers that have consumed its opening brace.

#include "json_cursor.hpp"

namespace app {

// The members of the document object through its closing brace; the sections it does not
// name take their defaults.
[[nodiscard]] PrefsResult<Preferences> read_preferences_document(JsonCursor &cursor);

} // namespace app
