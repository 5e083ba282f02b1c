/*
 * Makes the transformed copies that give a fill more material to draw from, and holds the angle
 * sets for rotation. Each output pixel is mapped back into the source and interpolated between
 * four neighbours. It is marked valid only when all four exist and are allowed, and otherwise
 * stays zero and invalid.
 */
#include "algo/content_aware_fill.hpp"

#include "base/parallel.hpp"

#include <cmath>

namespace algo {
namespace {

// A side never drops below one pixel: 0.4 becomes 1.
std::uint64_t rounded_side(float v) {
  const float r = std::round(v);
  return r < 1 ? 1 : static_cast<std::uint64_t>(r);
}

} // namespace

std::optional<SourceVariant> transformed_source_copy(const SourceImage &source, float angle,
                                                     float scale, bool mirror,
                                                     const base::CancelCheck &cancel) {
  const float theta = angle * -0.017453292f;
  const float s = std::sin(theta), c = std::cos(theta);
  const auto fw = static_cast<float>(source.width), fh = static_cast<float>(source.height);
  SourceVariant out;
  // Size of the box around the rotated and scaled image: 100 by 50 turned by 90 degrees becomes 50
  // by 100.
  out.width = rounded_side(std::abs(c) * scale * fw + std::abs(s) * scale * fh);
  out.height = rounded_side(std::abs(s) * scale * fw + std::abs(c) * scale * fh);
  const std::size_t channels = static_cast<std::size_t>(source.channels);
  out.image.assign(static_cast<std::size_t>(out.width * out.height) * channels, 0.0f);
  out.valid.assign(static_cast<std::size_t>(out.width * out.height), 0);
  // Centres are in pixel indices, so a side of 5 has its centre at 2. Turning about both centres
  // keeps the copy centred in its box.
  const float cx = (fw - 1) / 2, cy = (fh - 1) / 2;
  const float dx = (static_cast<float>(out.width) - 1) / 2;
  const float dy = (static_cast<float>(out.height) - 1) / 2;
  const auto last_x = static_cast<std::int64_t>(source.width) - 1;
  const auto last_y = static_cast<std::int64_t>(source.height) - 1;
  // Does no bounds check; the range test in the loop must come first.
  const auto allowed = [&](std::int64_t x, std::int64_t y) {
    return source
               .allowed[static_cast<std::size_t>(y) * source.width + static_cast<std::size_t>(x)] ==
           1;
  };
  (void)base::parallel_bands(
      0, static_cast<std::int64_t>(out.height), 8, [&](std::int64_t i0, std::int64_t i1) {
        for (std::int64_t i = i0; i < i1; ++i)
          for (std::int64_t j = 0; j < static_cast<std::int64_t>(out.width); ++j) {
            // This is the inverse mapping, hence the division: at scale 0.8 one output step covers
            // 1.25 source pixels.
            const float u = (static_cast<float>(j) - dx) / scale;
            const float v = (static_cast<float>(i) - dy) / scale;
            float x = cx + c * u - s * v;
            const float y = cy + s * u + c * v;
            // Mirrors after the rotation is undone; in a width of 10, x = 0 reads from 9.
            if (mirror)
              x = (fw - 1) - x;
            // Written as a negation so that NaN coordinates are skipped as well.
            if (!(x >= 0 && x <= fw - 1 && y >= 0 && y <= fh - 1))
              continue;
            const auto x0 = static_cast<std::int64_t>(std::floor(x));
            const auto y0 = static_cast<std::int64_t>(std::floor(y));
            // On the last column or row the neighbour is the pixel itself, which is harmless since
            // its weight is 0 there.
            const std::int64_t x1 = std::min(x0 + 1, last_x), y1 = std::min(y0 + 1, last_y);
            // One disallowed corner is enough to drop the pixel; otherwise hole content would
            // blend into the copy.
            if (!allowed(x0, y0) || !allowed(x1, y0) || !allowed(x0, y1) || !allowed(x1, y1))
              continue;
            const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
            const auto at = [&](std::int64_t px, std::int64_t py) {
              return source.image.data() +
                     (static_cast<std::size_t>(py) * source.width + static_cast<std::size_t>(px)) *
                         channels;
            };
            const std::size_t o =
                static_cast<std::size_t>(i) * out.width + static_cast<std::size_t>(j);
            for (std::size_t k = 0; k < channels; ++k) {
              const float top = at(x0, y0)[k] + (at(x1, y0)[k] - at(x0, y0)[k]) * fx;
              const float bottom = at(x0, y1)[k] + (at(x1, y1)[k] - at(x0, y1)[k]) * fx;
              out.image[o * channels + k] = top + (bottom - top) * fy;
            }
            out.valid[o] = 1;
          }
      });
  // Cancellation is looked at only after every row is done, so a cancel waits for the current
  // copy.
  if (base::cancelled(cancel))
    return std::nullopt;
  return out;
}

std::vector<float> rotation_adaptation_angles(std::string_view name) {
  if (name == "low")
    return {-10, 10};
  if (name == "medium")
    return {-20, 20};
  if (name == "high")
    return {-35, 35};
  if (name == "full")
    return {90, 180, 270};
  // An unknown name means no rotated copies rather than an error.
  return {};
}

} // namespace algo
