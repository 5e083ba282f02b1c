#pragma once
// The headless Render Video run of `command_run` with "file.export.renderVideo": the frames go
// into a new folder beneath the write root, progress goes to the reporter. Rendering the
// timeline's frames is the engine's, which does not render them yet: the run ends with the
// session's refusal after its own checks (write root, "dir", the export folder).

#include "automation/headless_session.hpp"
#include "mcp/progress.hpp"

#include <nlohmann/json_fwd.hpp>

namespace automation {

// `run`: the command_run arguments as read ("id", "params", "wait").
[[nodiscard]] AutomationResult<nlohmann::json> headless_render_video(HeadlessSession &session,
                                                                     const nlohmann::json &run,
                                                                     ProgressReporter &reporter);

} // namespace automation
