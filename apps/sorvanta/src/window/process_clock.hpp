#pragma once
// Milliseconds since this process started (from the kernel's start time of the process), and
// its resident memory.

namespace app {

[[nodiscard]] double process_uptime_ms();
// The resident set size of this process in KiB (0 when unknown).
[[nodiscard]] long resident_kib();

} // namespace app
