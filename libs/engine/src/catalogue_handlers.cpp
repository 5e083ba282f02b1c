#include "catalogue_handlers.hpp"

#include "engine/command_list.hpp"
#include "engine/history_commands.hpp"
#include "engine/inspect.hpp"
#include "engine/job_commands.hpp"
#include "engine/probe.hpp"

#include <utility>

namespace engine {

CommandHandler catalogue_handler(std::string_view id) {
  static const std::pair<std::string_view,
                         EngineResult<nlohmann::json> (*)(Engine &, const nlohmann::json &)>
      handlers[] = {
          {"session.inspect", run_session_inspect},
          {"document.inspect", run_document_inspect},
          {"command.list", run_command_list},
          {"document.pixel", run_document_pixel},
          {"edit.undo", undo_command},
          {"history.undo", undo_command},
          {"edit.redo", redo_command},
          {"history.redo", redo_command},
          {"edit.toggleLastState", toggle_last_state},
          {"history.deleteState", history_delete_state},
          {"history.newDocument", history_new_document},
          {"history.newSnapshot", history_new_snapshot},
          {"history.selectSnapshot", history_select_snapshot},
          {"history.renameSnapshot", history_rename_snapshot},
          {"history.deleteSnapshot", history_delete_snapshot},
          {"history.selectState", history_select_state},
          {"jobs.list", run_jobs_list},
          {"jobs.cancel", run_jobs_cancel},
      };
  for (const auto &[name, handler] : handlers)
    if (name == id)
      return handler;
  return {};
}

std::optional<CommandCheck> catalogue_check(std::string_view id) {
  static const std::pair<std::string_view, CheckResult (*)(const Engine &)> checks[] = {
      {"edit.undo", check_can_undo},
      {"history.undo", check_can_undo},
      {"edit.redo", check_can_redo},
      {"history.redo", check_can_redo},
      {"history.deleteState", check_can_delete_state},
      {"history.selectState", check_can_select_state},
  };
  for (const auto &[name, check] : checks)
    if (name == id)
      return CommandCheck(check);
  return std::nullopt;
}

} // namespace engine
