#pragma once
// The eviction walk the GPU caches share: entries go in the given order (oldest first) until the
// cache's bytes are within its budget.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace gpu {

// `oldest_first` holds map iterators whose entries answer bytes(); `drop` releases and erases
// one. Answers how many were dropped and the bytes they held.
template <class Slot, class Drop>
std::pair<std::uint64_t, std::uint64_t> drop_until_within(const std::vector<Slot> &oldest_first,
                                                          std::uint64_t total, std::uint64_t budget,
                                                          Drop &&drop) {
  std::pair<std::uint64_t, std::uint64_t> outcome{0, 0};
  for (const Slot &it : oldest_first) {
    if (total <= budget)
      break;
    const std::uint64_t freed = it->second.bytes();
    total -= std::min(total, freed);
    ++outcome.first;
    outcome.second += freed;
    drop(it);
  }
  return outcome;
}

} // namespace gpu
