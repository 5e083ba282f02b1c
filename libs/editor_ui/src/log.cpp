/*
 * Sends log messages to an installed sink, or to stderr when there is none, with one mutex
 * guarding both use and replacement.
 */
#include "editor_ui/log.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <mutex>
#include <utility>

namespace ui {
namespace {

std::mutex &sink_mutex() {
  static std::mutex m;
  return m;
}

// A function-local static is built on first use, so logging works during static initialisation
// too.
LogSink &installed_sink() {
  static LogSink sink;
  return sink;
}

std::string_view level_name(LogLevel level) {
  switch (level) {
  case LogLevel::Error:
    return "ERROR";
  case LogLevel::Warning:
    return "WARN";
  case LogLevel::Info:
    return "INFO";
  }
  return "INFO";
}

} // namespace

void log(LogLevel level, std::string_view target, std::string_view message) {
  // Held while the sink runs, so a sink must not call log or set_log_sink itself.
  std::lock_guard lock(sink_mutex());
  if (installed_sink()) {
    installed_sink()(level, target, message);
    return;
  }
  fmt::print(stderr, "[{} {}] {}\n", level_name(level), target, message);
}

LogSink set_log_sink(LogSink sink) {
  std::lock_guard lock(sink_mutex());
  return std::exchange(installed_sink(), std::move(sink));
}

} // namespace ui
