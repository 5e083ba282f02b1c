#include "codecs/sample_buffer.hpp"

#include "base/parallel.hpp"

#include <new>
#include <stdexcept>

namespace codecs {
namespace {

constexpr std::size_t kTouchFrom = std::size_t{8} << 20;
constexpr std::size_t kPageBytes = 4096;
constexpr std::int64_t kPagesPerBand = 256;

// One write per page of the reserved storage beyond the contents. The storage came from the
// allocator, so bytes may live there; the caller's later resize or append gives them their
// values.
void touch_pages(std::uint8_t *from, std::size_t bytes) {
  const auto pages = static_cast<std::int64_t>((bytes + kPageBytes - 1) / kPageBytes);
  // No cancel check, so every band runs: the result is always true.
  (void)base::parallel_bands(0, pages, kPagesPerBand, [&](std::int64_t first, std::int64_t last) {
    for (std::int64_t page = first; page < last; ++page)
      static_cast<volatile std::uint8_t *>(from)[static_cast<std::size_t>(page) * kPageBytes] = 0;
  });
}

} // namespace

bool reserve_sample_buffer(std::vector<std::uint8_t> &buffer, std::size_t bytes) noexcept {
  if (bytes <= buffer.capacity())
    return true;
  try {
    buffer.reserve(bytes);
  } catch (const std::bad_alloc &) {
    return false;
  } catch (const std::length_error &) {
    return false;
  }
  const std::size_t fresh = buffer.capacity() - buffer.size();
  if (fresh >= kTouchFrom) {
    try {
      touch_pages(buffer.data() + buffer.size(), fresh);
    } catch (...) {
      // A pool that cannot start a task leaves the pages to be touched by the fill.
    }
  }
  return true;
}

} // namespace codecs
