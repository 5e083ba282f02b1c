/*
 * Creates the editor's GPU canvas, draws documents into cached textures, and returns the editor to
 * the CPU canvas when the device fails. A null app.gpu_canvas is the sign that the GPU path is
 * off, and the public calls test it first. Textures are cached by document id and redrawn when the
 * document object differs from the one last drawn. Real and simulated failures take the same path
 * through poll_gpu_canvas.
 */
#include "app/gpu_canvas.hpp"

#include "app/app_launch.hpp"
#include "app/app_logger.hpp"
#include "app/editor_app.hpp"
#include "window/dialog_window.hpp"

#include <fmt/format.h>

#include <chrono>
#include <exception>
#include <expected>
#include <memory>
#include <set>

namespace app {
namespace {

// The editor's GPU fields as the shared loss handling sees them, and back.
ui::GpuCanvasState loss_state(EditorApp &app) {
  ui::GpuCanvasState s;
  s.gpu_info = gpu_info_of(app.gpu_status);
  // The canvas is moved out, and take_loss_state doesn't move it back. After a loss the editor
  // therefore holds no canvas, and later polls and draws return early.
  s.gpu_canvas = std::move(app.gpu_canvas);
  // Captures the editor by reference, so this state must not outlive it; the one user keeps it as
  // a local.
  s.clear_canvas_textures = [&app] { app.canvas_textures.clear(); };
  s.gpu_canvas_document = app.gpu_canvas_document;
  s.gpu_canvas_settings = app.gpu_canvas_settings;
  s.canvas_drawn_on_gpu = app.canvas_drawn_on_gpu;
  s.canvas_cpu_reason = app.canvas_cpu_reason;
  s.gpu_unavailable_reason = app.gpu_unavailable_reason;
  s.status_text = app.status_message;
  s.status_warning = app.status_is_error;
  return s;
}

void take_loss_state(EditorApp &app, ui::GpuCanvasState &s) {
  app.gpu_status.compositor = s.gpu_info.canvas;
  app.gpu_status.lost = s.gpu_info.lost;
  app.gpu_canvas_document = s.gpu_canvas_document;
  app.gpu_canvas_settings = s.gpu_canvas_settings;
  app.canvas_drawn_on_gpu = s.canvas_drawn_on_gpu;
  app.canvas_cpu_reason = s.canvas_cpu_reason;
  app.gpu_unavailable_reason = s.gpu_unavailable_reason;
  app.status_message = s.status_text;
  app.status_is_error = s.status_warning;
}

// Copies the GPU fields out, lets the shared handler change them, and copies the results back. The
// repaint comes last so that it sees the new state, and is skipped when no repaint command is set.
void give_up_gpu_canvas(EditorApp &app, const ui::DeviceEvent &event) {
  ui::GpuCanvasState s = loss_state(app);
  ui::handle_gpu_loss(s, event);
  take_loss_state(app, s);
  if (app.control_window.commands.repaint)
    app.control_window.commands.repaint();
}

// Textures of documents that are no longer open.
void forget_closed_documents(EditorApp &app) {
  std::set<std::uint64_t> open;
  for (const auto &entry : app.engine.documents)
    open.insert(entry.state->id);
  for (auto it = app.canvas_textures.begin(); it != app.canvas_textures.end();) {
    if (open.contains(it->first)) {
      ++it;
      continue;
    }
    // The canvas must let go of the texture before the map entry that owns it is erased. The
    // pointer isn't tested here, so callers must have checked that a canvas exists.
    app.gpu_canvas->forget(it->second);
    it = app.canvas_textures.erase(it);
  }
}

void note_gpu_refresh(EditorApp &app, const doc::Document &document, const GpuCanvasDraw &drawn,
                      double ms) {
  CanvasRefresh &refresh = app.control_window.refresh;
  refresh.kind = "full";
  // The width is widened first so that the product is computed in 64 bits.
  refresh.pixels = std::uint64_t(document.size.width) * document.size.height;
  refresh.composite_ms = ms;
  refresh.upload_ms = 0;
  ++refresh.uploads;
  app.gpu_figures.uploads += drawn.tiles_uploaded;
}

void redraw(EditorApp &app, const doc::Document &document, CanvasTexture &texture) {
  const auto start = std::chrono::steady_clock::now();
  const GpuCanvasDraw drawn = app.gpu_canvas->draw(document, texture);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // Recorded even when the canvas declined to draw. The same document object is then not tried
  // again on each call, and the stored reason is reported until the document changes.
  texture.state = &document;
  texture.drawn = !drawn.cpu_reason;
  texture.cpu_reason = drawn.cpu_reason;
  // A draw without a layer_fit value leaves the earlier figure in place.
  if (drawn.layer_fit)
    app.gpu_figures.layer_fit = drawn.layer_fit;
  if (drawn.cpu_reason) {
    log(LogLevel::Info, "sorvanta",
        fmt::format("document {} drawn on the CPU: {}", document.id, *drawn.cpu_reason));
    return;
  }
  note_gpu_refresh(app, document, drawn, ms);
  app.gpu_canvas_document = document.id;
  app.gpu_canvas_settings = fmt::format("full {} x {}", document.size.width, document.size.height);
}

// A fault while the canvas is made leaves the window on the CPU canvas like a refusal does.
std::expected<std::unique_ptr<GpuCanvas>, std::string>
make_gpu_canvas(const CreationContext &context) {
  try {
    return context.gpu_canvas();
  } catch (const std::exception &fault) {
    return std::unexpected(std::string(fault.what()));
  } catch (...) {
    return std::unexpected(std::string("unknown fault"));
  }
}

} // namespace

void init_gpu_canvas(EditorApp &app, const AppLaunch &launch, const CreationContext &context) {
  // A software adapter composes far slower than the CPU compositor, so it gets no GPU canvas.
  const bool software_adapter = context.adapter && context.adapter->device_type == "cpu";
  // An empty gpu_canvas factory also ends up here. None of these cases sets a reason or logs,
  // unlike a creation that was tried and failed.
  if (launch.rendering_mode == RenderingMode::Cpu || launch.plan.backend == GpuBackend::Cpu ||
      !launch.gpu_canvas_allowed || !context.gpu_canvas || software_adapter)
    return;
  auto made = make_gpu_canvas(context);
  if (!made) {
    log(LogLevel::Warn, "sorvanta", fmt::format("no GPU canvas: {}", made.error()));
    app.gpu_unavailable_reason = made.error();
    app.run_fallback = fmt::format("GPU canvas initialization failed: {}", made.error());
    return;
  }
  app.gpu_canvas = std::move(*made);
  app.gpu_status.compositor = "gpu";
}

bool poll_gpu_canvas(EditorApp &app) {
  if (!app.gpu_canvas)
    return false;
  // The frame time is fetched before the failure check, because handling a failure moves the
  // canvas away.
  if (auto time = app.gpu_canvas->take_frame_time())
    app.gpu_figures.frame = *time;
  const auto event = app.gpu_canvas->failure();
  if (!event)
    return false;
  give_up_gpu_canvas(app, *event);
  return true;
}

// Plants a made-up event in the canvas and polls at once, so the loss is handled before this
// returns. The result tells only whether there was a canvas to fail.
bool simulate_gpu_canvas_loss(EditorApp &app, bool error) {
  if (!app.gpu_canvas)
    return false;
  app.gpu_canvas->record(
      error ? ui::DeviceEvent{ui::DeviceEvent::Kind::Error, "simulated error (ui.gpu.simulateLoss)"}
            : ui::DeviceEvent{ui::DeviceEvent::Kind::Lost, "simulated (ui.gpu.simulateLoss)"});
  (void)poll_gpu_canvas(app);
  return true;
}

// Returns null when the caller must use the CPU picture, with the reason in canvas_cpu_reason if
// the canvas gave one. Otherwise the pointer leads into canvas_textures and must not be kept past
// that entry's removal. Change is detected by address, so an edit has to arrive as a different
// document object to be drawn.
const CanvasTexture *gpu_canvas_texture(EditorApp &app, const doc::Document &document) {
  if (!app.gpu_canvas)
    return nullptr;
  forget_closed_documents(app);
  CanvasTexture &texture = app.canvas_textures[document.id];
  // Composed again only when the document changed, as the CPU picture is.
  if (texture.state != &document)
    redraw(app, document, texture);
  app.canvas_drawn_on_gpu = texture.drawn;
  app.canvas_cpu_reason = texture.cpu_reason;
  return texture.drawn ? &texture : nullptr;
}

} // namespace app
