// Control request lines from a client: the JSON reading, the authentication gate, the method
// dispatch of a session without file access, and the path rules must answer every input with
// one well-formed reply line and never crash.

#include "automation/control_protocol.hpp"
#include "automation/path_rules.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static automation::SharedSession shared{
      {}, automation::new_headless_session(automation::FileAccess::not_granted())};
  const std::string_view line(reinterpret_cast<const char *>(data), size);
  const std::string reply = automation::handle_request_line(shared, line);
  if (reply.empty() || reply.back() != '\n')
    std::abort();
  (void)automation::check_auth(line, std::string(64, 'a'));
  (void)automation::reject_repeated_auth(line);
  (void)automation::resolve_rooted_path(line, std::string("/srv/root"));
  return 0;
}
