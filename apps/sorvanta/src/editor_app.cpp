/*
 * Sets up the application state and does the small jobs around it: opening startup files, keeping
 * a bounded list of notices, running a one-time completion after startup and recording timings.
 * Files that fail to open become error notices, so one bad path doesn't stop the others.
 */
#include "app/editor_app.hpp"

#include "app/preferences_save.hpp"
#include "engine/engine.hpp"
#include "engine/script_events.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace app {

namespace fs = std::filesystem;

namespace {

std::expected<std::vector<std::uint8_t>, std::string> read_whole(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::unexpected(fmt::format("{}: {}", path, std::strerror(errno)));
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string display_name(const std::string &path) {
  // A path ending in a separator has no filename, so the whole path is shown instead.
  const std::string name = fs::path(path).filename().string();
  return name.empty() ? path : name;
}

} // namespace

std::unique_ptr<EditorApp> editor_app_new(engine::Engine engine, AppServices services) {
  auto app = std::make_unique<EditorApp>();
  app->engine = std::move(engine);
  app->services = std::move(services);
  load_engine_preferences(*app);
  // Must follow the assignment of services, which would overwrite it. File dialogs go through the
  // in-window facility whatever the caller supplied.
  app->services.file_dialogs = [facility = in_window_facility(app->dialogs)](
                                   FileDialogRequest request, FileDialogReply reply) {
    file_dialog_service(facility, std::move(request), std::move(reply));
  };
  // Fired last, once preferences and services are in place.
  engine::fire_script_events(app->engine, "startApplication");
  return app;
}

void push_notice(std::vector<Notice> &notices, Notice notice) {
  notices.push_back(std::move(notice));
  while (notices.size() > kMaxNotices) {
    // Evicts the oldest notice without a dismiss key; keyed ones go only when no other is left,
    // again oldest first.
    auto victim = std::find_if(notices.begin(), notices.end(),
                               [](const Notice &n) { return !n.dismiss_key; });
    notices.erase(victim != notices.end() ? victim : notices.begin());
  }
}

void push_app_notice(EditorApp &app, std::string title, std::vector<std::string> lines,
                     bool error) {
  // The counter gives the id that remove_notice looks for.
  push_notice(app.notices,
              {app.notice_counter++, std::move(title), std::move(lines), std::nullopt, error});
}

void remove_notice(EditorApp &app, std::uint64_t id) {
  std::erase_if(app.notices, [id](const Notice &notice) { return notice.id == id; });
}

void open_startup_files(EditorApp &app, std::vector<std::string> paths) {
  for (auto &path : paths) {
    std::error_code ec;
    const fs::path canonical = fs::canonical(path, ec);
    // A path that can't be resolved stays as given, so the read below fails on it and reports it.
    if (!ec)
      path = canonical.string();
  }
  // Documents open in path order, not in the order given.
  std::sort(paths.begin(), paths.end());
  for (const auto &path : paths) {
    auto bytes = read_whole(path);
    std::expected<OpenedFile, std::string> opened =
        bytes ? app.services.open_file(path, *bytes) : std::unexpected(bytes.error());
    if (!opened) {
      push_app_notice(app, "Could not open",
                      {fmt::format("Couldn't open {}: {}", display_name(path), opened.error())},
                      true);
      continue;
    }
    (void)engine::add_document(app.engine, std::move(opened->document), path);
    engine::fire_script_events(app.engine, "openDocument");
  }
}

void poll_startup_completion(EditorApp &app) {
  if (!app.startup_completion || app.frame_counter < 3)
    return;
  // With documents open on the GPU compositor, waits for a canvas refresh, but no longer than
  // frame 120, so the completion can't be held up forever.
  const bool ready = app.engine.documents.empty() || app.canvas_refreshed ||
                     app.frame_counter > 119 || app.gpu_status.compositor != "gpu";
  if (!ready)
    return;
  // Moved out and cleared before the call, so it runs once and may itself set a new completion.
  auto completion = std::move(*app.startup_completion);
  app.startup_completion.reset();
  completion(app);
}

void record_timing(EditorApp &app, const std::string &name, double milliseconds) {
  // Rounds to two decimals: 12.3456 is kept as 12.35.
  app.timings[name].push_back(std::round(milliseconds * 100.0) / 100.0);
}

} // namespace app
