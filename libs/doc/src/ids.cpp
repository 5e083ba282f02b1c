#include "doc/ids.hpp"

#include <atomic>

namespace doc {
namespace {

std::atomic<std::uint64_t> &counter() noexcept {
  static std::atomic<std::uint64_t> value{1};
  return value;
}

} // namespace

std::uint64_t next_id() noexcept { return counter().fetch_add(1, std::memory_order_relaxed); }

void raise_id_counter_past(std::uint64_t largest) noexcept {
  auto &c = counter();
  std::uint64_t current = c.load(std::memory_order_relaxed);
  while (current <= largest &&
         !c.compare_exchange_weak(current, largest + 1, std::memory_order_relaxed)) {
  }
}

} // namespace doc
