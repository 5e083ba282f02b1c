#pragma once
// The compositor's few log records go to standard error with their target, until the program
// gives the library a log of its own.

#include <fmt/format.h>

#include <cstdio>
#include <string_view>

namespace gpu {

inline void log_line(std::string_view level, std::string_view target, std::string_view text) {
  fmt::print(stderr, "[{}] {}: {}\n", level, target, text);
}

inline constexpr std::string_view kLogTarget = "lumivandre_gpu";
inline constexpr std::string_view kHealthLogTarget = "lumivandre_gpu::health";

} // namespace gpu
