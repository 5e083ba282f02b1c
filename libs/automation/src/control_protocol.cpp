/*
 * Turns one line of client text into one line of reply, and holds the authentication checks that a
 * connection makes first. handle_request_line parses the line, extracts the request, runs it
 * through dispatch under the session lock and encodes the outcome; a failed step becomes an error
 * reply. check_auth and reject_repeated_auth parse the line themselves, so the caller picks the
 * function by whether the connection has authenticated yet.
 */
#include "automation/control_protocol.hpp"

#include "control_request.hpp"

#include "automation/dispatch.hpp"
#include "automation/limits.hpp"
#include "automation/reply_encoding.hpp"
#include "codecs/bounded_json.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace automation {
namespace {

constexpr std::size_t kTokenBytes = 64;

nlohmann::json id_of(const nlohmann::json &request) {
  if (request.is_object())
    if (const auto it = request.find("id"); it != request.end())
      return *it;
  return nullptr;
}

bool is_method(const nlohmann::json &request, std::string_view name) {
  if (!request.is_object())
    return false;
  const auto it = request.find("method");
  return it != request.end() && it->is_string() && it->get_ref<const std::string &>() == name;
}

} // namespace

std::optional<ControlRequest> control_request(const nlohmann::json &value) {
  if (!value.is_object())
    return std::nullopt;
  const auto method = value.find("method");
  if (method == value.end() || !method->is_string())
    return std::nullopt;
  const auto params = value.find("params");
  return ControlRequest{id_of(value), method->get<std::string>(),
                        params == value.end() ? nlohmann::json() : *params};
}

// dump escapes line breaks inside strings and is called without indentation, so the only LF is the
// one that ends the line.
std::string control_request_line(const ControlRequest &request) {
  return fmt::format("{{\"id\":{},\"method\":{},\"params\":{}}}\n", request.id.dump(),
                     nlohmann::json(request.method).dump(), request.params.dump());
}

std::expected<nlohmann::json, std::string> parse_request(std::string_view line) {
  auto parsed = codecs::parse_bounded_json(line, {.max_depth = kMaxJsonDepth});
  if (parsed)
    return std::move(*parsed);
  if (parsed.error().kind == codecs::JsonReadError::Kind::TooDeep)
    return std::unexpected(
        fmt::format("nesting deeper than {} levels is not allowed", kMaxJsonDepth));
  return std::unexpected(parsed.error().detail());
}

bool is_blank_line(std::string_view line) {
  return line.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

std::string handle_request_line(SharedSession &shared, std::string_view line) {
  auto request = parse_request(line);
  if (!request)
    return reply_line(error_reply(nullptr, fmt::format("bad JSON: {}", request.error())));
  auto read = control_request(*request);
  if (!read)
    return reply_line(error_reply(id_of(*request), "missing `method`"));
  const nlohmann::json &id = read->id;
  AutomationResult<nlohmann::json> outcome;
  {
    // The lock covers dispatch alone: commands from different connections run one at a time, while
    // parsing and reply encoding go on outside it. An exception derived from std::exception
    // becomes an error reply, so it does not end the calling thread.
    std::lock_guard guard(shared.lock);
    try {
      outcome = dispatch(shared.session, read->method, std::move(read->params));
    } catch (const std::exception &e) {
      outcome =
          std::unexpected(AutomationError::message(fmt::format("internal error: {}", e.what())));
    }
  }
  if (!outcome)
    return reply_line(error_reply(id, outcome.error().display()));
  return reply_line(ok_reply(id, std::move(*outcome)));
}

// Both sizes must be exactly 64. Differences are gathered over the whole length without an early
// exit, so the time taken does not tell how many leading characters matched.
bool tokens_equal(std::string_view given, std::string_view configured) noexcept {
  if (given.size() != kTokenBytes || configured.size() != kTokenBytes)
    return false;
  unsigned difference = 0;
  for (std::size_t i = 0; i < kTokenBytes; ++i) {
    const auto fold = [](char c) {
      const auto u = static_cast<unsigned char>(c);
      // For 'A' to 'Z' the subtraction gives 0 to 25 and upper is 1, so bit 5 is set: 'A' (65)
      // becomes 97, which is 'a'. Characters below 'A' wrap to huge values and stay as they are.
      const unsigned upper = static_cast<unsigned>(u) - 65u < 26u;
      return static_cast<unsigned>(u) | (upper << 5);
    };
    difference |= fold(given[i]) ^ fold(configured[i]);
  }
  return difference == 0;
}

AuthOutcome check_auth(std::string_view line, std::string_view token) {
  auto request = parse_request(line);
  if (!request)
    return {reply_line(error_reply(nullptr, "authentication required")), false};
  const nlohmann::json id = id_of(*request);
  std::string given;
  if (request->is_object())
    if (const auto params = request->find("params");
        params != request->end() && params->is_object())
      if (const auto t = params->find("token"); t != params->end() && t->is_string())
        given = t->get<std::string>();
  // A missing or non-string token leaves given empty, which the size check in tokens_equal
  // rejects. The right token under another method name fails too.
  const bool ok = tokens_equal(given, token) && is_method(*request, "auth");
  if (!ok)
    return {reply_line(error_reply(id, "authentication required")), false};
  return {reply_line(ok_reply(id, "authenticated")), true};
}

// nullopt means the line is not a repeated auth, unparsable lines included; the connection loop
// then passes it to handle_request_line, which reports bad JSON.
std::optional<std::string> reject_repeated_auth(std::string_view line) {
  auto request = parse_request(line);
  if (!request || !is_method(*request, "auth"))
    return std::nullopt;
  return reply_line(error_reply(id_of(*request), "already authenticated"));
}

} // namespace automation
