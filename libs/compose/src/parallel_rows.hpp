#pragma once
// How the effect passes spread rows (or columns, or samples) over the worker pool. Small work
// stays on the calling thread; larger work is cut into items of consecutive chunks that the pool
// hands out, about eight per thread so that uneven rows balance.

#include <cstddef>
#include <functional>

namespace compose::detail {

// Work of fewer values than this runs on the calling thread.
inline constexpr std::size_t kParallelMinValues = 65536;

using ChunkFn = std::function<void(std::size_t begin, std::size_t end)>;

// Threads a pass may use: the pool's concurrency, at least 1, at most 16.
std::size_t pass_threads() noexcept;

// Queue form: `chunks` chunks holding `values` values in all; items of
// max(ceil(chunks / (threads * 8)), 1) chunks. `threshold` is the value count from which the
// work goes parallel.
void for_chunks(std::size_t chunks, std::size_t values, const ChunkFn &fn,
                std::size_t threshold = kParallelMinValues);

// Band form: contiguous bands of ceil(rows / threads) rows.
void for_bands(std::size_t rows, std::size_t values, const ChunkFn &fn);

} // namespace compose::detail
