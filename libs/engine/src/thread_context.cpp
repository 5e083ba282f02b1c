#include "thread_context.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <utility>

namespace engine {
namespace {
thread_local SharedHook thread_hook;
}

SharedHook current_command_hook() { return thread_hook; }

HookScope::HookScope(SharedHook hook) {
  if (hook) {
    previous_ = std::exchange(thread_hook, std::move(hook));
    installed_ = true;
  }
}

HookScope::~HookScope() {
  if (installed_)
    thread_hook = std::move(previous_);
}

SharedHook engine_hook(const Engine &engine) {
  return engine.command_hook ? std::make_shared<const CommandHook>(*engine.command_hook) : nullptr;
}

void log_fault(std::string_view where, std::string_view what) {
  fmt::print(stderr, "sorvanta: internal error in {}: {}\n", where, what);
}

EngineError internal_error(std::string_view name) {
  return EngineError::message(
      fmt::format("`{}` failed with an internal error (logged); the document is unchanged", name));
}

} // namespace engine
