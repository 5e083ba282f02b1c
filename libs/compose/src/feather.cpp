#include "compose/feather.hpp"

#include "base/parallel.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace compose {
namespace {

constexpr std::size_t kParallelSamples = 65536;
constexpr std::size_t kBlock = 32;

void blur_line(float *x, std::size_t n, const BoxFilter &f, std::vector<float> &b) {
  if (n < 2)
    return;
  const auto r = static_cast<std::int64_t>(f.radius);
  const auto last = static_cast<std::int64_t>(n) - 1;
  const auto at = [&](std::int64_t k) {
    return b[static_cast<std::size_t>(std::clamp<std::int64_t>(k, 0, last))];
  };
  const float wt = f.edge_weight;
  const float g = wt + wt + static_cast<float>(2 * r + 1);
  for (int pass = 0; pass < 3; ++pass) {
    b.assign(x, x + n);
    float a = -0.0f;
    for (std::int64_t k = -r; k < r; ++k)
      a += at(k);
    a += at(r);
    float left = b[0];
    for (std::int64_t j = 0; j <= last; ++j) {
      const float right = at(j + r + 1), drop = at(j - r);
      x[j] = ((left + right) * wt + a) / g;
      a += right - drop;
      left = drop;
    }
  }
}

void blur_rows_parallel(std::span<float> plane, std::size_t row_length, const BoxFilter &f) {
  const std::size_t rows = plane.size() / row_length;
  if (plane.size() < kParallelSamples) {
    blur_rows(plane, row_length, f);
    return;
  }
  // No cancel check, so every band runs: the result is always true.
  (void)base::parallel_bands(
      0, static_cast<std::int64_t>(rows), 16, [&](std::int64_t b, std::int64_t e) {
        blur_rows(plane.subspan(static_cast<std::size_t>(b) * row_length,
                                static_cast<std::size_t>(e - b) * row_length),
                  row_length, f);
      });
}

void transpose(std::span<const float> in, std::span<float> out, std::size_t w, std::size_t h) {
  for (std::size_t by = 0; by < h; by += kBlock)
    for (std::size_t bx = 0; bx < w; bx += kBlock)
      for (std::size_t y = by; y < std::min(h, by + kBlock); ++y)
        for (std::size_t x = bx; x < std::min(w, bx + kBlock); ++x)
          out[x * h + y] = in[y * w + x];
}

} // namespace

BoxFilter feather_filter(float sigma) noexcept {
  const double s = std::min<double>(sigma, 1000);
  const double var = s * s / 3;
  auto r = static_cast<std::int64_t>(std::max(0.0, std::floor((std::sqrt(12 * var + 1) - 1) / 2)));
  while (r > 0 && double(r * (r + 1)) / 3 > var)
    --r;
  while (double((r + 1) * (r + 2)) / 3 <= var)
    ++r;
  const double rd = static_cast<double>(r);
  const double wt = (rd * (rd + 1) / 3 - var) * (2 * rd + 1) / (2 * var - 2 * (rd + 1) * (rd + 1));
  return {static_cast<std::size_t>(r), static_cast<float>(std::clamp(wt, 0.0, 1.0))};
}

void blur_rows(std::span<float> plane, std::size_t row_length, const BoxFilter &filter) {
  std::vector<float> line;
  line.reserve(row_length);
  for (std::size_t start = 0; start + row_length <= plane.size(); start += row_length)
    blur_line(plane.data() + start, row_length, filter, line);
}

void feather_plane(std::span<float> plane, std::size_t width, std::size_t height, float sigma) {
  if (width == 0 || height == 0 || plane.size() != width * height || !std::isfinite(sigma) ||
      !(sigma > 0))
    return;
  const BoxFilter filter = feather_filter(sigma);
  std::vector<float> scratch(plane.size());
  blur_rows_parallel(plane, width, filter);
  transpose(plane, scratch, width, height);
  blur_rows_parallel(scratch, height, filter);
  transpose(scratch, plane, height, width);
}

} // namespace compose
