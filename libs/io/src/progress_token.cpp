/*
 * Passes finite progress fractions to a callback, clamped to 0..1, and derives tokens whose own
 * 0..1 maps onto part of that range.
 */
#include "io/progress_token.hpp"

#include <algorithm>
#include <cmath>

namespace io {

void ProgressToken::report(float fraction) const {
  if (progress && std::isfinite(fraction))
    progress(std::clamp(fraction, 0.0F, 1.0F));
}

ProgressToken ProgressToken::sub_range(float start, float end) const {
  if (!progress)
    return {cancel, {}};
  // With start 0.5 and end 0.75, a fraction of 0.5 arrives as 0.625.
  return {cancel, [sink = progress, start, end](float fraction) {
            if (std::isnan(fraction))
              return;
            const float mapped = start + std::clamp(fraction, 0.0F, 1.0F) * (end - start);
            if (std::isfinite(mapped))
              sink(std::clamp(mapped, 0.0F, 1.0F));
          }};
}

} // namespace io
