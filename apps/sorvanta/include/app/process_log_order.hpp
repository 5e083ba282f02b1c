#pragma once
// Which per-process log files ("lumivandre-{pid}.log") of ended editor processes are the
// newest: the start-up keeps the first two of this order and deletes the rest.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace app {

struct ProcessLogEntry {
  std::filesystem::file_time_type last_write{};
  std::uint32_t process_id = 0;
};

// Newest first; equal times put the larger process id first. Not stable.
void order_process_logs(std::vector<ProcessLogEntry> &entries);

} // namespace app
