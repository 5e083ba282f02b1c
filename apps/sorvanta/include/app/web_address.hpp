#pragma once
// Opening a web address from the window (a contributor's profile page): only http and https
// addresses go to the desktop's browser, through xdg-open with the address as its one argument,
// never through a shell; anything else (file:, javascript:, an option-like text) is refused.

#include <string>
#include <string_view>

namespace app {

// An http:// or https:// address (scheme in any case) with a host part and no white space or
// control characters.
[[nodiscard]] bool is_web_address(std::string_view address) noexcept;

// Hands a web address to the browser off the main thread; false (nothing runs) for any other
// text.
bool open_web_address(const std::string &address);

} // namespace app
