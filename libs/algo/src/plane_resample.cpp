/*
 * Shrinks a float plane by averaging square cells and enlarges a small plane again by bilinear
 * interpolation. Both treat low-resolution samples as sitting at the centres of their cells, so a
 * plane reduced and then enlarged with the same factor stays aligned.
 */
#include "algo/plane_resample.hpp"

#include "base/parallel.hpp"

#include <algorithm>
#include <cmath>

namespace algo {

using Index = std::int64_t;

ReducedPlane box_downsample_plane(std::span<const float> plane, std::uint64_t width,
                                  std::uint64_t height, std::uint64_t factor) {
  if (factor <= 1)
    return {{plane.begin(), plane.end()}, width, height};
  const auto f = Index(factor), w = Index(width), h = Index(height);
  // The sizes round up so that a partial cell at the edge keeps its own sample: width 10 with
  // factor 4 gives 3 columns, the last covering pixels 8 and 9.
  const Index lw = (w + f - 1) / f, lh = (h + f - 1) / f;
  ReducedPlane out{std::vector<float>(std::size_t(lw * lh)), std::uint64_t(lw), std::uint64_t(lh)};
  (void)base::parallel_bands(0, lh, 4, [&](Index y0, Index y1) {
    for (Index ly = y0; ly < y1; ++ly) {
      const Index ya = ly * f, yb = std::min(h, ya + f);
      for (Index lx = 0; lx < lw; ++lx) {
        const Index xa = lx * f, xb = std::min(w, xa + f);
        float total = 0;
        for (Index y = ya; y < yb; ++y) {
          // Summing by row first keeps the partial sums small, which limits float rounding in
          // large cells.
          float row = 0;
          for (Index x = xa; x < xb; ++x)
            row += plane[std::size_t(y * w + x)];
          total += row;
        }
        // Dividing by the pixels really covered keeps partial edge cells at the right brightness.
        out.plane[std::size_t(ly * lw + lx)] = total / float((xb - xa) * (yb - ya));
      }
    }
  });
  return out;
}

std::vector<float> bilinear_upsample_plane(std::span<const float> plane, std::uint64_t low_width,
                                           std::uint64_t low_height, std::uint64_t width,
                                           std::uint64_t height, std::uint64_t factor) {
  std::vector<float> out(width * height, 0.0f);
  // An empty low plane yields zeros; the clamp below needs a size of at least 1.
  if (low_width == 0 || low_height == 0)
    return out;
  const float s = 1.0f / float(std::max<std::uint64_t>(factor, 1));
  const auto lw = Index(low_width), lh = Index(low_height), w = Index(width);
  // Maps an output index to two neighbouring low samples and a blend factor. With factor 4, index
  // 5 gives 5.5 / 4 - 0.5 = 0.875, so samples 0 and 1 blend at 0.875. Index 0 gives -0.375, which
  // clamps to sample 0.
  const auto coordinate = [s](Index i, Index size, Index &i0, Index &i1, float &t) {
    const float c = std::clamp((float(i) + 0.5f) * s - 0.5f, 0.0f, float(size - 1));
    i0 = Index(std::floor(c));
    i1 = std::min(i0 + 1, size - 1);
    t = c - float(i0);
  };
  (void)base::parallel_bands(0, Index(height), 8, [&](Index y0, Index y1) {
    for (Index y = y0; y < y1; ++y) {
      Index ya = 0, yb = 0;
      float ty = 0;
      coordinate(y, lh, ya, yb, ty);
      const float *top_row = plane.data() + ya * lw, *bottom_row = plane.data() + yb * lw;
      for (Index x = 0; x < w; ++x) {
        Index xa = 0, xb = 0;
        float tx = 0;
        coordinate(x, lw, xa, xb, tx);
        const float top = top_row[xa] + (top_row[xb] - top_row[xa]) * tx;
        const float bottom = bottom_row[xa] + (bottom_row[xb] - bottom_row[xa]) * tx;
        out[std::size_t(y * w + x)] = top + (bottom - top) * ty;
      }
    }
  });
  return out;
}

} // namespace algo
