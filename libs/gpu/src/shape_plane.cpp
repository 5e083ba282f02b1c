/*
 * Renders a layer's shape as a row-major plane of floats, and cuts sub-rectangles out of such
 * planes. shape_plane splits the area with row_bands, renders the bands in parallel and joins them
 * in order; crop_plane works on its own from a finished plane.
 */
#include "gpu/shape_plane.hpp"

#include "gpu/rect_ops.hpp"

#include "base/parallel.hpp"
#include "color/profile_context.hpp"
#include "compose/effects_cache.hpp"
#include "compose/thread_flags.hpp"

#include <algorithm>

namespace gpu::fx {

// Rows 0 to 100 in steps of 40 give 0-40, 40-80 and 80-100. The counter is 64-bit so that the step
// past the last row cannot overflow near the int32 limit.
std::vector<geom::IntRect> row_bands(const geom::IntRect &rect, std::int32_t rows) {
  std::vector<geom::IntRect> bands;
  if (rect.empty() || rows <= 0)
    return bands;
  for (std::int64_t y = rect.y0; y < rect.y1; y += rows)
    bands.push_back({rect.x0, static_cast<std::int32_t>(y), rect.x1,
                     static_cast<std::int32_t>(std::min<std::int64_t>(y + rows, rect.y1))});
  return bands;
}

Plane shape_plane(const doc::Layer &layer, const doc::Document &document,
                  const geom::IntRect &rect) {
  const std::vector<geom::IntRect> bands = row_bands(rect, kShapeBandRows);
  if (bands.empty())
    return {};
  // Sized before the workers start: each writes only the elements of its own range, so no lock is
  // needed and finishing order does not matter.
  std::vector<Plane> parts(bands.size());
  // A group's shape composites its children: the workers take the caller's colour state.
  const color::ProfileContextPtr cmyk = color::thread_cmyk_transform();
  // Read on the calling thread, because inside the lambda the call would see the worker's own
  // flags.
  const compose::ThreadFlags flags = compose::thread_flags();
  (void)base::parallel_bands(0, static_cast<std::int64_t>(bands.size()), 1,
                             [&](std::int64_t begin, std::int64_t end) {
                               const compose::ScopedThreadFlags scoped(flags);
                               color::with_thread_cmyk_transform(cmyk, [&] {
                                 for (std::int64_t i = begin; i < end; ++i) {
                                   const auto k = static_cast<std::size_t>(i);
                                   parts[k] = compose::layer_shape(document, layer, bands[k]);
                                 }
                               });
                             });
  // Bands span the full width and run top to bottom, so plain concatenation yields the row-major
  // plane.
  std::size_t total = 0;
  for (const Plane &p : parts)
    total += p.size();
  Plane joined;
  joined.reserve(total);
  for (const Plane &p : parts)
    joined.insert(joined.end(), p.begin(), p.end());
  return joined;
}

// The result has the size of `sub`, with zeros wherever `sub` reaches outside the source.
Plane crop_plane(std::span<const float> source, const geom::IntRect &source_rect,
                 const geom::IntRect &sub) {
  if (sub.empty())
    return {};
  const auto w = static_cast<std::size_t>(sub.width());
  Plane out(w * static_cast<std::size_t>(sub.height()), 0.0f);
  const geom::IntRect inside = intersect(sub, source_rect);
  if (inside.empty())
    return out;
  const auto stride = static_cast<std::size_t>(source_rect.width());
  const auto n = static_cast<std::size_t>(inside.width());
  for (std::int32_t y = inside.y0; y < inside.y1; ++y) {
    // With a source starting at (10, 5) and 10 wide, a `sub` starting at (12, 7) first reads from
    // 2 * 10 + 2 = 22.
    const std::size_t from = static_cast<std::size_t>(y - source_rect.y0) * stride +
                             static_cast<std::size_t>(inside.x0 - source_rect.x0);
    // A source shorter than its rectangle ends the copy before reading past its end; the remaining
    // rows stay zero.
    if (from + n > source.size())
      break;
    std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(from), n,
                out.begin() +
                    static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y - sub.y0) * w +
                                                static_cast<std::size_t>(inside.x0 - sub.x0)));
  }
  return out;
}

} // namespace gpu::fx
