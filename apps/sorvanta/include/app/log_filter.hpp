#pragma once
// The log's level filter, read from the logging facility's standard variable (RUST_LOG-style
// text: "warn,lumivandre*=info"). A directive "name" matches the target itself and its
// "name::..." children, "name*" every target that begins with "name"; the longest matching
// name wins, the later of two equally long ones.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

enum class LogLevel : std::uint8_t { Off, Error, Warn, Info, Debug, Trace };

inline constexpr std::string_view kDefaultLogFilter = "warn,lumivandre*=info";
inline constexpr const char *kLogFilterVariable = "RUST_LOG";

struct LogDirective {
  std::string name;
  LogLevel level = LogLevel::Trace;
  friend bool operator==(const LogDirective &, const LogDirective &) = default;
};

struct LogFilter {
  LogLevel default_level = LogLevel::Error;
  std::vector<LogDirective> directives;

  // The default text when `text` is absent, not UTF-8 or blank.
  [[nodiscard]] static LogFilter parse(const std::optional<std::string> &text);
  [[nodiscard]] bool enabled(LogLevel level, std::string_view target) const noexcept;
  // The most verbose level any record can pass at.
  [[nodiscard]] LogLevel max_level() const noexcept;
};

[[nodiscard]] std::optional<LogLevel> parse_level(std::string_view name) noexcept;
// "ERROR", "WARN", "INFO", "DEBUG", "TRACE" ("OFF" for Off).
[[nodiscard]] std::string_view level_label(LogLevel level) noexcept;

} // namespace app
