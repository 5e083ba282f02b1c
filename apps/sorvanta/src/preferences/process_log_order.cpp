/*
 * Sorts process log entries by last write, newest first, with the higher process id first on equal
 * times.
 */
#include "app/process_log_order.hpp"

#include <algorithm>

namespace app {

void order_process_logs(std::vector<ProcessLogEntry> &entries) {
  std::sort(entries.begin(), entries.end(), [](const ProcessLogEntry &a, const ProcessLogEntry &b) {
    if (a.last_write != b.last_write)
      return a.last_write > b.last_write;
    return a.process_id > b.process_id;
  });
}

} // namespace app
