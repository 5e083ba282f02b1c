/*
 * Builds the performance report for a control client from figures already held in the application
 * state, without measuring or changing anything. `perf_value` adds the frame rate to the timings
 * object, which gathers the window, GPU and span figures. Values that are missing or not finite
 * are mostly reported as null, so the keys stay the same from call to call.
 */
#include "app/control_inspect.hpp"

#include "app/editor_app.hpp"
#include "window/dialog_window.hpp"

#include "editor_ui/gpu_status.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace app {

using Json = nlohmann::json;

namespace {

// JSON has no way to write NaN or infinity, so both become null.
Json finite_ms(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

Json spans_value(const EditorApp &app) {
  Json spans = Json::object();
  // Just the newest sample of a span is reported, and a span without samples is left out.
  for (const auto &[name, samples] : app.timings)
    if (!samples.empty())
      spans[name] = finite_ms(samples.back());
  return spans;
}

Json layer_fit_value(const std::optional<GpuLayerFit> &fit) {
  if (!fit)
    return nullptr;
  return {{"budget", fit->budget}, {"doc", fit->document}, {"needed", fit->needed}};
}

// The GPU figures come from the GPU canvas; a window on the CPU path reports none.
Json timings_value(const EditorApp &app) {
  const ControlWindowState &window = app.control_window;
  const bool gpu = app.gpu_status.compositor == "gpu";
  const GpuCanvasFigures &figures = app.gpu_figures;
  // The canvas's own reason for using the CPU wins over the one in the GPU status; with neither,
  // the field is null.
  const std::optional<std::string> &fallback =
      app.canvas_cpu_reason ? app.canvas_cpu_reason : app.gpu_status.fallback;
  // The budget is shifted from bytes to whole MiB, rounding down: 1572864 bytes gives 1. Without a
  // GPU canvas it is 0.
  return {{"commandMs", finite_ms(app.last_command_ms)},
          {"compositeMs", finite_ms(window.refresh.composite_ms)},
          {"gpu", gpu},
          {"gpuBudgetMb", app.gpu_canvas ? app.gpu_canvas->budget_bytes() >> 20 : 0},
          {"gpuFallback", fallback ? Json(*fallback) : Json()},
          {"gpuInfo", ui::gpu_info_json(gpu_info_of(app.gpu_status))},
          {"gpuLayerFit", layer_fit_value(figures.layer_fit)},
          {"gpuMs", figures.frame ? finite_ms(figures.frame->ms) : Json()},
          {"gpuMsPx", figures.frame ? figures.frame->pixels : 0},
          {"gpuUploads", figures.uploads},
          {"lastCommand", app.last_command},
          {"lastRefresh", window.refresh.kind},
          {"lastRefreshPx", window.refresh.pixels},
          {"spans", spans_value(app)},
          {"uiMaxMs", finite_ms(window.frame.peak_ms)},
          {"uiMs", finite_ms(window.frame.average_ms)},
          {"uploadMs", finite_ms(window.refresh.upload_ms)}};
}

} // namespace

Json perf_value(const EditorApp &app) {
  const float fps = app.control_window.fps;
  return {{"fps", std::isfinite(fps) ? Json(fps) : Json(nullptr)},
          {"strokeTrace", nullptr},
          {"timings", timings_value(app)}};
}

} // namespace app
