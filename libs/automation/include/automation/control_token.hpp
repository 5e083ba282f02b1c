#pragma once
// The control token of TCP control connections: 64 hexadecimal digits, kept in lower case.
// Given on the command line or in LUMIVANDRE_CONTROL_TOKEN, or kept in a token file (the option
// or LUMIVANDRE_CONTROL_TOKEN_FILE), or, for a server given neither, made from the system's
// cryptographic random source and written to the token file when one is named.

#include "automation/automation_error.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace automation {

struct TokenSources {
  std::optional<std::string> token;
  std::optional<std::string> token_file;
};

// Each missing item from its environment variable (a token that is not UTF-8 counts as unset).
TokenSources token_sources_from_env(std::optional<std::string> token,
                                    std::optional<std::string> token_file);
// The token in lower case, or "control token must contain exactly 64 hexadecimal characters".
[[nodiscard]] AutomationResult<std::string> checked_control_token(std::string_view token);
[[nodiscard]] AutomationResult<std::string> resolve_serve_token(const TokenSources &sources);
// The client's resolution (bridge mode): the given token or the token file's, never a new one.
[[nodiscard]] AutomationResult<std::string> resolve_bridge_token(const TokenSources &sources);
[[nodiscard]] AutomationResult<std::string> generate_token();
// The token as written in the file, letter case kept.
[[nodiscard]] AutomationResult<std::string> read_token_file(const std::string &path);
// Creates the file exclusively (its folder too) holding the token and one LF.
[[nodiscard]] AutomationResult<void> write_token_file(const std::string &path,
                                                      const std::string &token);

} // namespace automation
