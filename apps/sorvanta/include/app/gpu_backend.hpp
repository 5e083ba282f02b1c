#pragma once
// The GPU back-end choice as the preferences, the start-up marker and the logs name it. On this
// platform only OpenGL exists; the other words are kept so that a preference or a marker written
// elsewhere reads the same, and starting on them reports the back end unavailable.

#include "app/prefs/choice.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace app {

enum class GpuBackend : std::uint8_t { Auto, Vulkan, Dx12, Metal, Gl, Cpu };
enum class RenderingMode : std::uint8_t { Auto, Gpu, Cpu };

template <> struct ChoiceNames<GpuBackend> {
  static constexpr std::array<std::string_view, 6> names{"auto",  "vulkan", "dx12",
                                                         "metal", "gl",     "cpu"};
};
template <> struct ChoiceNames<RenderingMode> {
  static constexpr std::array<std::string_view, 3> names{"auto", "gpu", "cpu"};
};

[[nodiscard]] std::string_view backend_word(GpuBackend backend) noexcept;
// The variant name the debug form of a plan shows ("Dx12").
[[nodiscard]] std::string_view backend_variant(GpuBackend backend) noexcept;
// Exact match of a word; none for anything else.
[[nodiscard]] std::optional<GpuBackend> match_gpu_backend(std::string_view word) noexcept;
// What a start falls back to after one that died on `failed`.
[[nodiscard]] GpuBackend fallback_after(GpuBackend failed) noexcept;

} // namespace app
