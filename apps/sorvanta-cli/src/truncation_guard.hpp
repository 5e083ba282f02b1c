#pragma once
// `info` reads headers straight from a mapping of the file, so a file that another program cuts
// short while it is read raises SIGBUS on the first page past its new end. While a guard lives,
// that signal ends the process with its message on standard error and exit status 1, as any
// other failed command does, instead of a crash. One guard at a time, on the main thread.

#include <string>

namespace cli {

class TruncationGuard {
public:
  explicit TruncationGuard(const std::string &message);
  ~TruncationGuard();
  TruncationGuard(const TruncationGuard &) = delete;
  TruncationGuard &operator=(const TruncationGuard &) = delete;
};

} // namespace cli
