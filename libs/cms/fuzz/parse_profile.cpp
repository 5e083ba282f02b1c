// Profile bytes from outside: the reader must return a record or an error, never crash. A
// profile that parses is also written back and re-read: the writer must only produce forms the
// reader accepts, so a failing re-read stops the run.
#include "cms/profile.hpp"
#include "cms/profile_writer.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  auto profile = cms::parse_profile(std::span(data, size));
  if (!profile)
    return 0;
  const cms::IccBytes written = cms::write_profile(*profile);
  if (!cms::parse_profile(written))
    __builtin_trap();
  return 0;
}
