#include "app/gpu_backend.hpp"

#include <array>

namespace app {

namespace {

constexpr std::array<std::string_view, 6> kWords{"auto", "vulkan", "dx12", "metal", "gl", "cpu"};
constexpr std::array<std::string_view, 6> kVariants{"Auto", "Vulkan", "Dx12", "Metal", "Gl", "Cpu"};

} // namespace

std::string_view backend_word(GpuBackend backend) noexcept {
  return kWords[static_cast<std::size_t>(backend)];
}

std::string_view backend_variant(GpuBackend backend) noexcept {
  return kVariants[static_cast<std::size_t>(backend)];
}

std::optional<GpuBackend> backend_from_word(std::string_view word) noexcept {
  for (std::size_t i = 0; i < kWords.size(); ++i)
    if (kWords[i] == word)
      return static_cast<GpuBackend>(i);
  return std::nullopt;
}

GpuBackend fallback_after(GpuBackend failed) noexcept {
  return failed == GpuBackend::Dx12 || failed == GpuBackend::Cpu ? GpuBackend::Cpu
                                                                 : GpuBackend::Dx12;
}

} // namespace app
