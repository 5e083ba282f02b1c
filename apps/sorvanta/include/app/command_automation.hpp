#pragma once
// What the window's command entry does for a command that input injected through the control
// protocol triggered: it asks the start-up's command gate first (a refusal is the command's
// error, shown nowhere), lends the automation file-access check to the engine when the engine
// has no command hook of its own, and keeps script events from firing. Everything lent is put
// back when the scope ends; outside such a frame the scope does nothing.

#include "engine/script_events.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace app {

struct EditorApp;

class AutomationCommandScope {
public:
  explicit AutomationCommandScope(EditorApp &app);
  ~AutomationCommandScope();
  AutomationCommandScope(const AutomationCommandScope &) = delete;
  AutomationCommandScope &operator=(const AutomationCommandScope &) = delete;

  // The gate's refusal of the command; none when it may run. Call before anything runs.
  [[nodiscard]] std::optional<std::string> refusal(std::string_view id,
                                                   const nlohmann::json &params) const;
  // From here on until the scope ends, script events do not fire.
  void silence_script_events();

private:
  EditorApp &app_;
  bool active_;
  bool lent_hook_ = false;
  std::optional<engine::ScriptEventsOff> quiet_;
};

} // namespace app
