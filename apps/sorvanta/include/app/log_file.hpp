#pragma once
// The log files in the settings folder's `logs` folder. The process that holds
// `lumivandre.lock` writes `lumivandre.log`, after moving the two previous logs to
// lumivandre.1.log and lumivandre.2.log; any further process writes lumivandre-{pid}.log under
// lumivandre-{pid}.lock. `rotate.lock` keeps two starting processes from setting up at once,
// and per-process logs whose lock is no longer held are deleted beyond the newest two.

#include "app/app_logger.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace app {

// `lumivandre.log` for index 0, "lumivandre.{}.log" beyond.
[[nodiscard]] std::filesystem::path log_file_path(const std::filesystem::path &logs,
                                                  unsigned index);

// Opens the log in `logs` for `logger` and logs its first record, or warns "no log file: {}".
// The path of the opened log, if any.
std::optional<std::filesystem::path>
open_log_file(AppLogger &logger, const std::filesystem::path &logs, std::uint32_t pid);

} // namespace app
