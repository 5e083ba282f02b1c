#pragma once
// The two callbacks that long work takes from its caller: a cancel check (asked once per row or
// iteration; true means stop as soon as possible) and a progress sink (a fraction from 0 to 1).
// Both are passed by const reference and may be empty, which means "never cancel" and "nobody
// listens".

#include <functional>

namespace base {

using CancelCheck = std::function<bool()>;
using ProgressSink = std::function<void(float)>;

inline bool cancelled(const CancelCheck &check) { return check && check(); }

inline void report(const ProgressSink &sink, float fraction) {
  if (sink)
    sink(fraction);
}

} // namespace base
