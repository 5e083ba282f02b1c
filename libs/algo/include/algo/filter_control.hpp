#pragma once
// What a filter run takes from its caller: the cancel check (true means stop) and the progress
// sink (a fraction from 0 to 1). Both are called from worker threads, several at a time, so both
// must be safe to call from any thread; progress from different tiles may arrive out of order.
// Empty members mean "never stop" and "nobody listens".

#include "base/cancel.hpp"

namespace algo {

struct FilterControl {
  base::CancelCheck cancel;
  base::ProgressSink progress;

  bool stopped() const { return base::cancelled(cancel); }
};

} // namespace algo
