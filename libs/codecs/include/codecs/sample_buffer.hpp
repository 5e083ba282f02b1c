#pragma once
// Room for a large pixel or file buffer, its pages made present before the single-threaded
// fill that follows. The first touch of a fresh page costs a page fault that clears it; for a
// 100 MB buffer filled by one thread that is most of the fill's time, so a buffer of 8 MiB or
// more has its pages touched once in parallel bands on the pool. (Huge pages are not asked
// for: where memory is fragmented the kernel compacts before granting one, which stalls the
// first fault far longer than the faults it saves.) The capacity is reserved only; the caller
// sizes the vector (appends, or a resize that zero-fills) as before.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace codecs {

// Reserves `bytes` (keeping the contents); false, with the vector unchanged, when the memory
// cannot be had.
[[nodiscard]] bool reserve_sample_buffer(std::vector<std::uint8_t> &buffer,
                                         std::size_t bytes) noexcept;

} // namespace codecs
