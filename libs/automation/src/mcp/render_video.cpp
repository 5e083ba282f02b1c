#include "mcp/render_video.hpp"

#include "automation/automation_roots.hpp"
#include "automation/headless_execute.hpp"
#include "mcp/export_directory.hpp"

#include <nlohmann/json.hpp>

namespace automation {

AutomationResult<nlohmann::json> headless_render_video(HeadlessSession &session,
                                                       const nlohmann::json &run,
                                                       ProgressReporter &reporter) {
  const auto *roots = session.access.roots.get();
  if (!roots || !roots->write)
    return std::unexpected(AutomationError::message(std::string(kWriteNotGranted)));
  const nlohmann::json params = run.value("params", nlohmann::json::object());
  const auto dir = params.is_object() ? params.find("dir") : params.end();
  if (!params.is_object() || dir == params.end() || !dir->is_string())
    return std::unexpected(AutomationError::message("renderVideo needs `dir`"));
  auto folder = open_export_dir(session.access, dir->get<std::string>());
  if (!folder)
    return std::unexpected(std::move(folder.error()));
  if (reporter.cancelled())
    return std::unexpected(AutomationError::message("render cancelled"));
  return headless_execute(session, "file.export.renderVideo", params, true);
}

} // namespace automation
