#pragma once
// The final move of a directory bundle's file into place. Another process (a scanner, an
// indexer) may hold the target for a moment, and the system then refuses the rename with access
// denied: the move is retried up to seven times, waiting 10, 20, 40 ... 640 ms in between (1270
// ms in all). Any other error ends it at once, unchanged; after the eighth refusal the last
// error is returned and the source stays where it was. Blocks the calling thread while waiting.

#include "format/atomic_write.hpp"

#include <chrono>
#include <functional>
#include <string>

namespace format {

// One attempt: replaces an existing destination.
using RenameAttempt = std::function<IoResult(const std::string &from, const std::string &to)>;
using RetryWait = std::function<void(std::chrono::milliseconds)>;

[[nodiscard]] IoResult rename_with_retry(const std::string &from, const std::string &to);

// The same with the attempt and the wait supplied, so that tests need neither a busy file nor
// real time.
[[nodiscard]] IoResult rename_with_retry(const std::string &from, const std::string &to,
                                         const RenameAttempt &attempt, const RetryWait &wait);

} // namespace format
