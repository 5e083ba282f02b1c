#include "compose/thread_flags.hpp"

namespace compose {
namespace {
thread_local ThreadFlags current_flags;
} // namespace

ThreadFlags thread_flags() noexcept { return current_flags; }

void set_thread_flags(ThreadFlags flags) noexcept { current_flags = flags; }

} // namespace compose
