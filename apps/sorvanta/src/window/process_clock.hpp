#pragma once
// Milliseconds since this process started (from the kernel's start time of the process).

namespace app {

[[nodiscard]] double process_uptime_ms();

} // namespace app
