#include "mcp/render_video.hpp"

#include "automation/automation_roots.hpp"
#include "automation/control_protocol.hpp"
#include "automation/data_set_naming.hpp"
#include "base/ascii.hpp"
#include "document_encode.hpp"
#include "engine/jobs.hpp"
#include "engine/video_frames.hpp"
#include "mcp/export_directory.hpp"
#include "unbuilt_engine_step.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace automation {
namespace {

using Json = nlohmann::json;

constexpr std::uint64_t kMaxFrames = 1'000'000;

AutomationError engine_message(std::string text) {
  return AutomationError::from_engine(engine::EngineError::message(std::move(text)));
}

// The timeline keeps seconds; frames are counted at its rate, at least one.
std::uint64_t frame_count(const doc::Document &document) {
  const auto &timeline = document.timeline;
  if (!timeline || !(timeline->fps > 0) || !std::isfinite(timeline->fps) ||
      !std::isfinite(timeline->duration) || timeline->duration <= 0)
    return 1;
  const double frames = std::round(timeline->duration * timeline->fps);
  return frames < 1 ? 1 : static_cast<std::uint64_t>(std::min(frames, 1e18));
}

std::size_t current_frame(const doc::Document &document) {
  const auto &timeline = document.timeline;
  if (!timeline || !(timeline->fps > 0) || !std::isfinite(timeline->current * timeline->fps) ||
      timeline->current <= 0)
    return 0;
  return static_cast<std::size_t>(std::round(timeline->current * timeline->fps));
}

doc::Document frame_document(const doc::Document &stored, std::size_t index) {
  doc::Document frame = stored;
  if (frame.timeline)
    frame.timeline->current = static_cast<double>(index) / frame.timeline->fps;
  engine::video_load_frame(frame.layers, index);
  return frame;
}

ExportOutcome render_frames(const doc::Document &active, std::string_view format,
                            ProgressReporter &reporter, ExportDir &dir) {
  doc::Document stored = active;
  engine::video_store_frame(stored.layers, current_frame(active));
  const std::uint64_t count = frame_count(stored);
  if (count > kMaxFrames)
    return std::unexpected(engine_message(fmt::format(
        "the timeline is {} frames; Render Video is limited to {} frames", count, kMaxFrames)));
  if (base::ascii_lowered(format) == "gif")
    return std::unexpected(unbuilt_engine_step("file.export.renderVideo"));
  const std::string base_name = document_stem(stored.name);
  std::vector<std::string> written;
  if (!reporter.report(0, count))
    return std::unexpected(engine_message("render cancelled"));
  for (std::uint64_t index = 0; index < count; ++index) {
    const doc::Document frame = frame_document(stored, static_cast<std::size_t>(index));
    const std::string name = fmt::format("{}_{:04}.{}", base_name, index, format);
    auto encoded = encode_document(frame, format, {});
    if (!encoded)
      return std::unexpected(
          engine_message(fmt::format("render frame {}: {}", index, encoded.error().display())));
    if (auto stored_file = write_export(dir, name, encoded->bytes); !stored_file)
      return std::unexpected(engine_message(stored_file.error().display()));
    written.push_back(name);
    if (!reporter.report(written.size(), count))
      return std::unexpected(engine_message("render cancelled"));
  }
  return written;
}

} // namespace

AutomationResult<Json> headless_render_video(HeadlessSession &session, const Json &params,
                                             ProgressReporter &reporter) {
  if (session.access.kind != FileAccess::Kind::Rooted)
    return std::unexpected(AutomationError::message(std::string(kWriteNotGranted)));
  const auto dir = params.is_object() ? params.find("dir") : params.end();
  if (!params.is_object() || dir == params.end() || !dir->is_string())
    return std::unexpected(AutomationError::message("renderVideo needs `dir`"));
  const std::string dir_text = dir->get<std::string>();
  auto folder = open_export_dir(session.access, dir_text);
  if (!folder)
    return std::unexpected(std::move(folder.error()));
  const auto format_value = params.find("format");
  const std::string format = format_value != params.end() && format_value->is_string()
                                 ? format_value->get<std::string>()
                                 : std::string("png");
  const auto active = session.engine.active_document;
  ExportOutcome outcome =
      active && *active < session.engine.documents.size()
          ? render_frames(*session.engine.documents[*active].state, format, reporter, *folder)
          : ExportOutcome(
                std::unexpected(AutomationError::from_engine(engine::EngineError::no_document())));
  if (!outcome) {
    if (auto removed = rollback_export(*folder); !removed)
      return std::unexpected(std::move(removed.error()));
    return std::unexpected(std::move(outcome.error()));
  }
  commit_export(*folder);
  return Json{{"dir", dir_text}, {"frames", outcome->size()}};
}

AutomationResult<Json> render_video_job(SharedSession &shared, const Json &params,
                                        ProgressReporter &reporter) {
  std::lock_guard lock(shared.lock);
  (void)engine::wait_for_jobs(shared.session.engine);
  (void)engine::wait_for_jobs(shared.session.engine);
  return headless_render_video(shared.session, params, reporter);
}

ProgressReporter unwatched_reporter() { return ProgressReporter(nullptr, nullptr); }

} // namespace automation
