#pragma once
// The running thread's command context: the command hook of the engine whose command (or job)
// runs on it. Installed by a scope object that restores the previous context.

#include "engine/engine.hpp"

#include <exception>
#include <expected>
#include <memory>
#include <string_view>

namespace engine {

using SharedHook = std::shared_ptr<const CommandHook>;

SharedHook current_command_hook();

class [[nodiscard]] HookScope {
public:
  // Installs `hook` when it is set; otherwise the thread's previous hook stays.
  explicit HookScope(SharedHook hook);
  HookScope(const HookScope &) = delete;
  HookScope &operator=(const HookScope &) = delete;
  ~HookScope();

private:
  SharedHook previous_;
  bool installed_ = false;
};

SharedHook engine_hook(const Engine &engine);

// Logs a fault caught at a thread's or handler's edge.
void log_fault(std::string_view where, std::string_view what);
EngineError internal_error(std::string_view name);

// Runs fn(); an exception escaping it is logged and becomes the Message "`{name}` failed with an
// internal error (logged); the document is unchanged".
template <class R, class Fn> R guard_faults(std::string_view name, Fn &&fn) {
  try {
    return fn();
  } catch (const std::exception &fault) {
    log_fault(name, fault.what());
  } catch (...) {
    log_fault(name, "unknown fault");
  }
  return std::unexpected(internal_error(name));
}

} // namespace engine
