/*
 * Builds the editor from the launch settings and the window context, then connects it to the
 * control server, the shared single-instance state, the X11 pointer and screen capture, and the
 * window frame. create_app runs the steps in an order that matters: the services exist before
 * hooks are set on them, and the GPU status is filled before the run fallback is derived from it.
 * Optional parts are skipped when the launch or context lacks what they need. The last step is
 * left as the startup_completion callback, which closes the GPU marker and may store the backend
 * preference.
 */
#include "app/app_launch.hpp"

#include "app/app_dirs.hpp"
#include "app/app_logger.hpp"
#include "app/cursor.hpp"
#include "app/editor_app.hpp"
#include "app/recovery_migration.hpp"
#include "app/text.hpp"
#include "editor_ui/translate.hpp"
#include "engine/catalogue.hpp"
#include "engine/run_command.hpp"
#include "window/sdl_window_placement.hpp"
#include "x11_screen_capture.hpp"
#include "x11_screen_pointer.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace app {

namespace {

// Gives the plan's reason and the adapter note as one text, "reason. note" when both exist,
// whichever one is present otherwise, or nothing. The note is copied under its lock, the same one
// select_adapter writes it under.
std::optional<std::string> joined_fallback(const AppLaunch &launch) {
  std::optional<std::string> note;
  {
    std::lock_guard guard(launch.adapter_note->lock);
    note = launch.adapter_note->note;
  }
  if (launch.plan.reason && note)
    return *launch.plan.reason + ". " + *note;
  return launch.plan.reason ? launch.plan.reason : note;
}

void fill_gpu_status(EditorApp &app, const AppLaunch &launch, const CreationContext &context) {
  GpuStatus &status = app.gpu_status;
  status.preference = backend_word(launch.backend_preference);
  status.renderer = launch.presentation_summary;
  // A plan that came from the environment is reported as "env" and not by its backend's name.
  status.selected = launch.plan.env ? "env" : std::string(backend_word(launch.plan.backend));
  status.fallback = joined_fallback(launch);
  status.compositor = "cpu";
  if (launch.stroke_trace)
    set_stroke_trace(app, *launch.stroke_trace);
  if (!context.adapter)
    return;
  record_gpu_adapter(status, *context.adapter);
  if (context.adapter->device_type == "cpu") {
    // Replaces the joined text set above, unless CPU rendering was the chosen mode and a software
    // adapter is therefore no fallback.
    if (launch.rendering_mode != RenderingMode::Cpu)
      status.fallback = "No compatible hardware graphics adapter; using software graphics.";
    return;
  }
  // The GPU canvas belongs to the canvas view; until it exists the window draws the CPU
  // composite, so a hardware adapter leaves the compositor on the CPU as well.
}

void set_run_fallback(EditorApp &app, const AppLaunch &launch) {
  // A startup failure passed in through the environment takes precedence over the GPU status. The
  // value is raw bytes, so one that is not UTF-8 is ignored and the rule below decides.
  if (auto failure = env_bytes("LUMIVANDRE_GPU_STARTUP_FAILURE"); failure && is_utf8(*failure)) {
    app.run_fallback = *failure;
    return;
  }
  if (app.gpu_status.compositor == "cpu" && launch.rendering_mode != RenderingMode::Cpu &&
      app.gpu_status.fallback)
    app.run_fallback = app.gpu_status.fallback;
}

void start_control(EditorApp &app, AppLaunch &launch, const CreationContext &context) {
  if (!launch.control)
    return;
  // A failed bind does not stop the launch: the server has printed the reason, and the receiver
  // stored below simply gets no requests.
  auto [sender, receiver] = engine::make_channel<PendingControlRequest>();
  (void)start_control_server(launch.control->port, launch.control->token, std::move(sender),
                             context.repaint);
  app.control_requests = std::move(receiver);
}

// Every command a control request runs, also one an action plays, passes the automation
// command check before it runs.
void install_automation_file_check(EditorApp &app) {
  if (app.services.automation_gate)
    app.automation_file_check = app.services.automation_gate;
}

void connect_single_instance(EditorApp &app, const AppLaunch &launch,
                             const CreationContext &context) {
  if (!launch.instance_state)
    return;
  {
    // Checking for waiting paths and publishing the repaint callback under one lock leaves no gap:
    // a path added earlier triggers a repaint here, and one added later finds the callback in
    // place.
    std::lock_guard guard(launch.instance_state->lock);
    if (!launch.instance_state->pending.empty() && context.repaint)
      context.repaint();
    launch.instance_state->repaint = context.repaint;
  }
  // The lambda keeps its own handle to the shared state, since `launch` is gone once create_app
  // returns.
  app.services.pending_opens = [shared = launch.instance_state] {
    return take_pending_opens(*shared);
  };
}

// Both services read through the same shared pointer source instead of opening one each.
void install_pointer_hooks(EditorApp &app) {
  const PointerSource pointer = shared_reading(x11_pointer_source());
  app.services.pointer_position = PointerPosition(pointer, window_client_area);
  app.services.caps_lock_on = [pointer] { return caps_lock_on(pointer); };
}

// Fitted once now, then by the frame loop every frame.
void install_window_frame(EditorApp &app, const AppLaunch &launch, const CreationContext &context) {
  if (!launch.own_title_bar)
    return;
  SDL_Window *window = find_top_level_window(context.window);
  if (window == nullptr)
    return;
  WindowCalls calls = sdl_window_calls(window, context.repaint);
  place_window(calls);
  // Takes over the calls after the first fit above, so the move has to come last.
  app.services.window_frame = [calls = std::move(calls)] { place_window(calls); };
}

void install_screen_picker(EditorApp &app, const CreationContext &context) {
  if (!context.displays)
    return;
  // `displays` is called at each pick and not once here, so the picker works with the display
  // layout of that moment.
  app.services.screen_color_picker = [displays = context.displays, repaint = context.repaint] {
    return screen_color_picker(x11_capture_facility(), displays(), repaint);
  };
}

void post_startup_notices(EditorApp &app, const AppLaunch &launch) {
  if (!launch.unreadable_paths.empty()) {
    const std::string_view message =
        ui::tr("{path}: the path is not valid Unicode; rename the file and open it again.");
    std::vector<std::string> lines;
    // All unreadable paths share one notice, with one line per path.
    for (const auto &path : launch.unreadable_paths)
      lines.push_back(ui::fill_placeholders(message, {{"path", path}}));
    push_app_notice(app, std::string(ui::tr("Could not open")), std::move(lines), true);
  }
  if (const auto &warning = config_dir().warning)
    push_app_notice(app, "Portable mode is off", {*warning}, false);
}

} // namespace

void record_gpu_adapter(GpuStatus &status, const gpu_startup::AdapterInfo &adapter) {
  status.adapter_name = adapter.name;
  status.adapter_backend = adapter.backend;
  status.device_type = adapter.device_type;
  status.driver = adapter.driver;
}

// Closes the startup marker whether or not there is a backend to remember. The preference is
// written only when it differs from the current one, and a failed write is logged without
// disturbing the running editor.
void finish_gpu_startup(EditorApp &app, gpu_startup::MarkerSlot &slot,
                        std::optional<GpuBackend> remember, GpuBackend current) {
  if (auto marker = slot.take())
    gpu_startup::close_marker(*marker);
  if (!remember || *remember == current)
    return;
  const std::string word(backend_word(*remember));
  auto set = engine::run_command(app.engine, "prefs.set",
                                 {{"path", "performance.gpuBackend"}, {"value", word}});
  if (!set)
    log(LogLevel::Warn, "sorvanta",
        fmt::format("couldn't remember GPU backend {}: {}", word, set.error().display()));
}

std::unique_ptr<EditorApp> create_app(AppLaunch launch, const CreationContext &context) {
  // Set before any other step, so it reads true even if a later one throws.
  launch.app_created->store(true);
  std::shared_ptr<const automation::AutomationRoots> roots;
  // Without control the roots stay null, and build_services receives them that way.
  if (launch.control)
    roots = std::make_shared<const automation::AutomationRoots>(launch.control->policy);
  AppServices services = build_services(prepare_recovery_folder(config_dir()), std::move(roots));
  services.preset_results = std::move(launch.preset_results);
  auto app = editor_app_new(engine::engine_new(engine::command_catalogue()), std::move(services));
  app->pace_frames = launch.pace_frames;
  // 240 passes per second, about 4.17 ms apart.
  app->pacing_interval_ms = 1000.0 / 240.0;
  app->own_title_bar = launch.own_title_bar;
  app->background_jobs = !env_bytes("LUMIVANDRE_INLINE_JOBS").has_value();
  fill_gpu_status(*app, launch, context);
  init_gpu_canvas(*app, launch, context);
  // Reads the compositor and fallback fields, so it has to follow the two calls above.
  set_run_fallback(*app, launch);
  record_timing(*app, "gpuSentinel", launch.gpu_start_ms);
  // Empty for a CPU plan or one not marked to be remembered, so neither overwrites the stored
  // preference.
  const std::optional<GpuBackend> remember =
      launch.plan.backend == GpuBackend::Cpu || !launch.plan.remember
          ? std::nullopt
          : std::optional(launch.plan.backend);
  // Captures copies of what it needs, because it runs after `launch` has been destroyed.
  app->startup_completion = [slot = launch.marker, remember,
                             current = launch.backend_preference](EditorApp &editor) {
    finish_gpu_startup(editor, *slot, remember, current);
  };
  start_control(*app, launch, context);
  install_automation_file_check(*app);
  connect_single_instance(*app, launch, context);
  install_pointer_hooks(*app);
  install_window_frame(*app, launch, context);
  install_screen_picker(*app, context);
  // Only open_paths is moved away; the notices posted next read unreadable_paths, which is still
  // intact.
  open_startup_files(*app, std::move(launch.open_paths));
  post_startup_notices(*app, launch);
  return app;
}

} // namespace app
