#pragma once
// preferences.json as the editor program reads it: the whole text read into one complete
// `Preferences` record, or one error and no record at all.
//
// The record is the engine's preferences record (settings/preferences.hpp): its 35 members,
// every section with every field present, held as that record's canonical JSON object, so the
// editor and the engine share one set of keys, defaults and one writer
// (`settings::serialize_preferences`). A `Preferences` is immutable and cheap to copy.
//
// Reading goes straight from the bytes, by the rules of the engine's record tables, with the
// file's own rules on top: a key given twice in a record, a nesting deeper than 127 levels and
// anything after the document are refused, and every error names the line and the byte column
// where the reading stopped ("invalid type: null, expected struct General at line 1 column 16").
// The readers keep no state; any thread may call them.

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace app {

struct PreferencesError {
  std::string text;
  std::string_view display() const noexcept { return text; }
  friend bool operator==(const PreferencesError &, const PreferencesError &) = default;
};

class Preferences {
public:
  // `record` must be a canonical preferences record (every member present).
  explicit Preferences(std::shared_ptr<const nlohmann::json> record) noexcept;

  const nlohmann::json &record() const noexcept { return *record_; }
  // "interface" / "systemTitleBar": whether the window keeps the system's title bar.
  bool system_title_bar() const;

private:
  std::shared_ptr<const nlohmann::json> record_;
};

// The record read from the whole text of preferences.json (object or array form, then only
// white space), or the first error. The bytes are released before it returns.
[[nodiscard]] std::expected<Preferences, PreferencesError> load_preferences(std::string bytes);

// A new record of every default: what stands in for a file that is missing or fails to read.
Preferences default_preferences();

} // namespace app
