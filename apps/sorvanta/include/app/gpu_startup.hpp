#pragma once
// The GPU start-up plan and its marker. Before the window opens, the plan picks the back end of
// this start from --safe-gpu, the performance preferences, the GPU back-end variable and what a
// previous start left in "gpu-starting.json". The marker stays open and locked while the GPU
// start is in progress and is removed once the window has drawn its first frames, so a marker
// found at the next start means that start died in the driver; that start then falls back
// (auto, vulkan, metal and gl to dx12, dx12 to the CPU).

#include "app/file_lock.hpp"
#include "app/gpu_backend.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace app::gpu_startup {

// The GPU abstraction's own back-end variable: when set, it decides the back end.
inline constexpr const char *kBackendVariable = "SORVANTA_GPU_BACKEND";
inline constexpr std::size_t kMarkerFieldChars = 256;
inline constexpr std::size_t kMarkerReadBytes = 65536;

struct Plan {
  GpuBackend backend = GpuBackend::Auto;
  std::optional<std::string> env;
  std::optional<std::string> reason;
  bool remember = false;
};

// "Plan { backend: Dx12, env: None, reason: Some(\"...\"), remember: true }".
[[nodiscard]] std::string plan_debug(const Plan &plan);

struct MarkerRecord {
  std::string backend;
  std::string adapter;
  std::string adapter_backend;
  std::string driver;
  std::string version;
  friend bool operator==(const MarkerRecord &, const MarkerRecord &) = default;
};

// Compact JSON, keys in ascending order.
[[nodiscard]] std::string marker_json(const MarkerRecord &record);
// A previous start's record from the marker's text; none for blank text. Text that is not a
// JSON object still counts as a previous start, with empty fields.
[[nodiscard]] std::optional<MarkerRecord> parse_marker(std::string_view text);

struct GpuStartupMarker {
  LockFile file;
  std::filesystem::path path;
  MarkerRecord current;
};

// Shared by the entry, the adapter recorder and the completion; taking it empties it.
struct MarkerSlot {
  std::mutex lock;
  std::optional<GpuStartupMarker> marker;
  [[nodiscard]] std::optional<GpuStartupMarker> take();
};

struct MarkerRead {
  std::shared_ptr<MarkerSlot> slot;
  std::optional<MarkerRecord> previous;
};

[[nodiscard]] MarkerRead read_marker(const std::optional<std::filesystem::path> &settings);

struct PlanInputs {
  bool safe = false;
  RenderingMode rendering_mode = RenderingMode::Auto;
  GpuBackend preferred = GpuBackend::Auto;
  std::optional<std::string> backend_variable; // its value when set and UTF-8
  std::optional<MarkerRecord> previous;
};

[[nodiscard]] Plan compute_plan(const PlanInputs &inputs);

// The record this start writes first: its back end (or "env:..."), and the version.
[[nodiscard]] MarkerRecord plan_record(const Plan &plan);
// "the previous start didn't finish (GPU backend {}, adapter {}); {}".
[[nodiscard]] std::string previous_start_warning(const MarkerRecord &previous, const Plan &plan);

// Replaces the file's content; the error's text on failure ("marker closed" once closed).
[[nodiscard]] std::optional<std::string> write_marker(GpuStartupMarker &marker,
                                                      const MarkerRecord &record);
// Empties, closes and removes the file. Never fails.
void close_marker(GpuStartupMarker &marker);

// The adapter the window's GPU set-up chose, as the marker records it.
struct AdapterInfo {
  std::string name;
  std::string backend;     // "gl" here
  std::string device_type; // "cpu" for a software rasteriser, else "other"
  std::string driver;
  std::string driver_info;
};

// Writes the adapter into the slot's marker (a failure is logged).
void record_adapter(MarkerSlot &slot, const AdapterInfo &adapter);

} // namespace app::gpu_startup
