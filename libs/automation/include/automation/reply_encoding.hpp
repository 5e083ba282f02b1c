#pragma once
// Encoding JSON within a byte budget. The writer never holds more than its limit: a value whose
// compact text would not fit fails as soon as the limit is crossed, without building the rest.
// Object keys come out in ascending byte order, strings as raw UTF-8 with only the quotation
// mark, the backslash and control characters escaped.

#include "automation/automation_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace automation {

// The compact text, or "response encoding failed: response exceeds {limit} bytes".
[[nodiscard]] AutomationResult<std::string> encode_limited(const nlohmann::json &value,
                                                           std::size_t limit);

// The whole reply line with its LF, never longer than MAX_RESPONSE_BYTES: an oversized reply
// becomes "response exceeds 8388608 bytes; operation may have completed" with the reply's id,
// and when even that does not fit, a fixed 57-byte reply.
std::string reply_line(const nlohmann::json &reply);

// Where reply bytes go: all of them, or the I/O error that stopped the write.
using ReplySink = std::function<AutomationResult<void>(std::string_view bytes)>;

// Writes reply_line's bytes and then the LF; a failed write of the bytes skips the LF.
[[nodiscard]] AutomationResult<void> write_reply(const ReplySink &sink,
                                                 const nlohmann::json &reply);

// {"id", "ok": true, "result"} and {"error", "id", "ok": false}.
nlohmann::json ok_reply(const nlohmann::json &id, nlohmann::json result);
nlohmann::json error_reply(const nlohmann::json &id, const std::string &error);

} // namespace automation
