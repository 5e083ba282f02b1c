#pragma once
// Working pixel buffers of the effect compositing: vectors whose elements are left uninitialised
// on allocation and then filled on the worker pool, so that the first touch of a large buffer
// (and the page faults it brings) is spread over the pool instead of the calling thread.

#include "pixel_bands.hpp"

#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace compose::detail {

template <class T> struct DefaultInit : std::allocator<T> {
  template <class U> struct rebind { using other = DefaultInit<U>; };
  DefaultInit() noexcept = default;
  template <class U> DefaultInit(const DefaultInit<U> &) noexcept {}
  template <class U> void construct(U *p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void *>(p)) U;
  }
  template <class U, class... Args> void construct(U *p, Args &&...args) {
    ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
  }
};

template <class T> using Buffer = std::vector<T, DefaultInit<T>>;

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
