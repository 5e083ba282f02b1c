#pragma once
// The window's state as far as start-up builds it: the engine with the open documents, the
// services record, the GPU status the status readouts show, the notices, the control requests
// the frame loop drains and the one-shot completion of the GPU start.

#include "app/app_services.hpp"
#include "app/clipboard_exchange.hpp"
#include "app/control_requests.hpp"
#include "app/control_server.hpp"
#include "app/control_window_state.hpp"
#include "app/doc_views.hpp"
#include "app/document_autosave.hpp"
#include "app/gpu_canvas.hpp"
#include "app/in_window_dialog.hpp"
#include "app/pending_dialogs.hpp"
#include "app/preference_pass.hpp"
#include "app/screen_picker.hpp"
#include "app/startup_recovery.hpp"
#include "app/stroke_trace.hpp"

#include "doc/json_value.hpp"
#include "editor_ui/monitor_poll.hpp"
#include "engine/engine.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Notice {
  std::uint64_t id = 0;
  std::string title;
  std::vector<std::string> lines;
  std::optional<std::string> dismiss_key;
  bool error = false;
};

inline constexpr std::size_t kMaxNotices = 3;

struct GpuStatus {
  std::string preference;
  std::string selected;
  std::string compositor = "cpu";
  std::string renderer;
  std::optional<std::string> fallback;
  std::optional<std::string> lost; // why the GPU canvas was given up this session
  std::string adapter_name;
  std::string adapter_backend;
  std::string device_type;
  std::string driver;
};

// What the preferences save step remembers between frames (preferences_save.hpp).
struct PreferencesSaveState {
  std::uint64_t saved_revision = 0;
  doc::JsonValue saved_document; // null until the baseline is seeded
  std::uint32_t failures = 0;    // consecutive failed attempts; 0: not failing
  double last_attempt_at = 0;    // frame clock, seconds
  double retry_at = 0;
  std::uint64_t failed_revision = 0;
  std::optional<std::uint64_t> failure_notice;
};

// The title area's workspace choice and the command palette's open state.
struct WorkspaceState {
  std::string current = "Essentials";
  bool palette_open = false;
};

// The state of an editor with no display-profile reader (headless runs and tests): the readings
// stay Unsupported and the monitor status says so. The window installs the SDL reader over it.
inline ui::MonitorState readerless_monitor_state() {
  ui::MonitorState state;
  state.display_profiles.state = ui::DisplayProfiles::State::Unsupported;
  return state;
}

struct EditorApp;
using StartupCompletion = std::function<void(EditorApp &)>;

struct EditorApp {
  engine::Engine engine;
  AppServices services;
  bool background_jobs = true;
  bool pace_frames = false;
  double pacing_interval_ms = 1000.0 / 240.0;
  bool own_title_bar = true;
  // The frame draws the title bar while this is set and the screen mode is not full screen.
  bool title_bar_shown = true;
  std::string screen_mode = "standard"; // the view.screenMode command's key
  GpuStatus gpu_status;
  // The GPU canvas (gpu_canvas.hpp): absent on the CPU path and once given up.
  std::unique_ptr<GpuCanvas> gpu_canvas;
  std::map<std::uint64_t, CanvasTexture> canvas_textures; // by document id
  std::optional<std::uint64_t> gpu_canvas_document;
  std::optional<std::string> gpu_canvas_settings;
  bool canvas_drawn_on_gpu = false;
  std::optional<std::string> canvas_cpu_reason;
  std::optional<std::string> gpu_unavailable_reason;
  GpuCanvasFigures gpu_figures;
  std::optional<std::string> run_fallback;
  std::optional<ControlReceiver> control_requests;
  // Lent to the engine's command hook while a control request runs (control server only).
  std::optional<engine::CommandHook> automation_file_check;
  std::vector<JobWaitReply> job_wait_replies;
  ControlWindowState control_window;             // simulated input, screenshots and parked replies
  std::optional<std::uint64_t> last_started_job; // the job the last command left running
  std::string last_command;
  double last_command_ms = 0;
  bool quit_requested = false;
  std::optional<StartupCompletion> startup_completion;
  std::map<std::string, std::vector<double>> timings;
  std::vector<Notice> notices;
  std::uint64_t notice_counter = 0;
  std::uint32_t frame_counter = 0;
  std::shared_ptr<InWindowDialogs> dialogs = std::make_shared<InWindowDialogs>();
  bool canvas_refreshed = false;
  bool close_requested = false;
  std::string status_message;
  bool status_is_error = false;
  std::string status_readout = "dimensions"; // the status bar's chosen readout
  std::vector<DocView> views;                // one per open document, in the engine's order
  ClipboardExchange clipboard_exchange;
  bool clipboard_from_system = false; // the engine's clipboard holds an imported image
  bool clipboard_import_done = false; // one-shot: already imported for the command being run
  PreferencesSaveState prefs_save;
  PreferencePassState prefs_pass;
  StrokeTrace stroke_trace;
  DocumentAutosaveState autosave;
  StartupRecovery recovery;
  WorkspaceState workspace;
  PendingDialogs pending_dialogs;
  ui::MonitorState monitor = readerless_monitor_state();
  // This frame's answers of the pointer hooks: the pointer in the window's points, also beyond
  // the window (none when it cannot be told), and whether Caps Lock is on.
  std::optional<std::pair<float, float>> pointer;
  bool caps_lock = false;
  ScreenPicker screen_picker;
};

// The editor state over the engine and the services record, every other field at its start
// value: the engine's preferences loaded and the in-window file dialogs installed. At its end it
// fires the script event "startApplication", so the bindings see the preferences applied before
// any document of the launch opens. Never fails.
[[nodiscard]] std::unique_ptr<EditorApp> editor_app_new(engine::Engine engine,
                                                        AppServices services);

// Appends the notice; beyond three, the oldest without a dismiss key goes (the oldest of all
// when every one has a key).
void push_notice(std::vector<Notice> &notices, Notice notice);
void push_app_notice(EditorApp &app, std::string title, std::vector<std::string> lines, bool error);
// Removes every notice with the id.
void remove_notice(EditorApp &app, std::uint64_t id);

// Opens the files named at start: each made canonical where it can, sorted, and opened; a file
// that cannot be opened is reported as "Couldn't open {name}: {error}".
void open_startup_files(EditorApp &app, std::vector<std::string> paths);

// Runs the completion once the frame rule allows it (never before the third frame; with open
// documents not before the canvas refreshed unless 120 frames passed).
void poll_startup_completion(EditorApp &app);

// The value recorded as a timing sample, rounded to 0.01 ms.
void record_timing(EditorApp &app, const std::string &name, double milliseconds);

} // namespace app
