/*
 * Checks that an address is plain http or https with something after the scheme, and passes only
 * such addresses to the system's opener, on a thread of its own.
 */
#include "app/web_address.hpp"

#include "app/system_services.hpp"

#include "base/ascii.hpp"

#include <thread>

namespace app {

namespace {

bool starts_with_nocase(std::string_view text, std::string_view prefix) noexcept {
  return text.size() >= prefix.size() && base::ascii_iequals(text.substr(0, prefix.size()), prefix);
}

} // namespace

bool is_web_address(std::string_view address) noexcept {
  std::string_view rest;
  if (starts_with_nocase(address, "https://"))
    rest = address.substr(8);
  else if (starts_with_nocase(address, "http://"))
    rest = address.substr(7);
  else
    return false;
  if (rest.empty() || rest.front() == '/')
    return false;
  // Without the cast, a signed char would make UTF-8 bytes negative and reject them as control
  // characters.
  for (const char c : address)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
      return false;
  return true;
}

bool open_web_address(const std::string &address) {
  if (!is_web_address(address))
    return false;
  // xdg-open may wait for the browser; the frame never does.
  std::thread([address] { (void)open_with_system(address); }).detach();
  // True means the address was accepted; the opener's own result is dropped on the thread.
  return true;
}

} // namespace app
