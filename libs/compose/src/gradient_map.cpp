// Gradient Map: the pixel's luma looked up in a list of colour stops.

#include "adjust_bands.hpp"
#include "adjust_kinds.hpp"

#include <algorithm>

namespace compose::detail {

namespace {

std::array<float, 3> lookup(const std::vector<doc::GradientMapStop> &stops, float u) noexcept {
  if (stops.empty())
    return {u, u, u};
  if (stops.size() == 1 || u <= stops.front().position)
    return stops.front().color;
  for (std::size_t k = 1; k < stops.size(); ++k) {
    const auto &lo = stops[k - 1], &hi = stops[k];
    if (!(hi.position >= u))
      continue;
    const float span = hi.position - lo.position;
    const float t = span > 0 ? (u - lo.position) / span : 0.0f;
    return {lo.color[0] + (hi.color[0] - lo.color[0]) * t,
            lo.color[1] + (hi.color[1] - lo.color[1]) * t,
            lo.color[2] + (hi.color[2] - lo.color[2]) * t};
  }
  return stops.back().color;
}

} // namespace

std::array<float, 3> gradient_map_color(const std::vector<doc::GradientMapStop> &stops,
                                        float u) noexcept {
  // Stops with non-finite colours must not reach pixels.
  std::array<float, 3> c = lookup(stops, u);
  for (float &v : c)
    v = finite_or(v, 0);
  return c;
}

void gradient_map_rgb(const doc::GradientMap &a, PixelRun run) {
  for_visible_pixels(run, [&](float *px, std::size_t i) {
    float u = 0.3f * px[0] + 0.59f * px[1] + 0.11f * px[2];
    if (a.reverse)
      u = 1 - u;
    auto c = gradient_map_color(a.stops, u);
    if (a.dither) {
      const float d = run_dither(run, i);
      for (float &v : c)
        v = std::clamp(v + d, 0.0f, 1.0f);
    }
    std::copy(c.begin(), c.end(), px);
  });
}

} // namespace compose::detail
