#include "parallel_rows.hpp"

#include "base/parallel.hpp"

#include <algorithm>
#include <cstdint>

namespace compose::detail {

std::size_t pass_threads() noexcept {
  return std::clamp<std::size_t>(base::pool_concurrency(), 1, 16);
}

namespace {

void run_grained(std::size_t chunks, std::size_t grain, const ChunkFn &fn) {
  // No cancel check, so every band runs: the result is always true.
  (void)base::parallel_bands(0, static_cast<std::int64_t>(chunks), static_cast<std::int64_t>(grain),
                             [&](std::int64_t begin, std::int64_t end) {
                               fn(static_cast<std::size_t>(begin), static_cast<std::size_t>(end));
                             });
}

} // namespace

void for_chunks(std::size_t chunks, std::size_t values, const ChunkFn &fn, std::size_t threshold) {
  if (chunks == 0)
    return;
  std::size_t threads = values < threshold ? 1 : pass_threads();
  threads = std::min(threads, chunks);
  if (threads <= 1) {
    fn(0, chunks);
    return;
  }
  const std::size_t per_item = threads * 8;
  run_grained(chunks, std::max<std::size_t>((chunks + per_item - 1) / per_item, 1), fn);
}

void for_bands(std::size_t rows, std::size_t values, const ChunkFn &fn) {
  if (rows == 0)
    return;
  const std::size_t threads = pass_threads();
  if (values < kParallelMinValues || threads < 2) {
    fn(0, rows);
    return;
  }
  run_grained(rows, (rows + threads - 1) / threads, fn);
}

} // namespace compose::detail
