/*
 * Reads a whole preferences text into a Preferences and turns one back into JSON. Reading has two
 * stages: the cursor and the settings table produce a checked JSON record, then decode_record()
 * copies it into the typed struct. Both the object and the array form end in that same decoding
 * step.
 */
#include "app/preferences.hpp"

#include "preferences_document.hpp"
#include "preferences_fields.hpp"
#include "typed_reader.hpp"

#include "settings/preferences.hpp"

#include <nlohmann/json.hpp>

namespace app {
namespace {

PrefsResult<Preferences> read_document(JsonCursor &cursor) {
  const auto c = cursor.peek();
  if (!c)
    return std::unexpected(cursor.error("EOF while parsing a value"));
  if (*c == '{') {
    cursor.advance();
    if (auto entered = cursor.enter(); !entered)
      return std::unexpected(entered.error());
    return read_preferences_document(cursor);
  }
  // The array form and every refusal ("invalid type: null, expected struct Preferences").
  auto record = read_typed(cursor, settings::preferences_type());
  if (!record)
    return std::unexpected(record.error());
  return decode_record<Preferences>(*record);
}

} // namespace

// The caller must also have called enter() for the brace, because read_record_members() ends with
// leave().
PrefsResult<Preferences> read_preferences_document(JsonCursor &cursor) {
  auto record = read_record_members(cursor, settings::preferences_type());
  if (!record)
    return std::unexpected(record.error());
  return decode_record<Preferences>(*record);
}

std::expected<Preferences, PreferencesError> load_preferences(std::string bytes) {
  const std::string owned = std::move(bytes);
  JsonCursor cursor(owned);
  auto record = read_document(cursor);
  // Only a successful read is checked for leftovers, so an earlier error is not replaced.
  if (record && cursor.peek())
    return std::unexpected(cursor.error_at_next("trailing characters"));
  return record;
}

Preferences default_preferences() { return Preferences{}; }

nlohmann::json canonical_record(const Preferences &preferences) {
  return encode_value(preferences);
}

} // namespace app
