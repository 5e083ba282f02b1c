#pragma once
// Working pixel buffers of the effect compositing: vectors whose elements are left uninitialised
// on allocation and then filled on the worker pool, so that the first touch of a large buffer
// (and the page faults it brings) is spread over the pool instead of the calling thread.

#include "compose/rgba_image.hpp"

#include "pixel_bands.hpp"

#include <span>
#include <vector>

namespace compose::detail {

template <class T> using Buffer = std::vector<T, UnsetAllocator<T>>;

template <class T> Buffer<T> filled(std::size_t count, const T &value) {
  Buffer<T> out(count);
  for_pixel_bands(count, [&](std::size_t i) { out[i] = value; });
  return out;
}

template <class T> Buffer<T> copied(std::span<const T> from) {
  Buffer<T> out(from.size());
  for_pixel_bands(from.size(), [&](std::size_t i) { out[i] = from[i]; });
  return out;
}

} // namespace compose::detail
