/*
 * Computes for each pixel the Euclidean distance to the nearest set pixel of a mask. Squared
 * distances are separable, so envelope runs down the columns first and then along the rows of that
 * result, and the square root is taken at the end. Where the mask has no set pixel the output is
 * infinity.
 */
#include "algo/distance_transform.hpp"

#include "base/parallel.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

namespace algo {
namespace {

// Large but finite: with real infinities, the difference of two unset samples in cut would be NaN.
constexpr double far = 1e20;
constexpr std::int64_t band = 16;

// Squared distances along one line of n samples (f: 0 at set pixels, far elsewhere), written
// to d; v and z are scratch of n and n + 1 entries.
void envelope(const double *f, double *d, std::size_t n, std::size_t *v, double *z) {
  // Where the parabolas rooted at q and p cross. For two set samples at 4 and 0 this is 16 / 8 =
  // 2, the midpoint.
  const auto cut = [&](std::size_t q, std::size_t p) {
    return ((f[q] + double(q) * double(q)) - (f[p] + double(p) * double(p))) /
           (2 * double(q) - 2 * double(p));
  };
  std::size_t k = 0;
  v[0] = 0;
  z[0] = -std::numeric_limits<double>::infinity();
  z[1] = std::numeric_limits<double>::infinity();
  for (std::size_t q = 1; q < n; ++q) {
    double s = cut(q, v[k]);
    // A crossing at or before the start of the last kept parabola means that parabola is nowhere
    // lowest, so it is dropped. z[0] at minus infinity ends the loop.
    while (s <= z[k]) {
      --k;
      s = cut(q, v[k]);
    }
    ++k;
    v[k] = q;
    z[k] = s;
    z[k + 1] = std::numeric_limits<double>::infinity();
  }
  k = 0;
  for (std::size_t q = 0; q < n; ++q) {
    // q only grows, so k never moves back and the scan stays linear; the infinite last bound stops
    // it.
    while (z[k + 1] < double(q))
      ++k;
    const double diff = double(q) - double(v[k]);
    d[q] = diff * diff + f[v[k]];
  }
}

} // namespace

std::vector<float> distance_transform(std::span<const bool> mask, std::size_t width,
                                      std::size_t height) {
  std::vector<double> squared(width * height);
  for (std::size_t i = 0; i < squared.size(); ++i)
    squared[i] = mask[i] ? 0 : far;
  // Columns.
  (void)base::parallel_bands(0, std::int64_t(width), band, [&](std::int64_t x0, std::int64_t x1) {
    // Scratch belongs to one band, so bands running at once share nothing but squared, where they
    // touch different columns.
    std::vector<double> f(height), d(height), z(height + 1);
    std::vector<std::size_t> v(height);
    for (std::int64_t x = x0; x < x1; ++x) {
      for (std::size_t y = 0; y < height; ++y)
        f[y] = squared[y * width + std::size_t(x)];
      envelope(f.data(), d.data(), height, v.data(), z.data());
      for (std::size_t y = 0; y < height; ++y)
        squared[y * width + std::size_t(x)] = d[y];
    }
  });
  // Rows.
  std::vector<float> out(width * height);
  (void)base::parallel_bands(0, std::int64_t(height), band, [&](std::int64_t y0, std::int64_t y1) {
    std::vector<double> d(width), z(width + 1);
    std::vector<std::size_t> v(width);
    for (std::int64_t y = y0; y < y1; ++y) {
      const double *row = &squared[std::size_t(y) * width];
      envelope(row, d.data(), width, v.data(), z.data());
      for (std::size_t x = 0; x < width; ++x)
        out[std::size_t(y) * width + x] = d[x] >= far / 2 ? std::numeric_limits<float>::infinity()
                                                          : static_cast<float>(std::sqrt(d[x]));
    }
  });
  return out;
}

} // namespace algo
