/*
 * Applies the automation rules to one command for as long as a scope object lives. In a frame with
 * automation input it lends the engine a file check, can refuse the command by id and params, and
 * can hold script events quiet until it ends. In other frames its methods do nothing.
 */
#include "app/command_automation.hpp"

#include "app/editor_app.hpp"

#include <nlohmann/json.hpp>

namespace app {

AutomationCommandScope::AutomationCommandScope(EditorApp &app)
    : app_(app), active_(app.control_window.automation_input_frame) {
  // A hook that is already in place stays, and `lent_hook_` remembers whether this scope has one
  // to take back.
  if (active_ && !app_.engine.command_hook && app_.automation_file_check) {
    app_.engine.command_hook = app_.automation_file_check;
    lent_hook_ = true;
  }
}

AutomationCommandScope::~AutomationCommandScope() {
  // The quieting ends while the lent hook is still set. Only a hook lent here is removed, so one
  // set by someone else outlives the scope.
  quiet_.reset();
  if (lent_hook_)
    app_.engine.command_hook.reset();
}

std::optional<std::string> AutomationCommandScope::refusal(std::string_view id,
                                                           const nlohmann::json &params) const {
  if (!active_ || !app_.services.automation_check)
    return std::nullopt;
  return app_.services.automation_check(std::string(id), params);
}

void AutomationCommandScope::silence_script_events() {
  if (active_ && !quiet_)
    quiet_.emplace(app_.engine);
}

} // namespace app
