// Action files come from anywhere: turning one into engine actions must fail cleanly or give
// actions whose step marks name steps they hold.

#include "engine/atn_actions.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const auto converted = engine::atn_to_actions(std::span(data, size));
  if (!converted)
    return 0;
  for (const engine::Action &action : converted->actions) {
    const std::uint64_t steps = action.steps.size();
    if ((!action.disabled.empty() && *action.disabled.rbegin() >= steps) ||
        (!action.dialogs.empty() && *action.dialogs.rbegin() >= steps))
      __builtin_trap();
  }
  return 0;
}
