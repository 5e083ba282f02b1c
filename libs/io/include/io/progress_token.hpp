#pragma once
// What every long open and save takes from its caller: the cancel check (true means stop) and
// the progress sink (a fraction from 0 to 1). Either may be empty. A sub-task given the range
// `start` to `end` reports through `sub_range`, so that its own 0..1 lands inside that range.

#include "base/cancel.hpp"

namespace io {

struct ProgressToken {
  base::CancelCheck cancel;
  base::ProgressSink progress;

  [[nodiscard]] bool cancelled() const { return base::cancelled(cancel); }
  // Reports `fraction` clamped to 0..1; a NaN or infinite fraction is not reported.
  void report(float fraction) const;
  // A token with the same cancel check whose sink maps a sub-task's fraction f to
  // start + clamp(f, 0, 1) x (end - start), clamped to 0..1; NaN and infinities are dropped.
  [[nodiscard]] ProgressToken sub_range(float start, float end) const;
};

} // namespace io
