#pragma once
// The one parallel helper of the tree. Kernels never start threads; they hand a range of rows
// (or items) to `parallel_bands`, which splits it over the oneTBB worker pool in bands of at
// least `grain` rows and runs inline when the whole range is one band.
//
// The cancel check is asked before each band; once it answers true no further band starts and
// the call returns false. A band that has started always runs to its end, so a kernel that
// needs finer cancellation asks the check itself inside the band.

#include "base/cancel.hpp"

#include <cstdint>
#include <functional>

namespace base {

using BandFn = std::function<void(std::int64_t begin, std::int64_t end)>;

// Runs fn over [begin, end) in bands; returns true when every band ran, false when cancelled.
bool parallel_bands(std::int64_t begin, std::int64_t end, std::int64_t grain, const BandFn &fn,
                    const CancelCheck &cancel = {});

} // namespace base
