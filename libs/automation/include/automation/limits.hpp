#pragma once
// The byte limits of the control protocol.

#include <cstddef>

namespace automation {

// Longest request line, its LF included.
inline constexpr std::size_t MAX_REQUEST_LINE_BYTES = 1048576;
// Longest reply line, its LF included; replies are encoded with a cap one byte lower.
inline constexpr std::size_t MAX_RESPONSE_BYTES = 8388608;
inline constexpr std::size_t BATCH_RESPONSE_BUDGET = 7335936;
inline constexpr std::size_t MAX_BATCH_STEPS = 256;
// Deepest nesting of arrays and objects a request may hold.
inline constexpr std::size_t kMaxJsonDepth = 127;

} // namespace automation
