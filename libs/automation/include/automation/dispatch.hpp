#pragma once
// The headless server's methods: one control request (method name and "params") turned into one
// operation of the session. The caller holds the session lock. A null "params" counts as an
// empty object; a "params" that is not an object has no keys. Finished background jobs are
// applied before every request, an unknown method too.

#include "automation/headless_session.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace automation {

// The 18 method names, in the order "methods" lists them.
std::span<const std::string_view> method_names() noexcept;

[[nodiscard]] AutomationResult<nlohmann::json>
dispatch(HeadlessSession &session, std::string_view method, nlohmann::json params);

// A string parameter: present only when the key holds a JSON string.
std::optional<std::string> string_param(const nlohmann::json &params, std::string_view key);
// "index": absent or null gives none; an unsigned integer that index; anything else
// "`index` must be a non-negative integer".
[[nodiscard]] AutomationResult<std::optional<std::uint64_t>>
index_param(const nlohmann::json &params);

// Whether the listing entry's "id", "label" or "keywords" holds the query, both lower-cased by
// the full Unicode mapping.
bool command_matches(const nlohmann::json &entry, std::string_view query);

} // namespace automation
