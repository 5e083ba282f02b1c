/*
 * Translates GPU backends to and from their words and names the one to try after a failure.
 */
#include "app/gpu_backend.hpp"

#include <array>

namespace app {

namespace {

// Indexed by the enumerator's numeric value, so the order here must match GpuBackend.
constexpr std::array<std::string_view, 6> kVariants{"Auto", "Vulkan", "Dx12", "Metal", "Gl", "Cpu"};

} // namespace

std::string_view backend_word(GpuBackend backend) noexcept { return choice_name(backend); }

std::string_view backend_variant(GpuBackend backend) noexcept {
  return kVariants[static_cast<std::size_t>(backend)];
}

std::optional<GpuBackend> match_gpu_backend(std::string_view word) noexcept {
  return match_choice<GpuBackend>(word);
}

// Repeated failures end at the CPU: Vulkan leads to Dx12, and Dx12 to Cpu.
GpuBackend fallback_after(GpuBackend failed) noexcept {
  return failed == GpuBackend::Dx12 || failed == GpuBackend::Cpu ? GpuBackend::Cpu
                                                                 : GpuBackend::Dx12;
}

} // namespace app
