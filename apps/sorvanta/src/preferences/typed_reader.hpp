#pragma once
// Reading one value of a settings record type (settings/schema.hpp) straight from the bytes of
// preferences.json into the record's canonical JSON value, the form the engine's record reader
// gives. The engine's tables say which keys a record has and what their defaults are; this
// reader adds what only the text shows: a key given twice, the nesting depth, where an error
// stands, and a choice or an array of the wrong shape refused as the text reader words it
// ("expected value", "trailing characters").

#include "json_cursor.hpp"

#include "settings/schema.hpp"

namespace app {

// The value at the cursor read as `type`, or the first error.
[[nodiscard]] PrefsResult<nlohmann::json> read_typed(JsonCursor &cursor,
                                                     const settings::Type &type);

// The members of a record object whose opening brace is consumed, through its closing brace;
// absent fields take their defaults.
[[nodiscard]] PrefsResult<nlohmann::json> read_record_members(JsonCursor &cursor,
                                                              const settings::Type &type);

} // namespace app
