/*
 * Blurs colour while keeping edges, by averaging a square window with weights that fall in a
 * straight line from 1 at the centre's value to 0 at a distance of b. surface_blur copies alpha
 * unchanged, then picks one of three ways to form the same weighted mean: a histogram for
 * byte-valued samples, a sorted index for large windows, or a plain loop. The first two return
 * false before they write any colour, so the next can start on the same output.
 */
#include "algo/surface_blur.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace algo {
namespace {

// One past the last byte level. Samples that do not count get this histogram bin, which the
// summing loop stops short of.
constexpr std::uint16_t kUnusable = 256;

// Holds references to the caller's image and rectangle, so it must not outlive the call. The
// extended window is the target plus r pixels on every side.
struct Setup {
  const FloatImage &src;
  const geom::IntRect &target;
  bool alpha;
  std::int64_t r;
  float b;
  std::int64_t reach; // L
  std::size_t c, colour;
  std::int64_t w, h, ew, eh; // target and extended window sizes
};

// The sample of channel k at (x, y) and whether it counts.
std::pair<float, bool> sample(const Setup &s, std::int64_t x, std::int64_t y, std::size_t k) {
  const bool inside =
      x >= s.src.rect.x0 && x < s.src.rect.x1 && y >= s.src.rect.y0 && y < s.src.rect.y1;
  // Outside the image an opaque picture sees black that counts, while one with alpha sees a pixel
  // that is ignored.
  if (!inside)
    return {0.0f, !s.alpha};
  const float *p =
      s.src.data.data() + s.src.index(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
  return {p[k], !s.alpha || p[s.c - 1] > 0};
}

// Drops the flag, so a transparent pixel still has a centre value to compare its neighbours with.
float centre(const Setup &s, std::int64_t px, std::int64_t py, std::size_t k) {
  return sample(s, s.target.x0 + px, s.target.y0 + py, k).first;
}

void copy_alpha(const Setup &s, std::vector<float> &out) {
  if (!s.alpha)
    return;
  for (std::int64_t y = 0; y < s.h; ++y)
    for (std::int64_t x = 0; x < s.w; ++x)
      out[static_cast<std::size_t>(y * s.w + x) * s.c + s.c - 1] = centre(s, x, y, s.c - 1);
}

// Accepts only values that are bit for bit a level divided by 255, so the histogram loses no
// precision. A value of 0.5 rounds to 128, but 128 / 255 is about 0.502, so it is refused.
std::optional<std::uint16_t> byte_level(float v) {
  const float l = std::round(v * 255.0f);
  if (!(l >= 0 && l <= 255) ||
      std::bit_cast<std::uint32_t>(l / 255.0f) != std::bit_cast<std::uint32_t>(v))
    return std::nullopt;
  return static_cast<std::uint16_t>(l);
}

bool histogram_strategy(const Setup &s, std::vector<float> &out) {
  const std::int64_t ox = s.target.x0 - s.r, oy = s.target.y0 - s.r;
  std::vector<std::uint16_t> levels(static_cast<std::size_t>(s.ew * s.eh) * s.colour);
  for (std::int64_t y = 0; y < s.eh; ++y)
    for (std::int64_t x = 0; x < s.ew; ++x)
      for (std::size_t k = 0; k < s.colour; ++k) {
        const auto [v, usable] = sample(s, ox + x, oy + y, k);
        std::uint16_t level = kUnusable;
        if (usable) {
          const auto exact = byte_level(v);
          if (!exact)
            return false;
          level = *exact;
        }
        levels[static_cast<std::size_t>(y * s.ew + x) * s.colour + k] = level;
      }
  const auto at = [&](std::int64_t x, std::int64_t y, std::size_t k) {
    return levels[static_cast<std::size_t>(y * s.ew + x) * s.colour + k];
  };
  const std::int64_t u = 2 * s.r + 1;
  std::array<std::uint32_t, 257> hist{};
  for (std::int64_t y = 0; y < s.h; ++y)
    for (std::size_t k = 0; k < s.colour; ++k) {
      // The window is counted afresh at the start of a row and only shifted along it, at 2u
      // updates per step.
      hist.fill(0);
      for (std::int64_t wy = 0; wy < u; ++wy)
        for (std::int64_t wx = 0; wx < u; ++wx)
          ++hist[at(wx, y + wy, k)];
      for (std::int64_t x = 0; x < s.w; ++x) {
        const float cx = centre(s, x, y, k);
        const auto c = static_cast<std::int64_t>(std::round(cx * 255.0f));
        double sum = 0, total = 0;
        // Bins further away than reach have weight 0 and need no visit.
        for (std::int64_t bin = std::max<std::int64_t>(c - s.reach, 0);
             bin < std::min<std::int64_t>(c + s.reach + 1, 256); ++bin) {
          const std::uint32_t n = hist[static_cast<std::size_t>(bin)];
          if (n == 0)
            continue;
          const float level = static_cast<float>(bin) / 255.0f;
          // With a threshold of 15, b is 37.5 / 255, so a level 15 steps from the centre weighs 1
          // - 15 / 37.5 = 0.6.
          const float a = std::max(0.0f, 1.0f - std::fabs(level - cx) / s.b);
          sum += static_cast<double>(level * a) * n;
          total += static_cast<double>(a) * n;
        }
        out[static_cast<std::size_t>(y * s.w + x) * s.c + k] =
            total > 0 ? static_cast<float>(sum / total) : cx;
        // Past the last pixel there is no next column: x + u would equal ew, outside the levels.
        if (x + 1 < s.w)
          for (std::int64_t wy = 0; wy < u; ++wy) {
            --hist[at(x, y + wy, k)];
            ++hist[at(x + u, y + wy, k)];
          }
      }
    }
  return true;
}

// Prefix sums of count, value and squared value per rank.
class Fenwick {
public:
  explicit Fenwick(std::size_t n) : n_(n), cells_(n + 1) {}
  void add(std::size_t rank, double v, double sign) {
    // The expression i & (~i + 1) isolates the lowest set bit. Adding at rank 4 touches cells 5,
    // 6, 8 and so on; prefix(6) reads cells 6 and 4.
    for (std::size_t i = rank + 1; i <= n_; i += i & (~i + 1)) {
      cells_[i][0] += sign;
      cells_[i][1] += sign * v;
      cells_[i][2] += sign * v * v;
    }
  }
  // Sums over ranks below `end`.
  std::array<double, 3> prefix(std::size_t end) const {
    std::array<double, 3> s{};
    for (std::size_t i = end; i > 0; i -= i & (~i + 1))
      for (int j = 0; j < 3; ++j)
        s[static_cast<std::size_t>(j)] += cells_[i][static_cast<std::size_t>(j)];
    return s;
  }

private:
  std::size_t n_;
  std::vector<std::array<double, 3>> cells_;
};

// Keeps the window's samples in a Fenwick tree ordered by value, so that the weighted mean comes
// from three prefix sums instead of a visit to every sample.
bool sorted_index_strategy(const Setup &s, std::vector<float> &out) {
  const std::int64_t ox = s.target.x0 - s.r, oy = s.target.y0 - s.r;
  const auto n = static_cast<std::size_t>(s.ew * s.eh) * s.colour;
  std::vector<float> values(n);
  std::vector<bool> usable(n);
  for (std::int64_t y = 0; y < s.eh; ++y)
    for (std::int64_t x = 0; x < s.ew; ++x)
      for (std::size_t k = 0; k < s.colour; ++k) {
        const auto [v, ok] = sample(s, ox + x, oy + y, k);
        // Sorting and the binary searches need values with a proper order, which NaN lacks, so
        // even samples that do not count are checked.
        if (!std::isfinite(v))
          return false;
        const auto i = static_cast<std::size_t>(y * s.ew + x) * s.colour + k;
        values[i] = v;
        usable[i] = ok;
      }
  std::vector<float> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::vector<std::uint32_t> rank(n);
  for (std::size_t i = 0; i < n; ++i)
    rank[i] = static_cast<std::uint32_t>(std::lower_bound(sorted.begin(), sorted.end(), values[i]) -
                                         sorted.begin());
  const std::int64_t u = 2 * s.r + 1;
  Fenwick tree(sorted.size());
  const auto column = [&](std::int64_t x, std::int64_t y, std::size_t k, double sign) {
    for (std::int64_t wy = 0; wy < u; ++wy) {
      const auto i = static_cast<std::size_t>((y + wy) * s.ew + x) * s.colour + k;
      if (usable[i])
        tree.add(rank[i], values[i], sign);
    }
  };
  // Counts the distinct values up to v, with v itself included or not, which is the end position
  // prefix expects.
  const auto rank_end = [&](float v, bool inclusive) {
    return static_cast<std::size_t>((inclusive
                                         ? std::upper_bound(sorted.begin(), sorted.end(), v)
                                         : std::lower_bound(sorted.begin(), sorted.end(), v)) -
                                    sorted.begin());
  };
  const double b = s.b;
  for (std::int64_t y = 0; y < s.h; ++y)
    for (std::size_t k = 0; k < s.colour; ++k) {
      for (std::int64_t wx = 0; wx < u; ++wx)
        column(wx, y, k, 1);
      for (std::int64_t x = 0; x < s.w; ++x) {
        const float xf = centre(s, x, y, k);
        const double xv = xf;
        // Splits the window at the centre value: lo to mid holds values above xf - b up to xf, and
        // mid to hi those above xf but below xf + b. Values exactly b away would weigh 0 and are
        // left out.
        const auto lo = tree.prefix(rank_end(xf - s.b, true));
        const auto mid = tree.prefix(rank_end(xf, true));
        const auto hi = tree.prefix(rank_end(xf + s.b, false));
        const double nm = mid[0] - lo[0], sm = mid[1] - lo[1], qm = mid[2] - lo[2];
        const double np = hi[0] - mid[0], sp = hi[1] - mid[1], qp = hi[2] - mid[2];
        // The weights written out as sums: a lower value v weighs (b - xv + v) / b and an upper
        // one (b + xv - v) / b. With xv = 0.5, b = 0.2 and samples 0.5 and 0.6, the weights are 1
        // and 0.5, so t = 1.5, sum = 0.8 and the result is about 0.533.
        const double t = (np * (xv + b) + nm * (b - xv) + sm - sp) / b;
        const double sum = ((xv + b) * sp - qp + (b - xv) * sm + qm) / b;
        out[static_cast<std::size_t>(y * s.w + x) * s.c + k] =
            nm + np > 0 && t > 0 ? static_cast<float>(sum / t) : xf;
        column(x, y, k, -1);
        if (x + 1 < s.w)
          column(x + u, y, k, 1);
      }
      // The last step leaves columns s.w to s.w + u - 2 in the tree. They have to be taken out,
      // because the next row or channel adds its first window to the same tree.
      for (std::int64_t wx = s.w; wx < s.w + u - 1; ++wx)
        column(wx, y, k, -1);
    }
  return true;
}

// Visits every sample of every window. It has no demands on the values, which makes it the last
// resort as well as the choice for small windows.
void direct_strategy(const Setup &s, std::vector<float> &out) {
  for (std::int64_t y = 0; y < s.h; ++y)
    for (std::int64_t x = 0; x < s.w; ++x)
      for (std::size_t k = 0; k < s.colour; ++k) {
        const float cx = centre(s, x, y, k);
        float sum = 0, total = 0;
        for (std::int64_t dy = -s.r; dy <= s.r; ++dy)
          for (std::int64_t dx = -s.r; dx <= s.r; ++dx) {
            const auto [v, usable] = sample(s, s.target.x0 + x + dx, s.target.y0 + y + dy, k);
            if (!usable)
              continue;
            const float w = std::max(0.0f, 1.0f - std::fabs(v - cx) / s.b);
            sum += w * v;
            total += w;
          }
        out[static_cast<std::size_t>(y * s.w + x) * s.c + k] = total > 0 ? sum / total : cx;
      }
}

// Radii that are zero, negative or NaN become 0, and huge ones are capped before the cast, which
// could not represent them.
std::int64_t rounded_radius(float radius) {
  if (!(radius > 0))
    return 0;
  const float r = std::round(radius);
  return r >= 2147483647.0f ? std::numeric_limits<std::int32_t>::max()
                            : static_cast<std::int64_t>(r);
}

} // namespace

std::vector<float> surface_blur(const FloatImage &source, const geom::IntRect &target, bool alpha,
                                float radius, float threshold) {
  const std::size_t c = source.channels;
  if (target.empty() || c == 0)
    return {};
  const std::int64_t r = rounded_radius(radius);
  const float b = std::max(threshold, 1.0f) / 255.0f * 2.5f;
  // The distance b in whole levels, rounded up: a threshold of 15 gives 37.5 and so 38, and no
  // reach exceeds 255.
  const std::int64_t reach =
      std::min<std::int64_t>(static_cast<std::int64_t>(std::ceil(b * 255)), 255);
  const std::size_t colour = alpha ? c - 1 : c;
  const Setup s{source,
                target,
                alpha,
                r,
                b,
                reach,
                c,
                colour,
                target.width(),
                target.height(),
                target.width() + 2 * r,
                target.height() + 2 * r};
  std::vector<float> out(static_cast<std::size_t>(s.w * s.h) * c, 0.0f);
  copy_alpha(s, out);
  const std::int64_t u = 2 * r + 1;
  // Weighs the u * u samples of the plain loop against the cost of shifting the histogram and
  // scanning its bins. With a reach of 38, r = 5 compares 121 with 121 and is turned down, while r
  // = 6 compares 169 with 129 and uses the histogram.
  if (u * u > 4 * u + 2 * reach + 1 && histogram_strategy(s, out))
    return out;
  // Also reached when the histogram refused samples that are not byte levels.
  if (r > 9 && sorted_index_strategy(s, out))
    return out;
  direct_strategy(s, out);
  return out;
}

} // namespace algo
