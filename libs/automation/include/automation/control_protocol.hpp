#pragma once
// The control protocol's request lines: reading one line as JSON under the protocol's rules
// (exactly one value, nesting at most 127 levels, the later of two equal keys), answering it
// through the method dispatcher, and the authentication gate of TCP connections.
//
// A reply is {"id", "ok", "result"} or {"error", "id", "ok"}; the id is the request's, or null
// when the line was not a JSON object. The dispatcher runs with the shared session's lock held;
// reading the JSON and building the reply happen outside it.

#include "automation/headless_session.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace automation {

// One session shared by every connection of a server, behind one lock.
struct SharedSession {
  std::mutex lock;
  HeadlessSession session;
};

// The value, or the reader's description of the fault with its line and column.
[[nodiscard]] std::expected<nlohmann::json, std::string> parse_request(std::string_view line);

// True for a line that is empty or white space only (such lines get no reply).
bool is_blank_line(std::string_view line);

// The reply line, LF included, within the reply limit.
std::string handle_request_line(SharedSession &shared, std::string_view line);

struct AuthOutcome {
  std::string reply; // the reply line, LF included
  bool authenticated = false;
};

// Success needs {"method": "auth", "params": {"token": 64 bytes}} equal to the configured token
// with ASCII letters compared without case; all 64 positions are always compared.
AuthOutcome check_auth(std::string_view line, std::string_view token);
// "already authenticated" for an "auth" request on an authenticated connection; none otherwise.
std::optional<std::string> reject_repeated_auth(std::string_view line);

// Compares two tokens in time that depends only on their lengths.
bool tokens_equal(std::string_view given, std::string_view configured) noexcept;

} // namespace automation
