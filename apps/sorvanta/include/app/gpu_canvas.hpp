#pragma once
// The window's GPU canvas: the GPU compositor on the window's own OpenGL context, composing a
// document's picture into a texture that the frame draws as the canvas image. The window makes
// one when its GPU start succeeded and the preferences allow it; a device failure gives it up
// for the rest of the session and the canvas goes back to the CPU composite.
//
// Main thread only, with the window's context current.

#include "editor_ui/gpu_status.hpp"

#include "doc/document.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace app {

struct EditorApp;
struct AppLaunch;
struct CreationContext;

// One document's picture on the GPU canvas: a texture of the canvas's device at the document's
// size, and the document state it shows.
struct CanvasTexture {
  std::uint32_t texture = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  const void *state = nullptr;
  bool drawn = false; // the texture holds the state's picture (else the CPU draws it)
  std::optional<std::string> cpu_reason; // why not, when not
};

// A document whose layers need more texture memory than the canvas may use.
struct GpuLayerFit {
  std::uint64_t document = 0;
  std::uint64_t needed = 0;
  std::uint64_t budget = 0;
};

struct GpuFrameTime {
  double ms = 0;
  std::uint64_t pixels = 0;
};

// What one draw of the GPU canvas reports.
struct GpuCanvasDraw {
  std::optional<std::string> cpu_reason; // set when the document has to be drawn on the CPU
  std::optional<GpuLayerFit> layer_fit;
  std::uint64_t tiles_uploaded = 0;
};

// The canvas figures the window inspection reports.
struct GpuCanvasFigures {
  std::uint64_t uploads = 0;
  std::optional<GpuLayerFit> layer_fit;
  std::optional<GpuFrameTime> frame; // the last GPU time measured, kept until the next one
};

class GpuCanvas : public ui::GpuCanvas {
public:
  // Composes the whole document into `texture`, made or remade at the document's size.
  [[nodiscard]] virtual GpuCanvasDraw draw(const doc::Document &document,
                                           CanvasTexture &texture) = 0;
  // Destroys the texture (a closed document's).
  virtual void forget(CanvasTexture &texture) = 0;
  // Records a failure on the canvas's device as its own loss handler would.
  virtual void record(const ui::DeviceEvent &event) = 0;
  // The GPU time of the last composite once it has arrived, each measurement once.
  [[nodiscard]] virtual std::optional<GpuFrameTime> take_frame_time() = 0;
  [[nodiscard]] virtual std::uint64_t budget_bytes() const = 0;
};

// Makes the window's GPU canvas on the current context, or says why there is none.
using GpuCanvasFactory = std::function<std::expected<std::unique_ptr<GpuCanvas>, std::string>()>;

// The GPU compositor on the current OpenGL context (4.5 or later).
[[nodiscard]] std::expected<std::unique_ptr<GpuCanvas>, std::string> make_window_gpu_canvas();

// At creation: the GPU canvas when the window offers one and neither the launch plan nor the
// preferences keep the canvas on the CPU; otherwise `gpu_unavailable_reason` says why not.
void init_gpu_canvas(EditorApp &app, const AppLaunch &launch, const CreationContext &context);

// The per-frame check: a failure recorded on the canvas's device gives the canvas up (the
// window composes on the CPU until it exits). True when it did.
bool poll_gpu_canvas(EditorApp &app);

// "ui.gpu.simulateLoss": records the simulated report on the canvas's device and handles it at
// once. True when a GPU canvas was there to lose.
bool simulate_gpu_canvas_loss(EditorApp &app, bool error);

// The texture the canvas shows for the document: composed on the GPU while the canvas can,
// otherwise none (and `canvas_cpu_reason` says why), so the frame draws the CPU composite.
[[nodiscard]] const CanvasTexture *gpu_canvas_texture(EditorApp &app,
                                                      const doc::Document &document);

} // namespace app
