/*
 * Reports the state of the GPU and switches the canvas to the CPU when the device fails.
 * poll_gpu_status checks the canvas for a failure, passes it to handle_gpu_loss, and then starts
 * the deferred action once enough frames have been shown. The loss reason is written into
 * gpu_info, from which gpu_info_json and gpu_status_lines produce their output, so both mention it
 * afterwards.
 */
#include "editor_ui/gpu_status.hpp"

#include "editor_ui/log.hpp"
#include "editor_ui/translate.hpp"
#include "editor_ui/window_controls.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace ui {
namespace {

// The template is translated before it is filled, so a translation has to keep the placeholder
// name. The value is inserted as given.
std::string line(std::string_view template_text, std::string_view key, std::string value) {
  return fill_placeholders(tr(template_text), {{key, std::move(value)}});
}

std::string or_translated(const std::string &value, std::string_view fallback) {
  return value.empty() ? std::string(tr(fallback)) : value;
}

std::string backend_choice(const std::string &value) {
  return value.empty() || value == "auto" ? std::string(tr("auto")) : value;
}

// Three frames suffice with no document open, a known render path or no GPU canvas. An open
// document on a GPU canvas with an empty label waits until frame 120 at the latest.
bool deferred_action_due(const GpuCanvasState &s) {
  const std::uint64_t f = s.frames_shown;
  if (!s.documents_open || !s.render_path_label.empty())
    return f >= 3;
  if (f < 3)
    return false;
  return f >= 120 || !s.gpu_canvas;
}

} // namespace

nlohmann::json gpu_info_json(const GpuInfo &info) {
  nlohmann::json j = nlohmann::json::object();
  j["adapter"] = info.adapter;
  j["backend"] = info.backend;
  j["deviceType"] = info.device_type;
  j["driver"] = info.driver;
  // Absent values are written as null, so the set of keys stays the same.
  j["videoMemoryMb"] =
      info.video_memory_mb ? nlohmann::json(*info.video_memory_mb) : nlohmann::json(nullptr);
  j["preference"] = info.preference;
  j["selected"] = info.selected;
  j["fallback"] = info.fallback ? nlohmann::json(*info.fallback) : nlohmann::json(nullptr);
  j["canvas"] = info.canvas;
  j["lost"] = info.lost ? nlohmann::json(*info.lost) : nlohmann::json(nullptr);
  j["present"] = info.present;
  return j;
}

std::string device_event_text(const DeviceEvent &event) {
  if (event.kind == DeviceEvent::Kind::Error)
    return "GPU error: " + event.message;
  return event.message.empty() ? "GPU device lost" : "GPU device lost: " + event.message;
}

std::vector<std::string> gpu_status_lines(const GpuInfo &info) {
  std::vector<std::string> lines;
  lines.push_back(
      line("Graphics adapter: {adapter}", "adapter", or_translated(info.adapter, "unknown")));
  lines.push_back(fill_placeholders(tr("Backend: {backend} ({type})"),
                                    {{"backend", or_translated(info.backend, "unknown")},
                                     {"type", or_translated(info.device_type, "unknown type")}}));
  lines.push_back(line("Driver: {driver}", "driver", or_translated(info.driver, "unknown")));
  lines.push_back(
      line("GPU backend preference: {backend}", "backend", backend_choice(info.preference)));
  lines.push_back(line("Selected at launch: {backend}", "backend", backend_choice(info.selected)));
  lines.push_back(
      line("Image compositor: {processor}", "processor", info.canvas == "gpu" ? "GPU" : "CPU"));
  // The device type is tested first because a software adapter can have a name too.
  const std::string_view renderer = info.device_type == "cpu" ? "Software adapter"
                                    : !info.adapter.empty()   ? "Graphics adapter"
                                                              : "Unknown";
  lines.push_back(line("Window renderer: {renderer}", "renderer", std::string(tr(renderer))));
  if (info.fallback)
    lines.push_back(line("Fallback: {reason}", "reason", *info.fallback));
  if (info.lost)
    lines.push_back(line("This session: {reason}", "reason", *info.lost));
  return lines;
}

void release_gpu_canvas(GpuCanvas &canvas, const DeviceEvent &event) { canvas.release(event); }

void handle_gpu_loss(GpuCanvasState &s, const DeviceEvent &event) {
  // Taking the canvas out first means a second call returns early, so a loss is handled once. The
  // local pointer keeps the canvas alive until the function ends, after its textures have been
  // cleared.
  std::unique_ptr<GpuCanvas> canvas = std::move(s.gpu_canvas);
  if (!canvas)
    return;
  const std::string reason = device_event_text(event);
  log(LogLevel::Error, "lumivandre_editor_ui::gpu_status",
      fmt::format("{}; using the CPU renderer for the rest of the session", reason));
  release_gpu_canvas(*canvas, event);
  if (s.clear_canvas_textures)
    s.clear_canvas_textures();
  s.gpu_canvas_document.reset();
  s.gpu_canvas_settings.reset();
  s.canvas_drawn_on_gpu = false;
  // The reason stays in English here, as in the log, while the status text below is translated.
  s.canvas_cpu_reason = reason;
  s.gpu_info.canvas = "cpu";
  s.gpu_info.lost = reason;
  s.gpu_unavailable_reason = reason;
  s.status_text = std::string(tr(event.kind == DeviceEvent::Kind::Error
                                     ? "GPU error; using the CPU renderer."
                                     : "GPU device was lost; using the CPU renderer."));
  s.status_warning = true;
}

void poll_gpu_status(GpuCanvasState &s, WindowControls &window) {
  if (s.gpu_canvas)
    if (const auto event = s.gpu_canvas->failure()) {
      handle_gpu_loss(s, *event);
      window.request_repaint();
    }
  if (!s.deferred_action)
    return;
  if (!deferred_action_due(s)) {
    // The wait is counted in shown frames, so an idle window has to be kept drawing or the action
    // would never become due.
    window.request_repaint();
    return;
  }
  // The slot is emptied before the call, so the action runs once and can itself store a follow-up.
  const auto action = std::move(s.deferred_action);
  s.deferred_action = nullptr;
  action();
}

} // namespace ui
