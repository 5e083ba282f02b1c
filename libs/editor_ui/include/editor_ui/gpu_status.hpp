#pragma once
// The graphics adapter record, its translated status lines, and the per-frame check that gives
// the GPU canvas up when its device fails.
//
// The GPU canvas sits behind `GpuCanvas`: the window's canvas (the application's, on the GPU
// compositor) serves its device health and releases its GPU objects. A failure never ends the
// program: the canvas goes to the CPU for the rest of the session, the reason is logged at error
// level and the status line warns.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class WindowControls;

struct GpuInfo {
  std::string adapter, backend, device_type, driver;
  std::optional<std::uint64_t> video_memory_mb;
  std::string preference, selected;
  std::optional<std::string> fallback;
  std::string canvas = "cpu"; // "gpu" when the canvas composites on the GPU
  std::optional<std::string> lost;
  std::string present;
};

// The keys "adapter", "backend", "deviceType", "driver", "videoMemoryMb" (null when absent),
// "preference", "selected", "fallback", "canvas", "lost", "present".
[[nodiscard]] nlohmann::json gpu_info_json(const GpuInfo &info);

struct DeviceEvent {
  enum class Kind { Lost, Error } kind = Kind::Lost;
  std::string message;
};

// "GPU error: {message}", "GPU device lost" or "GPU device lost: {message}".
[[nodiscard]] std::string device_event_text(const DeviceEvent &event);

// The window's GPU canvas as far as the chrome needs it.
class GpuCanvas {
public:
  virtual ~GpuCanvas() = default;
  // The recorded failure of the canvas's device, if any (it stays after being read).
  [[nodiscard]] virtual std::optional<DeviceEvent> failure() const = 0;
  // Frees every GPU object the canvas renderer holds.
  virtual void release(const DeviceEvent &event) = 0;
};

// The editor-state fields that the GPU status check reads and changes.
struct GpuCanvasState {
  GpuInfo gpu_info;
  std::unique_ptr<GpuCanvas> gpu_canvas;
  std::function<void()> clear_canvas_textures;
  std::optional<std::uint64_t> gpu_canvas_document;
  std::optional<std::string> gpu_canvas_settings;
  bool canvas_drawn_on_gpu = false;
  std::optional<std::string> canvas_cpu_reason;
  std::optional<std::string> gpu_unavailable_reason;
  std::string render_path_label; // empty until the canvas has drawn once
  std::function<void()> deferred_action;
  std::uint64_t frames_shown = 0;
  bool documents_open = false;
  std::string status_text;
  bool status_warning = false;
};

[[nodiscard]] std::vector<std::string> gpu_status_lines(const GpuInfo &info);

// The per-frame check: hands a device failure to handle_gpu_loss and runs the deferred
// start-up action once it is due.
void poll_gpu_status(GpuCanvasState &state, WindowControls &window);
void handle_gpu_loss(GpuCanvasState &state, const DeviceEvent &event);
// Frees the GPU objects of the canvas renderer given up for `event`.
void release_gpu_canvas(GpuCanvas &canvas, const DeviceEvent &event);

} // namespace ui
