#include "catalogue_handlers.hpp"

#include "engine/command_list.hpp"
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
          {"jobs.list", run_jobs_list},
          {"jobs.cancel", run_jobs_cancel},
      };
  for (const auto &[name, handler] : handlers)
    if (name == id)
      return handler;
  return {};
}

} // namespace engine
