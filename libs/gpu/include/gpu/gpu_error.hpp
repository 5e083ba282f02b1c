#pragma once
// The error of every fallible GPU operation: a short text for the log and the status line. The
// compositor's callers fall back to the CPU compositor on any of them.

#include <string>
#include <string_view>

namespace gpu {

struct GpuError {
  std::string text;
  [[nodiscard]] std::string_view display() const noexcept { return text; }
  friend bool operator==(const GpuError &, const GpuError &) = default;
};

} // namespace gpu
