#pragma once
// How the adjustment kernels walk a pixel run: bands of pixels on the worker pool, each band
// carrying the caller's compositor flags and CMYK context, transparent pixels skipped.

#include "compose/adjust.hpp"
#include "compose/thread_flags.hpp"

#include "base/parallel.hpp"
#include "color/profile_context.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace compose::detail {

inline constexpr std::int64_t kAdjustGrain = 16384;

// Runs fn(begin, end) over pixel index bands of the run.
template <class Fn> void for_adjust_bands(std::size_t count, Fn &&fn) {
  if (count == 0)
    return;
  const ThreadFlags flags = thread_flags();
  const color::ProfileContextPtr cmyk = color::thread_cmyk_transform();
  // No cancel check, so every band runs: the result is always true.
  (void)base::parallel_bands(0, static_cast<std::int64_t>(count), kAdjustGrain,
                             [&](std::int64_t begin, std::int64_t end) {
                               const ScopedThreadFlags scoped(flags);
                               color::with_thread_cmyk_transform(cmyk, [&] {
                                 fn(static_cast<std::size_t>(begin), static_cast<std::size_t>(end));
                               });
                             });
}

// fn(float *pixel, std::size_t index) for every pixel whose alpha is not 0 or less.
template <class Fn> void for_visible_pixels(PixelRun run, Fn &&fn) {
  float *data = run.values.data();
  for_adjust_bands(run.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      float *px = data + 4 * i;
      if (!(px[3] <= 0))
        fn(px, i);
    }
  });
}

// A finite value, or `fallback`.
inline float finite_or(float v, float fallback) noexcept { return std::isfinite(v) ? v : fallback; }

// v clamped to 0..1, NaN counting as 0: the last step of kinds whose arithmetic can overflow on
// extreme settings.
inline float clamp_unit(float v) noexcept { return v > 0 ? (v < 1 ? v : 1.0f) : 0.0f; }

// The gamma of the linear-light kinds: a finite value above 0.01, else 1.
inline float tone_gamma(const ToneSettings &tone) noexcept {
  return std::isfinite(tone.gamma) && tone.gamma > 0.01f ? tone.gamma : 1.0f;
}

// Nearest integer, halves away from zero.
inline float round_half_away(float v) noexcept { return std::round(v); }

// The dither offset of pixel index i of the run.
float run_dither(const PixelRun &run, std::size_t i) noexcept;

} // namespace compose::detail
