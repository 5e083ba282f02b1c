#pragma once
// Fallible allocation of zero-filled pixel buffers: a failed allocation is an error value.

#include "codecs/codec_error.hpp"
#include "codecs/sample_buffer.hpp"

#include <cstdint>
#include <fmt/format.h>
#include <new>
#include <vector>

namespace codecs::detail {

[[nodiscard]] inline CodecResult<std::vector<std::uint8_t>> alloc_zeroed(std::uint64_t bytes,
                                                                         const char *message) {
  try {
    if (bytes > std::vector<std::uint8_t>().max_size())
      throw std::bad_alloc();
    // The pages of a large buffer are made present on the pool first, so that neither the zero
    // fill nor the decoder's one-thread writes stop at every fresh page.
    std::vector<std::uint8_t> buffer;
    if (!reserve_sample_buffer(buffer, static_cast<std::size_t>(bytes)))
      throw std::bad_alloc();
    buffer.resize(static_cast<std::size_t>(bytes));
    return buffer;
  } catch (const std::bad_alloc &) {
    return fail(CodecError::limit(fmt::format(fmt::runtime(message), bytes)));
  } catch (const std::length_error &) {
    return fail(CodecError::limit(fmt::format(fmt::runtime(message), bytes)));
  }
}

// The reader's pixel buffer ("cannot allocate {} elements for the image").
[[nodiscard]] inline CodecResult<std::vector<std::uint8_t>> alloc_image(std::uint64_t bytes) {
  return alloc_zeroed(bytes, "cannot allocate {} elements for the image");
}

} // namespace codecs::detail
