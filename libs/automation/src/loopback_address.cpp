/*
 * Compares the text before the last colon with four exact spellings; no name is looked up, so
 * other loopback numbers and differently cased names are refused.
 */
#include "loopback_address.hpp"

#include <fmt/format.h>

namespace automation {

AutomationResult<void> check_loopback_address(std::string_view address) {
  const std::size_t colon = address.rfind(':');
  const std::string_view host =
      colon == std::string_view::npos ? address : address.substr(0, colon);
  if (host == "127.0.0.1" || host == "localhost" || host == "[::1]" || host == "::1")
    return {};
  return std::unexpected(
      AutomationError::message(fmt::format("bridge address must be loopback, got `{}`", address)));
}

} // namespace automation
