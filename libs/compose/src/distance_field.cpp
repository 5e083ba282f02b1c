#include "compose/distance_field.hpp"

#include "parallel_rows.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace compose {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Pixel count of a width x height map, or nothing when it overflows or needs more than 32 bits.
bool index_sized(std::uint64_t width, std::uint64_t height, std::uint64_t &pixels) {
  if (width != 0 && height > std::numeric_limits<std::uint64_t>::max() / width)
    return false;
  pixels = width * height;
  return pixels < (std::uint64_t{1} << 32);
}

// One worker's scratch for the one-dimensional transform, sized once for its chunks.
struct Scratch {
  explicit Scratch(std::size_t n) : f(n), d(n), v(n), z(n + 1), nearest(n) {}
  std::vector<float> f, d;
  std::vector<std::int64_t> v;
  std::vector<double> z;
  std::vector<std::uint32_t> nearest;

  void run(std::size_t n) {
    distance_transform_1d(std::span(f).first(n), std::span(d).first(n), std::span(nearest).first(n),
                          std::span(v).first(n), std::span(z).first(n + 1));
  }
};

} // namespace

void distance_transform_1d(std::span<const float> f, std::span<float> d,
                           std::span<std::uint32_t> nearest, std::span<std::int64_t> v,
                           std::span<double> z) {
  const std::size_t n = f.size();
  if (n == 0)
    return;
  std::size_t k = 0;
  v[0] = 0;
  z[0] = -kInf;
  z[1] = kInf;
  // Where parabola q overtakes parabola p, written around their midpoint. The usual
  // ((f[q] + q^2) - (f[p] + p^2)) / 2(q - p) subtracts squares of absolute coordinates, which in
  // floats lose whole pixels once q passes 4096 and so pick the wrong nearest feature far along
  // a wide row. Here no term grows with q^2, and in doubles a crossing that falls on a pixel or
  // halfway between two is computed exactly, so ties still go to the lower index.
  const auto meet = [&](std::size_t q, std::int64_t p) {
    const auto qd = static_cast<double>(q), pd = static_cast<double>(p);
    const double rise =
        static_cast<double>(f[q]) - static_cast<double>(f[static_cast<std::size_t>(p)]);
    return (qd + pd) / 2 + rise / (2 * (qd - pd));
  };
  for (std::size_t q = 1; q < n; ++q) {
    double s = meet(q, v[k]);
    while (k > 0 && s <= z[k]) {
      --k;
      s = meet(q, v[k]);
    }
    if (s <= z[k]) {
      v[0] = static_cast<std::int64_t>(q);
      z[0] = -kInf;
      z[1] = kInf;
    } else {
      ++k;
      v[k] = static_cast<std::int64_t>(q);
      z[k] = s;
      z[k + 1] = kInf;
    }
  }
  k = 0;
  for (std::size_t q = 0; q < n; ++q) {
    while (z[k + 1] < static_cast<double>(q))
      ++k;
    const auto p = static_cast<std::size_t>(v[k]);
    const auto offset = static_cast<double>(static_cast<std::int64_t>(q) - v[k]);
    d[q] = static_cast<float>(offset * offset + static_cast<double>(f[p]));
    nearest[q] = static_cast<std::uint32_t>(p);
  }
}

DistanceMap exact_distance_map(std::span<const std::uint8_t> mask, std::uint64_t width,
                               std::uint64_t height) {
  std::uint64_t pixels = 0;
  if (!index_sized(width, height, pixels) || pixels != mask.size())
    return {std::vector<float>(mask.size(), kFar), std::vector<std::uint32_t>(mask.size(), 0)};
  const std::size_t w = width, h = height;
  DistanceMap out{std::vector<float>(pixels), std::vector<std::uint32_t>(pixels)};
  if (pixels == 0)
    return out;

  // Columns pass: squared distance to the nearest feature of the same column, and its row.
  std::vector<float> column_sq(pixels);
  std::vector<std::uint32_t> column_row(pixels);
  const std::size_t n = std::max(w, h);
  detail::for_chunks(w, pixels, [&](std::size_t begin, std::size_t end) {
    Scratch scratch(n);
    for (std::size_t x = begin; x < end; ++x) {
      for (std::size_t y = 0; y < h; ++y)
        scratch.f[y] = mask[y * w + x] != 0 ? 0.0f : kFar;
      scratch.run(h);
      for (std::size_t y = 0; y < h; ++y) {
        column_sq[y * w + x] = scratch.d[y];
        column_row[y * w + x] = scratch.nearest[y];
      }
    }
  });
  // Rows pass over the column results.
  detail::for_chunks(h, pixels, [&](std::size_t begin, std::size_t end) {
    Scratch scratch(n);
    for (std::size_t y = begin; y < end; ++y) {
      std::copy_n(column_sq.begin() + static_cast<std::ptrdiff_t>(y * w), w, scratch.f.begin());
      scratch.run(w);
      for (std::size_t x = 0; x < w; ++x) {
        const std::size_t c = scratch.nearest[x];
        out.distances[y * w + x] = std::sqrt(scratch.d[x]);
        out.nearest[y * w + x] = static_cast<std::uint32_t>(column_row[y * w + c] * w + c);
      }
    }
  });
  return out;
}

void chamfer_distance_map(std::vector<float> &seeds, std::uint64_t width, std::uint64_t height) {
  std::uint64_t pixels = 0;
  if (width == 0 || height == 0 || !index_sized(width, height, pixels) || pixels != seeds.size())
    return;
  struct Step {
    int dx, dy;
    float weight;
  };
  constexpr float A = 1.0f, B = 1.4142135f, C = 2.236068f;
  constexpr Step forward[] = {{-1, 0, A},  {-1, -1, B}, {0, -1, A},  {1, -1, B},
                              {-1, -2, C}, {1, -2, C},  {-2, -1, C}, {2, -1, C}};
  const auto w = static_cast<std::int64_t>(width), h = static_cast<std::int64_t>(height);
  std::int64_t offsets[8];
  for (int k = 0; k < 8; ++k)
    offsets[k] = forward[k].dy * w + forward[k].dx;
  const auto relax = [&](std::int64_t x, std::int64_t y, int sign) {
    float &here = seeds[static_cast<std::size_t>(y * w + x)];
    for (const Step &step : forward) {
      const std::int64_t nx = x + sign * step.dx, ny = y + sign * step.dy;
      if (nx < 0 || ny < 0 || nx >= w || ny >= h)
        continue;
      const float candidate = step.weight + seeds[static_cast<std::size_t>(ny * w + nx)];
      if (candidate < here)
        here = candidate;
    }
  };
  // Pixels two or more away from every border need no bounds checks; the same neighbours in the
  // same order, so the result is unchanged.
  const auto relax_inner = [&](std::int64_t i, std::int64_t sign) {
    float here = seeds[static_cast<std::size_t>(i)];
    for (int k = 0; k < 8; ++k) {
      const float candidate =
          forward[k].weight + seeds[static_cast<std::size_t>(i + sign * offsets[k])];
      if (candidate < here)
        here = candidate;
    }
    seeds[static_cast<std::size_t>(i)] = here;
  };
  const auto inner_row = [&](std::int64_t y) { return y >= 2 && y < h - 2 && w > 4; };
  for (std::int64_t y = 0; y < h; ++y) {
    if (!inner_row(y)) {
      for (std::int64_t x = 0; x < w; ++x)
        relax(x, y, 1);
      continue;
    }
    relax(0, y, 1);
    relax(1, y, 1);
    for (std::int64_t x = 2; x < w - 2; ++x)
      relax_inner(y * w + x, 1);
    relax(w - 2, y, 1);
    relax(w - 1, y, 1);
  }
  for (std::int64_t y = h - 1; y >= 0; --y) {
    if (!inner_row(y)) {
      for (std::int64_t x = w - 1; x >= 0; --x)
        relax(x, y, -1);
      continue;
    }
    relax(w - 1, y, -1);
    relax(w - 2, y, -1);
    for (std::int64_t x = w - 3; x >= 2; --x)
      relax_inner(y * w + x, -1);
    relax(1, y, -1);
    relax(0, y, -1);
  }
}

float normalized_coverage_at(const Map &map, std::uint64_t x, std::uint64_t y) {
  if (x >= map.width || y >= map.height || map.values.size() / map.width < map.height)
    return 0.0f;
  const float c = map.values[y * map.width + x];
  if (!(c > INSIDE_EPS))
    return c;
  float largest = 0.0f;
  for (std::uint64_t ny = y == 0 ? 0 : y - 1; ny <= y + 1 && ny < map.height; ++ny)
    for (std::uint64_t nx = x == 0 ? 0 : x - 1; nx <= x + 1 && nx < map.width; ++nx)
      largest = std::max(largest, map.values[ny * map.width + nx]);
  return std::min(c / largest, 1.0f);
}

Map normalize_coverage(const Map &map) {
  Map out = map;
  if (map.empty() || map.values.size() != map.width * map.height)
    return out;
  detail::for_chunks(map.height, map.values.size(), [&](std::size_t begin, std::size_t end) {
    for (std::uint64_t y = begin; y < end; ++y)
      for (std::uint64_t x = 0; x < map.width; ++x)
        out.values[y * map.width + x] = normalized_coverage_at(map, x, y);
  });
  return out;
}

namespace {

std::vector<std::uint8_t> class_mask(const Map &map, bool covered) {
  std::vector<std::uint8_t> mask(map.values.size());
  const std::size_t w = std::max<std::uint64_t>(map.width, 1);
  detail::for_chunks((mask.size() + w - 1) / w, mask.size(),
                     [&](std::size_t begin, std::size_t end) {
                       for (std::size_t i = begin * w; i < std::min(end * w, mask.size()); ++i)
                         mask[i] = (map.values[i] > INSIDE_EPS) == covered ? 1 : 0;
                     });
  return mask;
}

// Runs fn(i) over every pixel index, in rows on the pass threads.
template <class Fn> void for_pixels(std::size_t count, std::uint64_t width, Fn &&fn) {
  const std::size_t w = std::max<std::uint64_t>(width, 1);
  detail::for_chunks((count + w - 1) / w, count, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin * w; i < std::min(end * w, count); ++i)
      fn(i);
  });
}

} // namespace

std::vector<float> inner_distance_field(const Map &map, bool chamfer) {
  const std::size_t count = map.values.size();
  std::vector<float> field(count);
  if (chamfer) {
    const Map normal = normalize_coverage(map);
    for_pixels(count, map.width, [&](std::size_t i) {
      if (!(map.values[i] > INSIDE_EPS))
        field[i] = 0.0f;
      else
        field[i] = normal.values[i] < kFullEps ? normal.values[i] : kFar;
    });
    chamfer_distance_map(field, map.width, map.height);
    for_pixels(count, map.width, [&](std::size_t i) {
      field[i] = map.values[i] > INSIDE_EPS ? field[i] - 0.5f : -0.5f;
    });
    return field;
  }
  const DistanceMap exact = exact_distance_map(class_mask(map, false), map.width, map.height);
  for_pixels(count, map.width, [&](std::size_t i) {
    field[i] = map.values[i] > INSIDE_EPS ? exact.distances[i] - 0.5f : -0.5f;
  });
  return field;
}

std::vector<float> outer_distance_field(const Map &map, bool chamfer) {
  const std::size_t count = map.values.size();
  std::vector<float> field(count);
  if (chamfer) {
    for_pixels(count, map.width, [&](std::size_t i) {
      field[i] = map.values[i] > INSIDE_EPS ? 1.0f - std::min(map.values[i], 1.0f) : kFar;
    });
    chamfer_distance_map(field, map.width, map.height);
    for_pixels(count, map.width, [&](std::size_t i) {
      field[i] = map.values[i] > INSIDE_EPS ? -0.5f : field[i] - 0.5f;
    });
    return field;
  }
  const DistanceMap exact = exact_distance_map(class_mask(map, true), map.width, map.height);
  for_pixels(count, map.width, [&](std::size_t i) {
    if (map.values[i] > INSIDE_EPS) {
      field[i] = -0.5f;
      return;
    }
    const std::uint32_t near = exact.nearest[i];
    const float c = near < count ? map.values[near] : 0.0f;
    field[i] = exact.distances[i] - 0.5f + (1.0f - std::min(c, 1.0f));
  });
  return field;
}

bool fx_nocache_flag() {
  static const bool set = std::getenv("LUMIVANDRE_FX_NOCACHE") != nullptr;
  return set;
}

} // namespace compose
