#pragma once
// The "importKys" parameter of Keyboard Shortcuts: a `.kys` file (its text, or {"path"}) turned
// into "set" and "alternates" assignments by matching its commands and tools to the bindable
// entries, with a report of what was imported, left unmatched, unreadable or reserved. It
// changes nothing itself; the command runs the assignments through its usual rules.

#include "doc/json_value.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <string>

namespace engine::prefs {

struct KysImport {
  doc::JsonValue set;        // the request's "set" laid over the file's assignments
  doc::JsonValue alternates; // the same for "alternates"
  doc::JsonValue report;     // the reply's "import"
};

// `source` is the "importKys" value; `set` and `alternates` the request's own members.
[[nodiscard]] std::expected<KysImport, std::string> import_kys(const nlohmann::json &source,
                                                               const nlohmann::json &set,
                                                               const nlohmann::json &alternates);

} // namespace engine::prefs
