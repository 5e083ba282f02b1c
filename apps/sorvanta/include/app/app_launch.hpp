#pragma once
// What the program entry settles before the window opens, handed in one record to the
// application creation, which consumes it.

#include "app/crash_guard.hpp"
#include "app/gpu_canvas.hpp"
#include "app/gpu_startup.hpp"
#include "app/screen_color.hpp"
#include "app/single_instance.hpp"

#include "automation/automation_roots.hpp"
#include "engine/preset_store.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct SDL_Window;

namespace app {

struct ControlConfig {
  std::string token;
  std::uint16_t port = 0;
  automation::AutomationRoots policy;
};

struct AppLaunch {
  // The brush-preset loader's result; absent without a settings folder.
  std::optional<engine::Receiver<engine::LoadedPresets>> preset_results;
  std::string presentation_summary;
  std::vector<std::string> open_paths;
  std::vector<std::string> unreadable_paths;
  std::optional<ControlConfig> control;
  std::optional<std::string> stroke_trace;
  gpu_startup::Plan plan;
  std::shared_ptr<std::atomic<bool>> app_created = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<crash_guard::AdapterNote> adapter_note =
      std::make_shared<crash_guard::AdapterNote>();
  std::shared_ptr<gpu_startup::MarkerSlot> marker = std::make_shared<gpu_startup::MarkerSlot>();
  std::shared_ptr<HandoffShared> instance_state;
  double gpu_start_ms = 0;
  bool pace_frames = false;
  bool own_title_bar = true;
  RenderingMode rendering_mode = RenderingMode::Auto;
  GpuBackend backend_preference = GpuBackend::Auto;
  bool gpu_canvas_allowed = true; // the performance preferences allow a GPU canvas
};

// What the window's toolkit hands the creation: the render state of its GPU painter, if any,
// and a way to ask for a frame from any thread.
struct CreationContext {
  std::optional<gpu_startup::AdapterInfo> adapter;
  std::function<void()> repaint;
  // The windowing facility's displays, present only when the window is a native X11 window.
  std::function<std::vector<DisplayGeometry>()> displays = {};
  // Makes the GPU canvas on the window's context; absent without one.
  GpuCanvasFactory gpu_canvas = {};
  // The editor's native window; null without one (tests).
  SDL_Window *window = nullptr;
};

struct EditorApp;
struct GpuStatus;

// Stores the adapter's name, back end, device type and driver in the GPU status.
void record_gpu_adapter(GpuStatus &status, const gpu_startup::AdapterInfo &adapter);

// Builds the window state from the launch record (consumed). Never fails.
[[nodiscard]] std::unique_ptr<EditorApp> create_app(AppLaunch launch,
                                                    const CreationContext &context);

// The completion action of the GPU start: closes the marker and, when `remember` differs from
// the current preference, sets "performance.gpuBackend" through the engine.
void finish_gpu_startup(EditorApp &app, gpu_startup::MarkerSlot &slot,
                        std::optional<GpuBackend> remember, GpuBackend current);

} // namespace app
