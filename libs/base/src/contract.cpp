#include "base/contract.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace base {
namespace {

std::atomic<ContractObserver> observer{nullptr};

} // namespace

void set_contract_observer(ContractObserver next) noexcept { observer.store(next); }

void contract_failure(std::string_view message) noexcept {
  if (const ContractObserver observe = observer.load())
    observe(message);
  std::fprintf(stderr, "fatal: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

} // namespace base
