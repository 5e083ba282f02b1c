// Which texts the window hands to the browser: web addresses only, so a contributor link can
// never open a local file, run a script address or pass an option to xdg-open.

#include "app/web_address.hpp"

#include <gtest/gtest.h>

namespace {

TEST(WebAddress, OnlyHttpAndHttpsAddressesWithAHostAreOpened) {
  for (const char *address :
       {"https://github.com/someone", "http://example.org", "HTTPS://Example.org/a?b=c#d"})
    EXPECT_TRUE(app::is_web_address(address)) << address;
  for (const char *address :
       {"", "https://", "http:///etc/passwd", "file:///etc/passwd", "javascript:alert(1)", "--help",
        "ftp://example.org", "https://exa mple.org", "https://example.org\n--x",
        "github.com/someone", "https:example.org"})
    EXPECT_FALSE(app::is_web_address(address)) << address;
  EXPECT_FALSE(app::open_web_address("file:///etc/passwd")) << "refused before anything runs";
}

} // namespace
