#include "compose/edge_field.hpp"

#include "compose/distance_field.hpp"
#include "parallel_rows.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace compose {

namespace {

constexpr std::size_t kRefitParallelMin = 2048;
constexpr float kSegmentHalf = 0.75f;

bool usable(const Map &map) {
  if (map.width == 0 || map.height == 0)
    return false;
  if (map.height > std::numeric_limits<std::uint64_t>::max() / map.width)
    return false;
  const std::uint64_t pixels = map.width * map.height;
  return pixels == map.values.size() && pixels < 0xFFFFFFFFull;
}

bool nonzero(const EdgeSample &s) { return s.normal_x != 0.0f || s.normal_y != 0.0f; }

// One rim pixel's sample, or nothing when (x, y) is not on the rim.
std::optional<EdgeSample> rim_sample(const Map &map, const Map &normal, std::int64_t x,
                                     std::int64_t y) {
  const auto w = static_cast<std::int64_t>(map.width), h = static_cast<std::int64_t>(map.height);
  const auto raw = [&](std::int64_t px, std::int64_t py) {
    return map.values[static_cast<std::size_t>(py * w + px)];
  };
  const auto norm = [&](std::int64_t px, std::int64_t py) {
    return normal.values[static_cast<std::size_t>(std::clamp<std::int64_t>(py, 0, h - 1) * w +
                                                  std::clamp<std::int64_t>(px, 0, w - 1))];
  };
  if (!(raw(x, y) > INSIDE_EPS))
    return std::nullopt;
  const float c = norm(x, y);
  if (!(c < kFullEps))
    return std::nullopt;
  bool open_neighbour = false, full_neighbour = false;
  for (std::int64_t ny = y - 1; ny <= y + 1; ++ny)
    for (std::int64_t nx = x - 1; nx <= x + 1; ++nx) {
      if (nx < 0 || ny < 0 || nx >= w || ny >= h)
        continue;
      if ((nx != x || ny != y) && !(raw(nx, ny) > INSIDE_EPS))
        open_neighbour = true;
      if (norm(nx, ny) >= kFullEps)
        full_neighbour = true;
    }
  if (!open_neighbour || !full_neighbour)
    return std::nullopt;

  const float gx = (norm(x + 1, y - 1) + 2 * norm(x + 1, y) + norm(x + 1, y + 1)) -
                   (norm(x - 1, y - 1) + 2 * norm(x - 1, y) + norm(x - 1, y + 1));
  const float gy = (norm(x - 1, y + 1) + 2 * norm(x, y + 1) + norm(x + 1, y + 1)) -
                   (norm(x - 1, y - 1) + 2 * norm(x, y - 1) + norm(x + 1, y - 1));
  const float length = std::sqrt(gx * gx + gy * gy);
  EdgeSample s{static_cast<std::uint32_t>(y * w + x), c, 0.0f, 0.0f, 0.0f};
  if (std::isfinite(length) && length > 1e-6f) {
    s.normal_x = gx / length;
    s.normal_y = gy / length;
  }
  s.offset = edge_offset(c, s.normal_x, s.normal_y);
  return s;
}

std::vector<EdgeSample> collect_samples(const Map &map) {
  const Map normal = normalize_coverage(map);
  std::vector<std::vector<EdgeSample>> rows(map.height);
  detail::for_chunks(map.height, map.values.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t y = begin; y < end; ++y)
      for (std::size_t x = 0; x < map.width; ++x)
        if (auto s =
                rim_sample(map, normal, static_cast<std::int64_t>(x), static_cast<std::int64_t>(y)))
          rows[y].push_back(*s);
  });
  std::vector<EdgeSample> samples;
  for (auto &row : rows)
    samples.insert(samples.end(), row.begin(), row.end());
  return samples;
}

struct Snapshot {
  float nx, ny, ex, ey; // normal and edge point
};

struct Point {
  double x, y;
};

// Fits a line through the like-oriented edge points around a sample and turns the sample's
// normal onto it when the points clearly lie along a line.
void refit(EdgeSample &sample, const EdgeField &field, const std::vector<Snapshot> &snap,
           std::vector<Point> &points) {
  const auto w = static_cast<std::int64_t>(field.width);
  const std::int64_t x = sample.pixel % field.width, y = sample.pixel / field.width;
  const Snapshot &own = snap[field.edge_index[sample.pixel] - 1];
  points.clear();
  for (std::int64_t dy = -3; dy <= 3; ++dy)
    for (std::int64_t dx = -3; dx <= 3; ++dx) {
      if (dx * dx + dy * dy > 9)
        continue;
      if (!field.sample_at(x + dx, y + dy))
        continue;
      const Snapshot &other =
          snap[field.edge_index[static_cast<std::size_t>((y + dy) * w + x + dx)] - 1];
      if (own.nx * other.nx + own.ny * other.ny > 0.9f)
        points.push_back({other.ex, other.ey});
    }
  if (points.size() < 3)
    return;
  double mx = 0, my = 0;
  for (const Point &p : points) {
    mx += p.x;
    my += p.y;
  }
  const auto k = static_cast<double>(points.size());
  mx /= k;
  my /= k;
  double sxx = 0, sxy = 0, syy = 0;
  for (const Point &p : points) {
    sxx += (p.x - mx) * (p.x - mx);
    sxy += (p.x - mx) * (p.y - my);
    syy += (p.y - my) * (p.y - my);
  }
  const double b = (sxx + syy) / 2;
  const double c = std::sqrt(sxy * sxy + (sxx - syy) * (sxx - syy) / 4);
  const double major = std::max((b + c) / k, 0.0), minor = std::max((b - c) / k, 0.0);
  if (!(std::sqrt(major) > 0.7 && std::sqrt(minor) < 0.1))
    return;
  const double theta = std::atan2(2 * sxy, sxx - syy) / 2;
  const double cs = std::cos(theta), sn = std::sin(theta);
  const bool agrees = own.ny * cs >= own.nx * sn;
  sample.normal_x = static_cast<float>(agrees ? -sn : sn);
  sample.normal_y = static_cast<float>(agrees ? cs : -cs);
  sample.offset = edge_offset(sample.coverage, sample.normal_x, sample.normal_y);
}

// Candidate distance from q to the segment of sample s at pixel (sx, sy), or nothing when q is
// not on the requested side of its line.
std::optional<float> segment_distance(const EdgeSample &s, std::int64_t sx, std::int64_t sy,
                                      std::int64_t qx, std::int64_t qy, EdgeSide side) {
  const auto ddx = static_cast<float>(qx - sx), ddy = static_cast<float>(qy - sy);
  const float t = ddx * s.normal_x + ddy * s.normal_y + s.offset;
  const float depth = side == EdgeSide::Inner ? t : -t;
  if (!(depth > 0.0f))
    return std::nullopt;
  const float along = std::abs(ddy * s.normal_x - ddx * s.normal_y);
  return std::hypot(depth, std::max(along - kSegmentHalf, 0.0f));
}

} // namespace

const EdgeSample *EdgeField::sample_at(std::int64_t x, std::int64_t y) const noexcept {
  if (x < 0 || y < 0 || static_cast<std::uint64_t>(x) >= width ||
      static_cast<std::uint64_t>(y) >= height)
    return nullptr;
  const std::uint64_t pixel = static_cast<std::uint64_t>(y) * width + static_cast<std::uint64_t>(x);
  if (pixel >= edge_index.size())
    return nullptr;
  const std::uint32_t entry = edge_index[pixel];
  if (entry == 0 || entry > samples.size())
    return nullptr;
  return &samples[entry - 1];
}

float edge_offset(float c, float normal_x, float normal_y) {
  if (!std::isfinite(c))
    return 0.0f;
  const float a = std::clamp(c <= 0.5f ? c : 1.0f - c, 0.0f, 0.5f);
  float g1 = std::max(std::abs(normal_x), std::abs(normal_y));
  float g2 = std::min(std::abs(normal_x), std::abs(normal_y));
  if (normal_x == 0.0f && normal_y == 0.0f) {
    g1 = 1.0f;
    g2 = 0.0f;
  }
  const float a1 = g1 > 0.0f ? g2 / (2 * g1) : 0.0f;
  const float magnitude = a >= a1 ? g1 * (0.5f - a) : 0.5f * (g1 + g2) - std::sqrt(2 * g1 * g2 * a);
  return c > 0.5f ? magnitude : -magnitude;
}

EdgeField build_edge_field(const Map &map) {
  EdgeField field{{}, {}, map.width, map.height};
  if (!usable(map))
    return field;
  field.samples = collect_samples(map);
  field.edge_index.assign(map.values.size(), 0);
  for (std::size_t i = 0; i < field.samples.size(); ++i)
    field.edge_index[field.samples[i].pixel] = static_cast<std::uint32_t>(i + 1);

  std::vector<Snapshot> snap;
  snap.reserve(field.samples.size());
  for (const EdgeSample &s : field.samples) {
    const float x = static_cast<float>(s.pixel % map.width);
    const float y = static_cast<float>(s.pixel / map.width);
    snap.push_back({s.normal_x, s.normal_y, x - s.normal_x * s.offset, y - s.normal_y * s.offset});
  }
  const std::size_t count = field.samples.size();
  detail::for_chunks(
      count, count,
      [&](std::size_t begin, std::size_t end) {
        std::vector<Point> points;
        points.reserve(29);
        for (std::size_t i = begin; i < end; ++i)
          if (nonzero(field.samples[i]))
            refit(field.samples[i], field, snap, points);
      },
      kRefitParallelMin);
  return field;
}

std::optional<float> edge_distance(const EdgeField &field, std::int64_t qx, std::int64_t qy,
                                   std::int64_t sx, std::int64_t sy, EdgeSide side) {
  const EdgeSample *seed = field.sample_at(sx, sy);
  if (!seed || !nonzero(*seed))
    return std::nullopt;
  const std::optional<float> first = segment_distance(*seed, sx, sy, qx, qy, side);
  if (!first)
    return std::nullopt;
  const float t = static_cast<float>(qx - sx) * seed->normal_x +
                  static_cast<float>(qy - sy) * seed->normal_y + seed->offset;
  const auto fx =
      static_cast<std::int64_t>(std::round(static_cast<float>(qx) - seed->normal_x * t));
  const auto fy =
      static_cast<std::int64_t>(std::round(static_cast<float>(qy) - seed->normal_y * t));
  float best = *first;
  for (std::int64_t y = fy - 2; y <= fy + 2; ++y)
    for (std::int64_t x = fx - 2; x <= fx + 2; ++x) {
      const EdgeSample *s = field.sample_at(x, y);
      if (!s || !nonzero(*s))
        continue;
      if (const auto d = segment_distance(*s, x, y, qx, qy, side))
        best = std::min(best, *d);
    }
  return best;
}

namespace {

std::vector<std::uint8_t> side_mask(const Map &map, bool covered) {
  std::vector<std::uint8_t> mask(map.values.size());
  for (std::size_t i = 0; i < mask.size(); ++i)
    mask[i] = (map.values[i] > INSIDE_EPS) == covered ? 1 : 0;
  return mask;
}

template <class Fn> void for_rows_of(const Map &map, Fn &&fn) {
  detail::for_chunks(map.height, map.values.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t y = begin; y < end; ++y)
      for (std::size_t x = 0; x < map.width; ++x)
        fn(static_cast<std::int64_t>(x), static_cast<std::int64_t>(y), y * map.width + x);
  });
}

} // namespace

std::vector<float> refined_inner_distance_field(const Map &map, const EdgeField &field,
                                                float size) {
  std::vector<float> out(map.values.size(), -0.5f);
  if (map.values.size() != map.width * map.height)
    return out;
  const DistanceMap exact = exact_distance_map(side_mask(map, false), map.width, map.height);
  const auto w = static_cast<std::int64_t>(map.width);
  for_rows_of(map, [&](std::int64_t x, std::int64_t y, std::size_t i) {
    if (!(map.values[i] > INSIDE_EPS))
      return;
    if (const EdgeSample *own = field.sample_at(x, y)) {
      out[i] = own->offset;
      return;
    }
    const float d = exact.distances[i];
    out[i] = d - 0.5f;
    if (!(d <= size + 2) || field.samples.empty())
      return;
    const std::int64_t ux = exact.nearest[i] % w, uy = exact.nearest[i] / w;
    std::optional<std::pair<std::int64_t, std::int64_t>> seed;
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    for (std::int64_t sy = uy - 1; sy <= uy + 1; ++sy)
      for (std::int64_t sx = ux - 1; sx <= ux + 1; ++sx) {
        if (!field.sample_at(sx, sy))
          continue;
        const std::int64_t d2 = (sx - x) * (sx - x) + (sy - y) * (sy - y);
        if (d2 < best) {
          best = d2;
          seed = {sx, sy};
        }
      }
    if (!seed)
      return;
    if (const auto e = edge_distance(field, x, y, seed->first, seed->second, EdgeSide::Inner))
      out[i] = std::min(out[i], *e);
  });
  return out;
}

std::vector<float> refined_outer_distance_field(const Map &map, const EdgeField &field,
                                                float size) {
  std::vector<float> out(map.values.size(), -0.5f);
  if (map.values.size() != map.width * map.height)
    return out;
  const DistanceMap exact = exact_distance_map(side_mask(map, true), map.width, map.height);
  const auto w = static_cast<std::int64_t>(map.width);
  for_rows_of(map, [&](std::int64_t x, std::int64_t y, std::size_t i) {
    if (const EdgeSample *own = field.sample_at(x, y)) {
      out[i] = -own->offset;
      return;
    }
    if (map.values[i] > INSIDE_EPS)
      return;
    const float d = exact.distances[i];
    const std::uint32_t u = exact.nearest[i];
    const std::int64_t ux = u % w, uy = u / w;
    const EdgeSample *near = field.sample_at(ux, uy);
    if (!near) {
      const float c = u < map.values.size() ? map.values[u] : 0.0f;
      out[i] = d - 0.5f + (1.0f - std::min(c, 1.0f));
      return;
    }
    std::optional<float> value;
    if (d <= size + 2)
      value = edge_distance(field, x, y, ux, uy, EdgeSide::Outer);
    else if (nonzero(*near))
      value = segment_distance(*near, ux, uy, x, y, EdgeSide::Outer);
    out[i] = value ? *value : d - near->offset;
  });
  return out;
}

BevelDistanceFields bevel_distance_fields(const Map &map, float size) {
  const EdgeField field = build_edge_field(map);
  return {refined_inner_distance_field(map, field, size),
          refined_outer_distance_field(map, field, size)};
}

} // namespace compose
