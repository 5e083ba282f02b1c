/*
 * Carries one start of the program from its arguments to its exit code. The parsed options pass a
 * chain of gates, each of which can end the process: help, version or option errors, then the
 * hand-off to a running instance, then the control configuration. What is left is gathered into an
 * AppLaunch and a WindowOptions, and run_window turns them into a RunResult. The GPU startup
 * marker, if there is one, is written before the window opens and dealt with after the run, so its
 * slot is shared with the app.
 */
#include "app/app_main.hpp"

#include "app/app_dirs.hpp"
#include "app/app_icon.hpp"
#include "app/app_launch.hpp"
#include "app/app_logger.hpp"
#include "app/crash_guard.hpp"
#include "app/editor_app.hpp"
#include "app/editor_window.hpp"
#include "app/launch_options.hpp"
#include "app/log_file.hpp"
#include "app/presentation.hpp"
#include "app/relaunch.hpp"
#include "app/startup_preferences.hpp"
#include "app/text.hpp"
#include "app/ui_state.hpp"
#include "automation/control_token.hpp"
#include "engine/preset_store.hpp"
#include "text/font_library.hpp"

#include <fmt/format.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "sorvanta";

void info(const std::string &text) { log(LogLevel::Info, kTarget, text); }
void warn(const std::string &text) { log(LogLevel::Warn, kTarget, text); }

// Help, version or collected errors end the start here.
std::optional<int> early_exit(const LaunchOptions &options) {
  // Help wins over version and both win over errors, so `--help` next to a bad option still prints
  // the usage and gives 0.
  if (options.help) {
    std::fputs(usage_text().data(), stdout);
    std::fflush(stdout);
    return 0;
  }
  if (options.version) {
    fmt::print(stdout, "lumivandre {}\n", version_text());
    std::fflush(stdout);
    return 0;
  }
  // An empty result tells main to go on. The 2 returned below stays apart from the 1 that
  // finish_run gives for a run that failed.
  if (options.errors.empty())
    return std::nullopt;
  for (const auto &error : options.errors)
    fmt::print(stderr, "lumivandre: {}\n", error);
  std::fputs("Run `lumivandre --help` for usage.\n", stderr);
  return 2;
}

void open_log() {
  // Runs after early_exit, so help, version and bad options open no log file. Without a settings
  // folder or a process logger the start simply goes on, and a failure to open the file is dropped
  // as well.
  const auto &dir = config_dir();
  AppLogger *logger = process_logger();
  if (logger == nullptr || !dir.path)
    return;
  (void)open_log_file(*logger, *dir.path / "logs", static_cast<std::uint32_t>(::getpid()));
}

// Why this start runs on its own, if it does.
std::optional<std::string> separate_reason(const LaunchOptions &options) {
  // The first reason that fits is the one reported: a portable start with `--control` names the
  // settings folder, not automation.
  if (config_dir().source != ConfigDirSource::Platform)
    return "the settings folder isn't the per-user one (portable or LUMIVANDRE_CONFIG_DIR)";
  const auto forced = env_text("LUMIVANDRE_NEW_INSTANCE");
  // The variable counts unless it is unset, empty or exactly "0". Both "1" and "false" therefore
  // ask for a new instance.
  if (options.new_instance || (forced && !forced->empty() && *forced != "0"))
    return "--new-instance";
  if (options.control_port)
    return "automation (--control) runs its own process";
  if (!options.paths_not_unicode.empty())
    return "some paths aren't valid Unicode";
  if (!options.new_process_only.empty()) {
    std::string names;
    // The separator goes before each name but the first, so two names a and b give "a, b only
    // applies to a new process".
    for (const auto &name : options.new_process_only)
      names += (names.empty() ? "" : ", ") + name;
    return names + " only applies to a new process";
  }
  return std::nullopt;
}

// The receiving process may have another working directory, so relative paths are resolved before
// they are sent. An empty path, or one that fs::absolute fails on, is passed on as given, which
// keeps one entry for each input in the same order.
std::vector<std::string> absolute_paths(const std::vector<std::string> &files) {
  std::vector<std::string> out;
  for (const auto &file : files) {
    std::error_code ec;
    const fs::path absolute = file.empty() ? fs::path() : fs::absolute(file, ec);
    out.push_back(file.empty() || ec ? file : absolute.string());
  }
  return out;
}

enum class Role { Exit, Run };

// The hand-off decision: exit after handing the files over, or run (as the primary when
// `primary` is filled).
Role decide_instance(const LaunchOptions &options, std::unique_ptr<PrimaryInstance> &primary) {
  // A reason to run separately skips the hand-off altogether. `primary` then stays null, so main
  // passes no instance state to the app and has nothing to release.
  if (auto reason = separate_reason(options)) {
    info(fmt::format("running as a separate Sorvanta: {}", *reason));
    return Role::Run;
  }
  const auto &dir = config_dir();
  if (!dir.path)
    return Role::Run;
  auto outcome = single_instance_handoff(*dir.path, absolute_paths(options.files));
  if (std::holds_alternative<HandedOff>(outcome)) {
    info(fmt::format("handed {} file(s) to the running Sorvanta", options.files.size()));
    return Role::Exit;
  }
  if (auto *separate = std::get_if<Separate>(&outcome)) {
    warn(fmt::format("starting a separate Sorvanta: {}", separate->reason));
    return Role::Run;
  }
  // HandedOff and Separate have returned above, so the primary is what remains and its ownership
  // moves to the caller. A further alternative in the outcome would make this std::get throw, so
  // it would need its own branch first.
  primary = std::move(std::get<std::unique_ptr<PrimaryInstance>>(outcome));
  return Role::Run;
}

// The control configuration, or the exit code 2 after its message.
std::expected<std::optional<ControlConfig>, int> configure_control(const LaunchOptions &options) {
  // No port is a success that holds an empty optional, which main must keep apart from the
  // unexpected exit code.
  if (!options.control_port)
    return std::nullopt;
  const auto sources =
      automation::token_sources_from_env(options.control_token, options.control_token_file);
  auto token = automation::resolve_serve_token(sources);
  if (!token) {
    fmt::print(stderr, "lumivandre: cannot configure control authentication: {}\n",
               token.error().display());
    return std::unexpected(2);
  }
  // A supplied token is not echoed and a token file is named by its path. The token itself is
  // printed only when neither was given.
  if (sources.token)
    std::fputs("lumivandre: using supplied control token\n", stderr);
  else if (sources.token_file)
    fmt::print(stderr, "lumivandre: control token file: {}\n", *sources.token_file);
  else
    fmt::print(stderr, "lumivandre: control token: {}\n", *token);
  auto roots = automation::AutomationRoots::open(options.automation_read_root,
                                                 options.automation_write_root);
  if (!roots) {
    fmt::print(stderr, "lumivandre: cannot configure automation workspace: {}\n",
               roots.error().display());
    return std::unexpected(2);
  }
  return ControlConfig{*token, *options.control_port, std::move(*roots)};
}

// What plan_gpu leaves for the rest of main: the plan and the presentation shape the window and
// the app, while `previous` and `marker` are needed once more after the run.
struct GpuSteps {
  gpu_startup::Plan plan;
  std::optional<gpu_startup::MarkerRecord> previous;
  std::shared_ptr<gpu_startup::MarkerSlot> marker;
  presentation::PresentationSettings presentation;
  PerformancePreferences performance;
  double milliseconds = 0;
};

GpuSteps plan_gpu(const LaunchOptions &options) {
  // The time covers the preferences, the marker, the plan and the presentation. A steady clock
  // keeps a change of the system time out of the figure, which is logged and also handed to the
  // app.
  const auto started = std::chrono::steady_clock::now();
  GpuSteps steps;
  steps.performance = read_performance_preferences(preferences_path());
  const auto &dir = config_dir();
  // The old record has to be read before write_marker below replaces it: compute_plan takes it as
  // input, and settle_marker may write it back.
  auto read = gpu_startup::read_marker(dir.path);
  steps.marker = read.slot;
  steps.previous = read.previous;
  steps.plan = gpu_startup::compute_plan({options.safe_gpu, steps.performance.rendering_mode,
                                          steps.performance.gpu_backend,
                                          env_text(gpu_startup::kBackendVariable), read.previous});
  if (steps.previous)
    warn(gpu_startup::previous_start_warning(*steps.previous, steps.plan));
  {
    // The slot is shared, so its marker is tested and written under one hold of the lock. A start
    // without a marker skips the write, and a failed write only warns.
    std::lock_guard guard(steps.marker->lock);
    if (steps.marker->marker)
      if (auto error = gpu_startup::write_marker(*steps.marker->marker,
                                                 gpu_startup::plan_record(steps.plan)))
        warn(fmt::format("GPU startup marker: {}", *error));
  }
  steps.presentation = presentation::resolve(
      {steps.performance.low_latency_drawing,
       presentation::option_or_env(options.present_mode, "LUMIVANDRE_PRESENT_MODE"),
       presentation::option_or_env(options.frame_latency, "LUMIVANDRE_FRAME_LATENCY")});
  for (const auto &warning : steps.presentation.warnings)
    log(LogLevel::Warn, "sorvanta::presentation", warning);
  info(fmt::format("presentation: {}", steps.presentation.summary));
  steps.milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  info(fmt::format("GPU startup: {} ({:.2f} ms)", gpu_startup::plan_debug(steps.plan),
                   steps.milliseconds));
  return steps;
}

// After the run, unless a relaunch is due: the marker is removed, or restores the previous
// start's record after a failure that was not the GPU's.
void settle_marker(const GpuSteps &steps, const RunResult &result) {
  // No marker in the slot means there is nothing to settle.
  auto marker = steps.marker->take();
  if (!marker)
    return;
  // Writing the old record back replaces the one from plan_gpu, so the next start reads the same
  // history as this one did. A GpuFailure gets here only when after_run has ruled out a relaunch,
  // and its marker is closed as after a normal close.
  if (result.status == RunStatus::OtherFailure && steps.previous) {
    if (auto error = gpu_startup::write_marker(*marker, *steps.previous))
      warn(fmt::format("couldn't restore previous GPU startup marker: {}", *error));
    return;
  }
  gpu_startup::close_marker(*marker);
}

int finish_run(const RunResult &result) {
  if (result.status == RunStatus::Closed)
    return 0;
  fmt::print(stderr, "Error: {}\n", result.error);
  return 1;
}

int after_run(const GpuSteps &steps, bool app_created, const RunResult &result,
              const std::vector<std::string> &args) {
  // A relaunch needs a GPU failure, a plan without an `env` value and a backend other than Cpu.
  // Without the last condition a failing CPU start could relaunch itself again and again. For
  // example, a GPU failure under Auto qualifies, while the same failure under Cpu ends with 1.
  const bool relaunch_due = result.status == RunStatus::GpuFailure && !steps.plan.env &&
                            steps.plan.backend != GpuBackend::Cpu;
  if (!relaunch_due) {
    settle_marker(steps, result);
    return finish_run(result);
  }
  // Once the app has been created, the failure is reported without a relaunch, and the marker slot
  // is left as it is.
  if (app_created)
    return finish_run(result);
  // The marker is closed before the new process starts, because that process reads and writes a
  // marker during its own start.
  if (auto marker = steps.marker->take())
    gpu_startup::close_marker(*marker);
  auto started = relaunch_cpu_compatibility(args, result.error);
  // The new process carries on, so this one ends with 0. If it could not be started, the original
  // run error is still printed and gives 1; an empty relaunch error adds no log line.
  if (started)
    return 0;
  if (!started.error().empty())
    log(LogLevel::Error, kTarget,
        fmt::format("could not start CPU compatibility mode: {}", started.error()));
  return finish_run(result);
}

} // namespace

// Being inside the namespace, this is an ordinary function and not the program's entry point, so
// the global main has to call it. The logger comes first so that the later steps can log.
int main(int argc, char **argv) {
  (void)install_process_logger(LogFilter::parse(env_bytes(kLogFilterVariable)));
  crash_guard::install_panic_hook();
  // Only starts the system font scan in the background; the window asks for the fonts later.
  (void)text::font_library_new();
  // The range leaves out the program name, so argc must be at least 1. The same list is handed to
  // the relaunch after a GPU failure.
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string immediate;
  const LaunchOptions options =
      parse_launch_options(LaunchEnvironment::from_process(), args, immediate);
  // Written before early_exit, so this text appears even when the start ends there.
  std::fputs(immediate.c_str(), stderr);
  if (auto code = early_exit(options))
    return *code;
  // Opened before decide_instance, so that the outcome of the hand-off can reach the file.
  open_log();

  std::unique_ptr<PrimaryInstance> primary;
  if (decide_instance(options, primary) == Role::Exit)
    return 0;
  auto control = configure_control(options);
  if (!control)
    return control.error();
  std::optional<engine::Receiver<engine::LoadedPresets>> presets;
  // The loader gets going before the GPU plan and the window, and the app receives its results
  // through this receiver. Without a settings folder there is no receiver.
  if (const auto &settings = config_dir().path)
    presets = engine::spawn_preset_loader(*settings / "Presets");

  // Read once and used twice, as it stands for the window and negated for the app, so the two
  // can't disagree about who draws the title bar.
  const bool system_title_bar = read_system_title_bar(preferences_path());
  WindowOptions window;
  window.icon = decode_window_icon(builtin_icon_png());
  if (const auto &settings = config_dir().path) {
    window.state_path = *settings / kUiStateName;
    // Both calls look at the same file, so the check has to come before the question of centring.
    check_saved_window_state(*window.state_path);
    window.centered = window_opens_centred(*window.state_path);
  }
  GpuSteps steps = plan_gpu(options);

  AppLaunch launch;
  launch.preset_results = std::move(presets);
  launch.presentation_summary = steps.presentation.summary;
  launch.open_paths = options.files;
  launch.unreadable_paths = options.paths_not_unicode;
  // The outer value is known to be there because the error case returned above. The optional
  // inside is still empty when no control port was given.
  launch.control = std::move(*control);
  launch.stroke_trace =
      options.stroke_trace ? options.stroke_trace : env_text("LUMIVANDRE_STROKE_TRACE");
  launch.plan = steps.plan;
  launch.marker = steps.marker;
  launch.instance_state = primary ? primary->shared() : nullptr;
  launch.gpu_start_ms = steps.milliseconds;
  launch.pace_frames = steps.presentation.pace_frames;
  launch.own_title_bar = !system_title_bar;
  launch.rendering_mode = steps.performance.rendering_mode;
  // Any value, also an empty one, keeps the canvas on the CPU.
  launch.gpu_canvas_allowed = !env_bytes("LUMIVANDRE_CPU_CANVAS").has_value();
  launch.backend_preference = steps.performance.gpu_backend;
  // These handles are copied before `launch` is moved into the app, as after_run still needs the
  // flag when `launch` has been emptied.
  const auto app_created = launch.app_created;
  const auto note = launch.adapter_note;

  window.system_title_bar = system_title_bar;
  window.present_mode = steps.presentation.mode;
  window.frame_latency = steps.presentation.latency;
  // The third value is true only for Auto or Cpu in a plan without an `env` value. Auto alone
  // gives true; Auto with `env` set, or another backend, gives false.
  const GpuSetup gpu{steps.plan.backend, steps.plan.env.has_value(),
                     !steps.plan.env && (steps.plan.backend == GpuBackend::Auto ||
                                         steps.plan.backend == GpuBackend::Cpu),
                     steps.marker, note};
  // The callback moves `launch` out, so it can build the app only once; a second call would start
  // from a moved-from value.
  const RunResult result = run_window(window, gpu, [&](const CreationContext &context) {
    return create_app(std::move(launch), context);
  });
  // Given up before after_run, which may start a replacement process. If this process still
  // counted as the primary, the replacement could hand its files to a process that is about to
  // exit.
  if (primary)
    primary->release();
  return after_run(steps, app_created->load(), result, args);
}

} // namespace app
