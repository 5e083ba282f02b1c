/*
 * Chooses the graphics adapter to present with and gets fatal errors into the log. select_adapter
 * ranks the presentable adapters by a key in which lower wins, and leaves a note when the choice
 * needs explaining. install_panic_hook replaces the terminate handler and sends contract reports
 * down the same logging path. The logging helpers are noexcept and absorb their own failures,
 * because they may run while the process is already going down.
 */
#include "app/crash_guard.hpp"

#include "app/app_logger.hpp"
#include "base/contract.hpp"

#include <fmt/format.h>

#include <array>
#include <exception>
#include <tuple>

namespace app::crash_guard {

namespace {

std::terminate_handler previous_handler = nullptr;

// The tables are indexed by the numeric value of DeviceType, so they must keep that enum's order
// and size. Index 2 ranks best normally, index 4 under the Cpu plan.
int device_rank(DeviceType type, GpuBackend plan) {
  static constexpr std::array<int, 5> automatic{3, 1, 0, 2, 4};
  static constexpr std::array<int, 5> software{4, 2, 1, 3, 0};
  const auto index = static_cast<std::size_t>(type);
  return plan == GpuBackend::Cpu ? software[index] : automatic[index];
}

// Intel on Dx12 gets 0 and beats Vulkan's 1, while other vendors on Dx12 get 2 and lose to it.
int backend_rank(const AdapterFacts &adapter) {
  switch (adapter.backend) {
  case AdapterBackend::Dx12:
    return adapter.vendor == kIntelVendor ? 0 : 2;
  case AdapterBackend::Vulkan:
  case AdapterBackend::Metal:
    return 1;
  case AdapterBackend::Gl:
    return 3;
  case AdapterBackend::Noop:
  case AdapterBackend::WebGpu:
    break;
  }
  return 4;
}

// Tuples compare from the left, so the penalty outweighs the device type, which outweighs the
// backend: a penalised adapter wins only when no other can present.
std::tuple<int, int, int> adapter_key(const AdapterFacts &adapter, GpuBackend plan) {
  const bool penalty = adapter.backend == AdapterBackend::Gl ||
                       (plan == GpuBackend::Cpu && adapter.backend == AdapterBackend::Vulkan);
  return {penalty ? 1 : 0, device_rank(adapter.device_type, plan), backend_rank(adapter)};
}

std::string fault_description(const std::exception_ptr &fault) {
  if (!fault)
    return "terminate called without an active exception";
  try {
    std::rethrow_exception(fault);
  } catch (const std::exception &error) {
    return error.what();
  } catch (...) {
    return "unknown exception";
  }
}

void log_internal_error(std::string_view description) noexcept {
  try {
    log(LogLevel::Error, "sorvanta::crash_guard",
        fmt::format("Lumivandre internal error: {}", description));
  } catch (...) {
    // Nothing more can be done for a fault that cannot even be written down.
  }
}

void log_fault(const std::exception_ptr &fault) noexcept {
  try {
    // Describing the fault allocates a string and can itself throw, hence the fixed text as a
    // fallback.
    log_internal_error(fault_description(fault));
  } catch (...) {
    log_internal_error("unknown exception");
  }
}

void panic_hook() {
  log_fault(std::current_exception());
  if (previous_handler)
    previous_handler();
  // A terminate handler must not return, so this covers a previous handler that does, or none at
  // all.
  std::abort();
}

} // namespace

std::expected<std::size_t, std::string> select_adapter(const std::vector<AdapterFacts> &adapters,
                                                       GpuBackend plan, AdapterNote &note) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < adapters.size(); ++i) {
    if (!adapters[i].can_present)
      continue;
    // The strict comparison keeps the earlier adapter on a tie.
    if (!best || adapter_key(adapters[i], plan) < adapter_key(adapters[*best], plan))
      best = i;
  }
  if (!best)
    return std::unexpected(std::string("no graphics adapter found"));
  const AdapterFacts &winner = adapters[*best];
  std::optional<std::string> text;
  if (plan == GpuBackend::Cpu && winner.device_type != DeviceType::Cpu)
    text = "CPU image rendering; no software graphics adapter is available, so the window uses "
           "hardware graphics";
  const auto intel_vulkan = [](const AdapterFacts &a) {
    return a.vendor == kIntelVendor && a.backend == AdapterBackend::Vulkan;
  };
  if (plan == GpuBackend::Auto && winner.vendor == kIntelVendor &&
      winner.backend == AdapterBackend::Dx12 &&
      std::any_of(adapters.begin(), adapters.end(), intel_vulkan))
    text = "Intel graphics on Windows: using DirectX 12 (the Intel Vulkan driver is known to "
           "crash)";
  if (text) {
    std::lock_guard guard(note.lock);
    note.note = std::move(text);
  }
  return *best;
}

void log_caught_fault() noexcept { log_fault(std::current_exception()); }

// Installing twice would store panic_hook as its own previous handler and make it call itself
// without end, so call_once is essential.
void install_panic_hook() {
  static std::once_flag once;
  std::call_once(once, [] {
    previous_handler = std::set_terminate(panic_hook);
    base::set_contract_observer(log_internal_error);
  });
}

} // namespace app::crash_guard
