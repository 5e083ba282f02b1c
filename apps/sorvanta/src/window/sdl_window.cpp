/*
 * Runs the editor's main window from start to close on one OpenGL context made through SDL. The
 * start goes in steps that depend on each other: back end check, SDL window and context, adapter
 * check, ImGui, then the application itself. After that a loop waits for events, runs the logic,
 * builds the ImGui frame, draws it and swaps, until a quit event, a close request or a test hook
 * ends it. Other code reaches the loop through a wake event that cuts its wait short. The context
 * must outlive what was uploaded to it, so the teardown runs in the reverse order.
 */
#include "app/editor_window.hpp"

#include "app/app_logger.hpp"
#include "app/editor_app.hpp"
#include "app/preferences_save.hpp"
#include "app/text.hpp"
#include "app/ui_state.hpp"
#include "display_profile_reader.hpp"
#include "edit_shortcuts.hpp"
#include "editor_frame.hpp"
#include "injected_input.hpp"
#include "monitor_report.hpp"
#include "process_clock.hpp"
#include "sdl_window_controls.hpp"
#include "window_capture.hpp"
#include "x11_screen_displays.hpp"

#include "editor_ui/font_plugins.hpp"
#include "editor_ui/window_memory.hpp"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <epoxy/gl.h>
#include <fmt/format.h>
#include <imgui.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <tuple>

namespace app {

namespace {

// The loop has no branch for this event: its arrival alone ends the wait, and a frame follows.
constexpr std::uint32_t kWakeEvent = SDL_USEREVENT;

// Settings for automated runs, read from the environment once before the loop. A screenshot path
// makes the run end after one picture, taken when the startup is complete and at least `documents`
// documents are open.
struct TestHooks {
  std::optional<std::string> screenshot;
  std::size_t documents = 0;
  bool first_frame_exit = false;

  static TestHooks from_env() {
    TestHooks hooks;
    hooks.screenshot = env_text("SORVANTA_TEST_SCREENSHOT");
    if (auto documents = env_text("SORVANTA_TEST_DOCUMENTS"))
      hooks.documents = static_cast<std::size_t>(std::strtoul(documents->c_str(), nullptr, 10));
    // Only the presence of the variable counts; its value is not looked at.
    hooks.first_frame_exit = env_bytes("SORVANTA_TEST_FIRST_FRAME_EXIT").has_value();
    return hooks;
  }
};

// Needs a current context. glGetString gives null on an error, which becomes an empty text because
// a std::string must not be built from null.
std::string gl_text(GLenum name) {
  const auto *text = reinterpret_cast<const char *>(glGetString(name));
  return text ? text : "";
}

gpu_startup::AdapterInfo read_adapter() {
  gpu_startup::AdapterInfo adapter;
  adapter.name = gl_text(GL_RENDERER);
  adapter.backend = "gl";
  // These are names under which software rasterisers report themselves. The resulting "cpu" is the
  // word that facts_of compares to tell a software adapter from the rest.
  const bool software = adapter.name.find("llvmpipe") != std::string::npos ||
                        adapter.name.find("softpipe") != std::string::npos ||
                        adapter.name.find("Software") != std::string::npos;
  adapter.device_type = software ? "cpu" : "other";
  adapter.driver = gl_text(GL_VENDOR);
  adapter.driver_info = gl_text(GL_VERSION);
  return adapter;
}

crash_guard::AdapterFacts facts_of(const gpu_startup::AdapterInfo &adapter) {
  return {0, crash_guard::AdapterBackend::Gl,
          adapter.device_type == "cpu" ? crash_guard::DeviceType::Cpu
                                       : crash_guard::DeviceType::Other,
          true};
}

// Acts on the current context, so it comes after open_window. Modes other than the two automatic
// ones get plain vertical sync.
void set_swap_interval(presentation::PresentationMode mode) {
  using presentation::PresentationMode;
  if (mode == PresentationMode::AutoNoVsync) {
    SDL_GL_SetSwapInterval(0);
  } else if (mode == PresentationMode::AutoVsync) {
    // -1 asks for adaptive sync, where a late frame is shown at once instead of waiting for the
    // next refresh. Drivers without it return an error, and plain sync takes its place.
    if (SDL_GL_SetSwapInterval(-1) != 0)
      SDL_GL_SetSwapInterval(1);
  } else {
    SDL_GL_SetSwapInterval(1);
  }
}

// The loop calls this after drawing and before the swap. A failed encoding or write is only
// logged, and the loop ends afterwards in either case.
void write_screenshot(EditorApp &app, SDL_Window *window, const std::string &path) {
  const CapturedImage image = capture_window(window, 0);
  auto png = app.services.encode_png(image.width, image.height, image.rgba);
  if (!png) {
    log(LogLevel::Error, "sorvanta", fmt::format("screenshot {}: {}", path, png.error()));
    return;
  }
  if (auto failed = app.services.write_file(path, *png))
    log(LogLevel::Error, "sorvanta", fmt::format("screenshot {}: {}", path, *failed));
}

// Owns what open_window and set_up_imgui create. They fill it step by step, so a return halfway
// leaves the later members null or false and the destructor skips those.
struct Window {
  SDL_Window *window = nullptr;
  SDL_GLContext context = nullptr;
  bool imgui = false;
  // The chrome's plug-ins hold on to the controls until the context is gone.
  std::unique_ptr<SdlWindowControls> controls;
  DocumentTexture brand;

  ~Window() {
    // Textures and the ImGui renderer are released with GL calls and therefore go before the
    // context; the context goes before the window it was made for. Members are destroyed after
    // this body, so `controls` is still there throughout.
    release_texture(brand);
    if (imgui) {
      ImGui_ImplOpenGL3_Shutdown();
      ImGui_ImplSDL2_Shutdown();
      // Takes the context as its key, so it must run while that context still exists.
      ui::forget_window_memory(ImGui::GetCurrentContext());
      ImGui::DestroyContext();
    }
    if (context)
      SDL_GL_DeleteContext(context);
    if (window)
      SDL_DestroyWindow(window);
    // SDL_Quit is left to the process end: it would unload the GL driver and close the session
    // bus, whose own allocations the leak checker then reports without naming the driver.
  }
};

// Decides before any window exists; an empty result means go on. A back end set through the
// environment or the CPU one passes at once, so the simulated failure does not reach them either.
std::optional<RunResult> refuse_backend(const GpuSetup &gpu) {
  if (gpu.backend_from_env || gpu.backend == GpuBackend::Cpu)
    return std::nullopt;
  if (auto simulated = env_text("SORVANTA_TEST_GPU_FAILURE"))
    return RunResult{RunStatus::GpuFailure, *simulated};
  if (gpu.backend == GpuBackend::Vulkan || gpu.backend == GpuBackend::Dx12 ||
      gpu.backend == GpuBackend::Metal)
    return RunResult{RunStatus::GpuFailure,
                     fmt::format("the {} back end is not available on this platform",
                                 backend_word(gpu.backend))};
  return std::nullopt;
}

// A saved size wins over the one in the options, which only fills the gap on a first run or
// without a state file. The minimum size comes from the options each time, and the adjustment runs
// last, on the complete geometry.
WindowGeometry restored_geometry(const WindowOptions &options) {
  WindowGeometry geometry;
  if (options.state_path)
    geometry = saved_window_geometry(*options.state_path);
  if (!geometry.size)
    geometry.size = std::pair{options.width, options.height};
  geometry.min_size = std::pair{double(options.min_width), double(options.min_height)};
  return adjust_window_geometry(geometry);
}

// The surface borrows the icon's pixels, four bytes each and without row padding, and SDL only
// reads them, which makes the const_cast acceptable. SDL keeps its own copy of the icon, so the
// surface can be freed at once.
void set_icon(SDL_Window *window, const WindowIcon &icon) {
  SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint8_t *>(icon.rgba.data()), int(icon.width), int(icon.height), 32,
      int(icon.width) * 4, SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr)
    return;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

// Runs about every 30 seconds and once more after the loop, so that a crash loses little. Without
// a state path nothing is kept.
void save_window_state(SDL_Window *window, const WindowOptions &options) {
  if (!options.state_path)
    return;
  WindowGeometry geometry;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  SDL_GetWindowPosition(window, &x, &y);
  SDL_GetWindowSize(window, &width, &height);
  geometry.position = std::pair{x, y};
  geometry.size = std::pair{width, height};
  save_window_geometry(*options.state_path, geometry);
  save_toolkit_memory(*options.state_path);
}

// Fills `out` and returns a failure, or nothing on success. A failed SDL start is OtherFailure,
// while a missing window or context counts as GpuFailure.
std::optional<RunResult> open_window(Window &out, const WindowOptions &options,
                                     const GpuSetup &gpu) {
  // Mesa reads this variable when its driver is loaded, so it has to be set before SDL touches
  // OpenGL.
  if (gpu.backend == GpuBackend::Cpu)
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    return RunResult{RunStatus::OtherFailure, SDL_GetError()};
  // SDL uses these attributes when it creates the window and the context; set later they would
  // have no effect. Core 3.3 matches the "#version 330" given to the ImGui renderer.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (!options.system_title_bar)
    flags |= SDL_WINDOW_BORDERLESS;
  const WindowGeometry geometry = restored_geometry(options);
  int x = int(SDL_WINDOWPOS_CENTERED);
  int y = int(SDL_WINDOWPOS_CENTERED);
  // A saved position is used only when the options do not ask for a centred window; otherwise
  // SDL's centring marks stay in x and y.
  if (!options.centered && geometry.position)
    std::tie(x, y) = *geometry.position;
  out.window = SDL_CreateWindow(options.title.c_str(), x, y, geometry.size->first,
                                geometry.size->second, flags);
  if (out.window == nullptr)
    return RunResult{RunStatus::GpuFailure, SDL_GetError()};
  SDL_SetWindowMinimumSize(out.window, options.min_width, options.min_height);
  if (options.icon)
    set_icon(out.window, *options.icon);
  out.context = SDL_GL_CreateContext(out.window);
  if (out.context == nullptr)
    return RunResult{RunStatus::GpuFailure, SDL_GetError()};
  SDL_GL_MakeCurrent(out.window, out.context);
  return std::nullopt;
}

// Pushing an SDL event is allowed from other threads, so background work can call this to get a
// frame drawn without waiting for the timeout.
void wake_frame_loop() {
  SDL_Event wake{};
  wake.type = kWakeEvent;
  SDL_PushEvent(&wake);
}

// Needs the GL context to be current. The flag that makes the destructor shut ImGui down is set
// only after both back ends are up.
void set_up_imgui(Window &window, const WindowOptions &options) {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  // ImGui's settings live in ui.json beside the window's, not in a file of its own.
  ImGui::GetIO().IniFilename = nullptr;
  if (options.state_path)
    load_toolkit_memory(*options.state_path);
  ImGui::StyleColorsDark();
  ImGui_ImplSDL2_InitForOpenGL(window.window, window.context);
  ImGui_ImplOpenGL3_Init("#version 330");
  window.imgui = true;
  window.controls = std::make_unique<SdlWindowControls>(window.window, wake_frame_loop);
  if (!options.system_title_bar)
    window.controls->enable_resize_edges();
  install_window_chrome(ImGui::GetCurrentContext(), *window.controls);
  if (options.icon)
    window.brand = upload_rgba(options.icon->rgba, options.icon->width, options.icon->height);
}

// A fallback font added after the last frame, or fonts rebuilt for a new interface language,
// changed the atlas: its texture goes up again before the next frame draws with it.
void refresh_font_texture(bool fonts_rebuilt) {
  // Asked before the test below, so that the call is made even when `fonts_rebuilt` alone already
  // settles it.
  const bool fallback_added = ui::take_font_atlas_rebuilt();
  if (!fallback_added && !fonts_rebuilt)
    return;
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  ImGui_ImplOpenGL3_CreateFontsTexture();
}

// The control methods' commands to the main window; sizes are in points.
WindowCommands window_commands(SDL_Window *window) {
  WindowCommands commands;
  commands.focus = [window] {
    SDL_ShowWindow(window);
    SDL_RestoreWindow(window);
    SDL_RaiseWindow(window);
  };
  // Rounds to the nearest whole point: 799.6 becomes 800, where a plain conversion would cut it to
  // 799.
  commands.resize = [window](float width, float height) {
    SDL_SetWindowSize(window, int(std::lround(width)), int(std::lround(height)));
  };
  commands.repaint = wake_frame_loop;
  return commands;
}

double seconds_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The CPU plan draws through the software rasteriser and keeps the canvas on the CPU.
GpuCanvasFactory window_gpu_canvas(const GpuSetup &gpu) {
  if (gpu.backend == GpuBackend::Cpu)
    return {};
  return make_window_gpu_canvas;
}

} // namespace

// Blocks until the window closes and must have SDL's video thread to itself. `gpu.marker` has to
// be set, and `gpu.note` too when `choose_adapter` is. A failure before the application is created
// comes back as a result, with `window` cleaning up what was opened.
RunResult run_window(const WindowOptions &options, const GpuSetup &gpu, const AppFactory &create) {
  if (auto refused = refuse_backend(gpu))
    return *refused;
  Window window;
  if (auto failed = open_window(window, options, gpu))
    return *failed;
  // The GL strings can be read only now that open_window has made the context current.
  const gpu_startup::AdapterInfo adapter = read_adapter();
  if (gpu.choose_adapter) {
    auto chosen = crash_guard::select_adapter({facts_of(adapter)}, gpu.backend, *gpu.note);
    if (!chosen)
      return {RunStatus::GpuFailure, chosen.error()};
  }
  gpu_startup::record_adapter(*gpu.marker, adapter);
  set_swap_interval(options.present_mode);

  set_up_imgui(window, options);

  CreationContext context{adapter, wake_frame_loop, x11_display_list(window.window)};
  context.gpu_canvas = window_gpu_canvas(gpu);
  context.window = window.window;
  std::unique_ptr<EditorApp> app = create(context);
  install_monitor_notices(*app);
  install_display_reader(app->monitor, display_profile_reader(sdl_display_query(window.window)));
  app->control_window.commands = window_commands(window.window);
  const TestHooks hooks = TestHooks::from_env();
  FrameState state;
  state.chrome.window = window.controls.get();
  state.chrome.brand_texture =
      reinterpret_cast<void *>(static_cast<std::uintptr_t>(window.brand.texture));
  bool running = true;
  auto next_save = SDL_GetTicks64() + 30000;
  while (running && !app->close_requested) {
    SDL_Event event;
    // A running screen pick follows the pointer also beyond the window, which sends no events.
    const bool frames_due = app->startup_completion || hooks.screenshot ||
                            control_wants_frames(app->control_window) ||
                            screen_pick_running(app->screen_picker);
    // 16 ms gives about 60 frames a second while something is in progress, 100 ms about ten when
    // idle. The controls may shorten either for a window move or a requested repaint.
    const int wait_ms = window.controls->wait_ms(frames_due ? 16 : 100);
    // The first event ends the wait and the inner loop empties the queue, so one frame answers a
    // whole burst. A timeout falls through and draws a frame as well.
    if (SDL_WaitEventTimeout(&event, wait_ms)) {
      do {
        ImGui_ImplSDL2_ProcessEvent(&event);
        // Real mouse input takes over from a pointer position that was injected earlier.
        if (event.type == SDL_MOUSEMOTION || event.type == SDL_MOUSEBUTTONDOWN)
          forget_injected_pointer(app->control_window);
        if (event.type == SDL_QUIT)
          running = false;
        // SDL allocates the dropped path and leaves freeing it to the receiver.
        if (event.type == SDL_DROPFILE && event.drop.file != nullptr) {
          open_startup_files(*app, {event.drop.file});
          SDL_free(event.drop.file);
        }
      } while (SDL_PollEvent(&event));
    }
    if (app->services.window_frame)
      app->services.window_frame();
    window.controls->follow_move();
    frame_logic(*app);
    // The settings may rebuild the fonts, and the texture must match the atlas before the new
    // frame starts to use it.
    refresh_font_texture(sync_chrome_settings(*app, state.chrome));
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // After the SDL back end, which writes the real mouse state into ImGui, and before NewFrame,
    // which takes the input in: elsewhere the injected input would be overwritten or arrive a
    // frame late.
    deliver_injected_input(app->control_window);
    const auto ui_start = std::chrono::steady_clock::now();
    ImGui::NewFrame();
    // No shortcut runs while the user picks a screen colour.
    if (!screen_pick_shown(app->screen_picker))
      run_clipboard_shortcuts(*app);
    draw_frame(*app, state);
    ImGui::Render();
    // The time covers building the ImGui frame up to its draw lists, not the GL drawing or the
    // swap below.
    record_ui_pass(
        app->control_window,
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - ui_start)
            .count(),
        seconds_now());
    int width = 0;
    int height = 0;
    // The viewport is in pixels, which on a high-density display are more than the window's size
    // in points.
    SDL_GL_GetDrawableSize(window.window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(0.13f, 0.13f, 0.14f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // Captures come between drawing and swapping, because the back buffer's content is undefined
    // after a swap.
    take_requested_captures(app->control_window, window.window);
    ++app->frame_counter;
    if (SDL_GetTicks64() >= next_save) {
      save_window_state(window.window, options);
      next_save = SDL_GetTicks64() + 30000;
    }
    const bool shot_due = hooks.screenshot && !app->startup_completion &&
                          app->engine.documents.size() >= hooks.documents;
    if (shot_due) {
      write_screenshot(*app, window.window, *hooks.screenshot);
      running = false;
    }
    SDL_GL_SwapWindow(window.window);
    // Checked after the swap, so the printed time includes presenting the first frame.
    if (hooks.first_frame_exit) {
      std::fprintf(stderr, "first frame %.1f ms, rss %ld KiB\n", process_uptime_ms(),
                   resident_kib());
      running = false;
    }
  }
  // The geometry is read while the window still exists. The frame state and the application are
  // then released explicitly while the context is alive; `window`, declared before them, is
  // destroyed last.
  save_window_state(window.window, options);
  save_pending_preferences(*app);
  release_frame_state(state);
  app.reset();
  return {RunStatus::Closed, {}};
}

} // namespace app
