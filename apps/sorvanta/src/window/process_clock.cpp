/*
 * Works from the process's own text under /proc, read afresh at each call with no state kept: the
 * uptime is the boot clock less the start time the kernel recorded there.
 */
#include "process_clock.hpp"

#include <fstream>
#include <sstream>
#include <string>

#include <time.h>
#include <unistd.h>

namespace app {

double process_uptime_ms() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  // The name in parentheses may itself hold spaces or ')', so the fields are counted from behind
  // the last ')'.
  const auto close = text.rfind(')');
  if (close == std::string::npos)
    return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  // Field 22 (starttime) counted from the state, the third field.
  for (int i = 3; i <= 22 && fields >> field; ++i) {
  }
  const double ticks = std::stod(field);
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double boot_ms = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
  // At 100 ticks a second, a start at tick 500 is 5000 ms after boot; with the boot clock at 6200
  // ms the result is 1200.
  return boot_ms - ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:"))
      return std::stol(line.substr(6));
  return 0;
}

} // namespace app
