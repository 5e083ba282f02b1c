#pragma once
// A process-wide clock for dialogs that time their work: milliseconds since the first call in
// this process, on the monotonic clock. The start instant is taken once, by whichever caller
// comes first, and only read afterwards, so any thread may call it.

namespace engine {

// Whole seconds x 1000 plus the nanoseconds / 1e6, the fraction kept; never negative.
[[nodiscard]] double uptime_ms() noexcept;

} // namespace engine
