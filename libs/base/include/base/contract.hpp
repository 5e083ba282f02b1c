#pragma once
// Contract checks for broken internal preconditions: a caller inside the program got something
// wrong, so the program stops with a message. Never used for outside input, which is reported
// as an error value instead.

#include <string_view>

namespace base {

[[noreturn]] void contract_failure(std::string_view message) noexcept;

// Called with the message of a failed contract, on the failing thread, before the program stops
// (a program's crash log); null for none. Installed once at start-up.
using ContractObserver = void (*)(std::string_view message) noexcept;
void set_contract_observer(ContractObserver observer) noexcept;

inline void expects(bool condition, std::string_view message) noexcept {
  if (!condition) [[unlikely]]
    contract_failure(message);
}

} // namespace base
