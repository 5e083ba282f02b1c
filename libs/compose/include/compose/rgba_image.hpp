#pragma once
// The result of every CPU rendering and the working buffer of the compositor: pixels of four
// 32-bit floats (red, green, blue, alpha) over `rect`, row by row, width = x1 - x0 per row.
// Colour is display RGB, sRGB-encoded, nominally 0..1 (32-bit documents may exceed 1), with
// straight, not premultiplied, alpha.

#include "compose/psblend.hpp"
#include "geom/rect.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace compose {

using Pixel = psblend::Pixel;

// Leaves a pixel made without a value unset instead of zeroing it, so that a large buffer the
// compositor overwrites anyway is not first written on the thread that allocates it.
template <class T> struct UnsetAllocator : std::allocator<T> {
  template <class U> struct rebind { using other = UnsetAllocator<U>; };
  UnsetAllocator() noexcept = default;
  template <class U> UnsetAllocator(const UnsetAllocator<U> &) noexcept {}
  template <class U> void construct(U *p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void *>(p)) U;
  }
  template <class U, class... Args> void construct(U *p, Args &&...args) {
    ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
  }
};

// The pixels of an image. `PixelBuffer(n)` and `resize(n)` leave the new pixels unset: give a
// value (`assign(n, value)`, `resize(n, value)`) wherever they are not all written afterwards.
struct PixelBuffer : std::vector<Pixel, UnsetAllocator<Pixel>> {
  using Base = std::vector<Pixel, UnsetAllocator<Pixel>>;
  using Base::Base;
  PixelBuffer() noexcept = default;
  PixelBuffer(const std::vector<Pixel> &from) : Base(from.begin(), from.end()) {}
  friend bool operator==(const PixelBuffer &a, const PixelBuffer &b) {
    return static_cast<const Base &>(a) == static_cast<const Base &>(b);
  }
  friend bool operator==(const PixelBuffer &a, const std::vector<Pixel> &b) {
    return std::ranges::equal(a, b);
  }
};

struct RgbaImage {
  PixelBuffer pixels;
  geom::IntRect rect;

  std::size_t width() const noexcept { return rect.empty() ? 0 : std::size_t(rect.width()); }
  std::size_t height() const noexcept { return rect.empty() ? 0 : std::size_t(rect.height()); }
  friend bool operator==(const RgbaImage &, const RgbaImage &) = default;
};

// Width x height pixels of `fill` over `rect` (none for an empty rectangle).
inline RgbaImage new_rgba_image(const geom::IntRect &rect, const Pixel &fill = {}) {
  RgbaImage image{{}, rect};
  image.pixels.assign(image.width() * image.height(), fill);
  return image;
}

// Width x height unset pixels over `rect`, for a caller that writes every one of them.
inline RgbaImage new_unset_rgba_image(const geom::IntRect &rect) {
  RgbaImage image{{}, rect};
  image.pixels.resize(image.width() * image.height());
  return image;
}

} // namespace compose
