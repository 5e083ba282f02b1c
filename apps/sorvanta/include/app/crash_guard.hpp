#pragma once
// Two process-level guards: the termination hook that writes an escaping exception into the log
// ("Lumivandre internal error: {}") before the previous hook runs (a fault a guard catches is
// logged the same way), and the graphics adapter
// choice used when the plan lets the program pick the adapter itself (plans Auto and Cpu).

#include "app/gpu_backend.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace app::crash_guard {

enum class AdapterBackend : std::uint8_t { Noop, Vulkan, Metal, Dx12, Gl, WebGpu };
enum class DeviceType : std::uint8_t { Other, IntegratedGpu, DiscreteGpu, VirtualGpu, Cpu };

struct AdapterFacts {
  std::uint32_t vendor = 0;
  AdapterBackend backend = AdapterBackend::Gl;
  DeviceType device_type = DeviceType::Other;
  bool can_present = true;
};

struct AdapterNote {
  std::mutex lock;
  std::optional<std::string> note;
};

inline constexpr std::uint32_t kIntelVendor = 0x8086;

// The index of the chosen adapter, or "no graphics adapter found"; writes the note.
[[nodiscard]] std::expected<std::size_t, std::string>
select_adapter(const std::vector<AdapterFacts> &adapters, GpuBackend plan, AdapterNote &note);

// Installs the termination hook once.
void install_panic_hook();
// Logs the exception being handled the way the termination hook logs one that escapes; for the
// guards that catch a fault and carry on with an error text that says it was logged.
void log_caught_fault() noexcept;

} // namespace app::crash_guard
