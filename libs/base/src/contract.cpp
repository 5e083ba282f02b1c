#include "base/contract.hpp"

#include <cstdio>
#include <cstdlib>

namespace base {

void contract_failure(std::string_view message) noexcept {
  std::fprintf(stderr, "fatal: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

} // namespace base
