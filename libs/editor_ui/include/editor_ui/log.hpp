#pragma once
// The window's log lines: a level, a target ("lumivandre_editor_ui::i18n", ...) and a message.
// They go to standard error unless a sink is installed (tests install one to read them back).

#include <functional>
#include <string_view>

namespace ui {

enum class LogLevel { Error, Warning, Info };

using LogSink = std::function<void(LogLevel, std::string_view target, std::string_view message)>;

void log(LogLevel level, std::string_view target, std::string_view message);

// Installs `sink` for the whole process and returns the previous one (empty: standard error).
LogSink set_log_sink(LogSink sink);

} // namespace ui
