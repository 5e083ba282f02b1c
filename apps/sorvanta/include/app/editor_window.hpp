#pragma once
// The editor's window: SDL2 with an OpenGL context and a Dear ImGui frame. The run creates the
// window and its GPU context as the plan asks, records the adapter in the start-up marker,
// creates the editor through the factory once the window exists, and runs the frame loop until
// the window closes. A failure to set up the GPU is reported apart from other failures, so that
// the program can start itself again on the CPU.
//
// On this platform the OpenGL back end is the only hardware one; the CPU plan draws the window
// through Mesa's software rasteriser, and the Vulkan, DirectX 12 and Metal plans report their
// back end unavailable (a GPU failure).
//
// Test hooks (environment): SORVANTA_TEST_GPU_FAILURE makes a non-CPU GPU set-up fail with its
// value as the failure text; SORVANTA_TEST_SCREENSHOT names a PNG file that receives the window's
// picture once the start-up has completed and SORVANTA_TEST_DOCUMENTS documents (default 0) are
// open, after which the window closes; SORVANTA_TEST_FIRST_FRAME_EXIT closes the window right
// after its first presented frame, writing "first frame {} ms, rss {} KiB" (time since the
// process started, resident memory) to
// standard error.

#include "app/app_icon.hpp"
#include "app/app_launch.hpp"
#include "app/presentation.hpp"

#include <filesystem>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace app {

struct WindowOptions {
  std::string title = "Sorvanta";
  int width = 1440;
  int height = 900;
  int min_width = 760;
  int min_height = 480;
  bool system_title_bar = false;
  bool centered = true;
  presentation::PresentationMode present_mode = presentation::PresentationMode::AutoVsync;
  std::optional<std::uint32_t> frame_latency;
  std::shared_ptr<const WindowIcon> icon;
  // The saved window state: its geometry is restored (grown to the minimum size, never full
  // screen) and saved every 30 seconds and when the window closes.
  std::optional<std::filesystem::path> state_path;
};

struct GpuSetup {
  GpuBackend backend = GpuBackend::Auto;
  bool backend_from_env = false;
  bool choose_adapter = false; // the crash guard picks the adapter
  std::shared_ptr<gpu_startup::MarkerSlot> marker;
  std::shared_ptr<crash_guard::AdapterNote> note;
};

enum class RunStatus { Closed, GpuFailure, OtherFailure };

struct RunResult {
  RunStatus status = RunStatus::Closed;
  std::string error;
};

using AppFactory = std::function<std::unique_ptr<EditorApp>(const CreationContext &)>;

[[nodiscard]] RunResult run_window(const WindowOptions &options, const GpuSetup &gpu,
                                   const AppFactory &create);

} // namespace app
