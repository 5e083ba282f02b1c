#pragma once
// Render Video beneath the automation write root: every frame of the active document's timeline
// (one frame without a timeline) as its own file "{base}_{nnnn}.{format}" in a new export
// folder, reported as (files written, frame count) after a first (0, frame count), with the
// request's cancellation looked at after each report ("render cancelled"). The document is not
// changed; a failed or cancelled rendering removes the files it wrote. The format "gif" (any
// letter case) writes one looping animated GIF "{base}.gif" instead, reported as frames built
// (at most count - 1) and (count, count) once the file is written.

#include "automation/headless_session.hpp"
#include "doc/document.hpp"
#include "mcp/progress.hpp"
#include "pixel/pixel_format.hpp"
#include "raster/surface.hpp"

#include <nlohmann/json_fwd.hpp>

namespace automation {

// `params`: the command's parameters ("dir", "format").
[[nodiscard]] AutomationResult<nlohmann::json> headless_render_video(HeadlessSession &session,
                                                                     const nlohmann::json &params,
                                                                     ProgressReporter &reporter);

// The MCP server's job: the session's lock for the whole rendering, the engine's finished jobs
// applied first.
[[nodiscard]] AutomationResult<nlohmann::json>
render_video_job(SharedSession &shared, const nlohmann::json &params, ProgressReporter &reporter);

// The whole canvas of `document` flattened in `format`, one frame of a rendering.
raster::Surface flatten_frame(const doc::Document &document, const color::PixelFormat &format);

// A reporter whose reports nobody reads and that is never cancelled (the JSON-lines server).
[[nodiscard]] ProgressReporter unwatched_reporter();

} // namespace automation
