#pragma once
// What start-up takes from "preferences.json" before the window opens. The system title bar
// flag comes from the typed, all-or-nothing read of the whole file (any fault: the defaults).
// The performance members are read from the same file as plain JSON, each on its own, so that a
// fault elsewhere in the file does not change the GPU start.

#include "app/gpu_backend.hpp"

#include <filesystem>
#include <optional>

namespace app {

// `interface.systemTitleBar` of the file at `path`, false whenever it cannot be read.
[[nodiscard]] bool read_system_title_bar(const std::optional<std::filesystem::path> &path);

struct PerformancePreferences {
  bool use_gpu = true;
  GpuBackend gpu_backend = GpuBackend::Auto;
  RenderingMode rendering_mode = RenderingMode::Auto;
  bool rendering_mode_set = false; // "renderingMode" was one of its words
  bool low_latency_drawing = false;
};

[[nodiscard]] PerformancePreferences
read_performance_preferences(const std::optional<std::filesystem::path> &path);

} // namespace app
