#pragma once
// Encoding JSON within a byte budget. The writer never holds more than its limit: a value whose
// compact text would not fit fails as soon as the limit is crossed, without building the rest.
// Object keys come out in ascending byte order, strings as raw UTF-8 with only the quotation
// mark, the backslash and control characters escaped.

#include "automation/automation_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <string>

namespace automation {

// The compact text, or "response encoding failed: response exceeds {limit} bytes".
[[nodiscard]] AutomationResult<std::string> encode_limited(const nlohmann::json &value,
                                                           std::size_t limit);

// The whole reply line with its LF, never longer than kMaxResponseBytes: an oversized reply
// becomes "response exceeds 8388608 bytes; operation may have completed" with the reply's id,
// and when even that does not fit, a fixed 57-byte reply.
std::string reply_line(const nlohmann::json &reply);

// {"id", "ok": true, "result"} and {"error", "id", "ok": false}.
nlohmann::json ok_reply(const nlohmann::json &id, nlohmann::json result);
nlohmann::json error_reply(const nlohmann::json &id, const std::string &error);

} // namespace automation
