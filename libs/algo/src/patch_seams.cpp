#include "algo/hole_masks.hpp"
#include "algo/patch_fill_stages.hpp"

#include "base/parallel.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

namespace algo {
namespace {

constexpr std::int64_t kDirs[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};

struct Box {
  std::int64_t x0, y0, x1, y1;
  std::size_t w() const { return static_cast<std::size_t>(x1 - x0); }
  std::size_t h() const { return static_cast<std::size_t>(y1 - y0); }
};

Box working_box(const PatchFillLevel &l, std::span<const FillAssignment> as) {
  std::int64_t minx = INT64_MAX, miny = INT64_MAX, maxx = INT64_MIN, maxy = INT64_MIN;
  for (const FillAssignment &a : as) {
    const auto x = std::int64_t(a.pixel % l.width), y = std::int64_t(a.pixel / l.width);
    minx = std::min(minx, x), maxx = std::max(maxx, x);
    miny = std::min(miny, y), maxy = std::max(maxy, y);
  }
  return {std::max<std::int64_t>(minx - 1, 0), std::max<std::int64_t>(miny - 1, 0),
          std::min<std::int64_t>(maxx + 2, std::int64_t(l.width)),
          std::min<std::int64_t>(maxy + 2, std::int64_t(l.height))};
}

float colour(const PatchFillLevel &l, std::size_t p, std::size_t c) {
  return l.image[p * static_cast<std::size_t>(l.stride) + c];
}

float feature_sum(const PatchFillLevel &l, std::size_t p) {
  return colour(l, p, static_cast<std::size_t>(l.channels)) +
         colour(l, p, static_cast<std::size_t>(l.channels) + 1);
}

std::vector<float> boundary_offset_plane(const PatchFillLevel &l,
                                         std::span<const FillAssignment> as, const Box &box,
                                         float k, std::size_t c) {
  const std::size_t bw = box.w(), bh = box.h();
  std::vector<float> plane(bw * bh, 0.0f);
  std::vector<std::uint8_t> count(bw * bh, 0);
  const auto at_box = [&](std::int64_t x, std::int64_t y) {
    return static_cast<std::size_t>(y - box.y0) * bw + static_cast<std::size_t>(x - box.x0);
  };
  for (const FillAssignment &a : as) {
    const auto tx = std::int64_t(a.pixel % l.width), ty = std::int64_t(a.pixel / l.width);
    const auto mx = std::int64_t(a.source % l.width), my = std::int64_t(a.source / l.width);
    for (const auto &d : kDirs) {
      const std::int64_t nx = tx + d[0], ny = ty + d[1];
      if (!l.inside(nx, ny) || !l.inside(mx + d[0], my + d[1]) || l.hole[l.index(nx, ny)])
        continue;
      const std::size_t b = at_box(nx, ny);
      plane[b] += colour(l, l.index(nx, ny), c) - colour(l, l.index(mx + d[0], my + d[1]), c);
      count[b] = static_cast<std::uint8_t>(std::min(count[b] + 1, 255));
    }
  }
  for (std::size_t i = 0; i < plane.size(); ++i)
    if (count[i])
      plane[i] /= static_cast<float>(count[i]);
  const std::vector<float> original = plane;
  std::vector<float> window;
  for (std::size_t i = 0; i < plane.size(); ++i) {
    if (!count[i])
      continue;
    const auto row = static_cast<std::int64_t>(i / bw), col = static_cast<std::int64_t>(i % bw);
    window.clear();
    for (std::int64_t y = std::max<std::int64_t>(row - 8, 0);
         y <= std::min<std::int64_t>(row + 8, std::int64_t(bh) - 1); ++y)
      for (std::int64_t x = std::max<std::int64_t>(col - 8, 0);
           x <= std::min<std::int64_t>(col + 8, std::int64_t(bw) - 1); ++x) {
        const std::size_t j = static_cast<std::size_t>(y) * bw + static_cast<std::size_t>(x);
        if (count[j])
          window.push_back(original[j]);
      }
    const std::size_t mid = window.size() / 2;
    std::nth_element(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(mid),
                     window.end());
    const float bound = 2 * feature_sum(l, l.index(box.x0 + col, box.y0 + row)) * k + 0.05f;
    plane[i] = std::clamp(window[mid], -bound, bound);
  }
  // Carry the border values over the known part of the box, breadth first.
  std::vector<std::uint8_t> visited(plane.size(), 0);
  std::deque<std::size_t> queue;
  for (std::size_t i = 0; i < plane.size(); ++i)
    if (count[i]) {
      visited[i] = 1;
      queue.push_back(i);
    }
  while (!queue.empty()) {
    const std::size_t u = queue.front();
    queue.pop_front();
    const auto ux = std::int64_t(u % bw), uy = std::int64_t(u / bw);
    for (const auto &d : kDirs) {
      const std::int64_t vx = ux + d[0], vy = uy + d[1];
      if (vx < 0 || vy < 0 || vx >= std::int64_t(bw) || vy >= std::int64_t(bh))
        continue;
      const std::size_t v = static_cast<std::size_t>(vy) * bw + static_cast<std::size_t>(vx);
      if (visited[v] || l.hole[l.index(box.x0 + vx, box.y0 + vy)])
        continue;
      visited[v] = 1;
      plane[v] = plane[u];
      queue.push_back(v);
    }
  }
  std::vector<std::uint8_t> fill(plane.size());
  for (std::size_t i = 0; i < plane.size(); ++i)
    fill[i] = l.hole[l.index(box.x0 + std::int64_t(i % bw), box.y0 + std::int64_t(i / bw))];
  harmonic_fill(bw, bh, fill, plane, 0, {});
  return plane;
}

struct Cell {
  std::uint64_t match = 0;
  float distance = std::numeric_limits<float>::infinity();
  bool assigned = false;
};

} // namespace

void blend_fill_boundary(PatchFillLevel &l, std::span<const FillAssignment> as, float s) {
  if (as.empty())
    return;
  const Box box = working_box(l, as);
  const float k = s > 0 ? 0.5f / s : 0.0f;
  const auto channels = static_cast<std::size_t>(l.channels);
  std::vector<std::vector<float>> planes(channels);
  (void)base::parallel_bands(
      0, static_cast<std::int64_t>(channels), 1, [&](std::int64_t b, std::int64_t e) {
        for (std::int64_t c = b; c < e; ++c)
          planes[static_cast<std::size_t>(c)] =
              boundary_offset_plane(l, as, box, k, static_cast<std::size_t>(c));
      });
  const auto stride = static_cast<std::size_t>(l.stride);
  for (const FillAssignment &a : as) {
    const auto x = std::int64_t(a.pixel % l.width), y = std::int64_t(a.pixel / l.width);
    const std::size_t b =
        static_cast<std::size_t>(y - box.y0) * box.w() + static_cast<std::size_t>(x - box.x0);
    for (std::size_t c = 0; c < channels; ++c)
      l.image[a.pixel * stride + c] += planes[c][b];
  }
}

void correct_seam_gradients(PatchFillLevel &l, std::span<const FillAssignment> as, float s) {
  if (as.empty())
    return;
  const std::size_t pixels = l.target.size();
  const auto channels = static_cast<std::size_t>(l.channels);
  std::vector<Cell> cells(pixels);
  for (const FillAssignment &a : as)
    cells[a.pixel] = {a.source, a.distance, true};
  const float k = s > 0 ? 0.5f / s : 0.0f;
  std::vector<float> acc(pixels * channels, 0.0f), diff(channels);
  bool any = false;
  const auto pos = [&](std::uint64_t p) {
    return std::pair{std::int64_t(p % l.width), std::int64_t(p / l.width)};
  };
  for (const FillAssignment &a : as) {
    const auto [tx, ty] = pos(a.pixel);
    const float thr = feature_sum(l, a.pixel) * k * 3;
    for (const auto &d : {std::pair{1, 0}, std::pair{0, 1}}) {
      const std::int64_t nx = tx + d.first, ny = ty + d.second;
      if (!l.inside(nx, ny) || !cells[l.index(nx, ny)].assigned)
        continue;
      const std::size_t n = l.index(nx, ny);
      const auto [mtx, mty] = pos(cells[a.pixel].match);
      const auto [mnx, mny] = pos(cells[n].match);
      const std::int64_t ax = mtx + d.first, ay = mty + d.second;
      const bool a_inside = l.inside(ax, ay);
      if (a_inside && l.index(ax, ay) == cells[n].match)
        continue;
      const std::int64_t bx = mnx - d.first, by = mny - d.second;
      std::size_t s1 = 0, s2 = 0;
      if (!l.inside(bx, by)) {
        if (!a_inside)
          continue;
        s1 = cells[a.pixel].match, s2 = l.index(ax, ay);
      } else if (a_inside && cells[a.pixel].distance <= cells[n].distance) {
        s1 = cells[a.pixel].match, s2 = l.index(ax, ay);
      } else {
        s1 = l.index(bx, by), s2 = cells[n].match;
      }
      float total = 0;
      for (std::size_t c = 0; c < channels; ++c) {
        diff[c] = (colour(l, s2, c) - colour(l, s1, c)) - (colour(l, n, c) - colour(l, a.pixel, c));
        total += std::fabs(diff[c]);
      }
      if (total / static_cast<float>(channels) <= thr)
        continue;
      for (std::size_t c = 0; c < channels; ++c) {
        acc[a.pixel * channels + c] += diff[c];
        acc[n * channels + c] -= diff[c];
      }
      any = true;
    }
  }
  if (!any)
    return;
  std::vector<std::uint8_t> seam(pixels, 0);
  for (std::size_t p = 0; p < pixels; ++p)
    for (std::size_t c = 0; c < channels; ++c)
      if (acc[p * channels + c] != 0.0f)
        seam[p] = 1;
  const std::vector<std::uint8_t> near =
      dilate_mask(static_cast<std::size_t>(l.width), static_cast<std::size_t>(l.height), seam, 16);
  std::vector<std::size_t> classes[2];
  for (const FillAssignment &a : as)
    if (near[a.pixel]) {
      const auto [x, y] = pos(a.pixel);
      classes[(x + y) % 2].push_back(a.pixel);
    }
  std::vector<float> x(pixels * channels, 0.0f);
  for (int sweep = 0; sweep < 100; ++sweep) {
    if (l.stopped())
      return;
    for (const auto &cls : classes) {
      std::vector<float> next(cls.size() * channels);
      (void)base::parallel_bands(
          0, static_cast<std::int64_t>(cls.size()), 256, [&](std::int64_t b, std::int64_t e) {
            for (std::int64_t i = b; i < e; ++i) {
              const std::size_t u = cls[static_cast<std::size_t>(i)];
              const auto [ux, uy] = pos(u);
              for (std::size_t c = 0; c < channels; ++c) {
                float sum = 0;
                int cnt = 0;
                for (const auto &d : kDirs)
                  if (l.inside(ux + d[0], uy + d[1])) {
                    sum += x[l.index(ux + d[0], uy + d[1]) * channels + c];
                    ++cnt;
                  }
                const float old = x[u * channels + c];
                next[static_cast<std::size_t>(i) * channels + c] =
                    old +
                    1.8f * ((sum - acc[u * channels + c]) / static_cast<float>(std::max(cnt, 1)) -
                            old);
              }
            }
          });
      for (std::size_t i = 0; i < cls.size(); ++i)
        std::copy_n(next.begin() + static_cast<std::ptrdiff_t>(i * channels), channels,
                    x.begin() + static_cast<std::ptrdiff_t>(cls[i] * channels));
    }
  }
  const auto stride = static_cast<std::size_t>(l.stride);
  for (const FillAssignment &a : as)
    for (std::size_t c = 0; c < channels; ++c)
      l.image[a.pixel * stride + c] += x[a.pixel * channels + c];
}

} // namespace algo
