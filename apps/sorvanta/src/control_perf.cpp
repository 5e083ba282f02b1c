#include "app/control_inspect.hpp"

#include "app/editor_app.hpp"
#include "window/dialog_window.hpp"

#include "editor_ui/gpu_status.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace app {

using Json = nlohmann::json;

namespace {

Json finite_ms(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

Json spans_value(const EditorApp &app) {
  Json spans = Json::object();
  for (const auto &[name, samples] : app.timings)
    if (!samples.empty())
      spans[name] = finite_ms(samples.back());
  return spans;
}

// The window composes on the CPU and shows the picture as one texture: no GPU timing, budget or
// layer fit to report.
Json timings_value(const EditorApp &app) {
  const ControlWindowState &window = app.control_window;
  const bool gpu = app.gpu_status.compositor == "gpu";
  return {{"commandMs", finite_ms(app.last_command_ms)},
          {"compositeMs", finite_ms(window.refresh.composite_ms)},
          {"gpu", gpu},
          {"gpuBudgetMb", 0},
          {"gpuFallback", app.gpu_status.fallback ? Json(*app.gpu_status.fallback) : Json()},
          {"gpuInfo", ui::gpu_info_json(gpu_info_of(app.gpu_status))},
          {"gpuLayerFit", nullptr},
          {"gpuMs", nullptr},
          {"gpuMsPx", 0},
          {"gpuUploads", gpu ? window.refresh.uploads : 0},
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
