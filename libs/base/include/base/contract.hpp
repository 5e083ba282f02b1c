#pragma once
// Contract checks for broken internal preconditions: a caller inside the program got something
// wrong, so the program stops with a message. Never used for outside input, which is reported
// as an error value instead.

#include <string_view>

namespace base {

[[noreturn]] void contract_failure(std::string_view message) noexcept;

inline void expects(bool condition, std::string_view message) noexcept {
  if (!condition) [[unlikely]]
    contract_failure(message);
}

} // namespace base
