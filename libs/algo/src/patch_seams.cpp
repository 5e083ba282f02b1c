/*
 * Corrects the colours of an already filled hole in two separate stages. blend_fill_boundary
 * measures how far the sources differ from the known pixels along the rim and adds an offset
 * spread over the hole. correct_seam_gradients looks for neighbouring filled pixels copied from
 * unrelated places and solves for a small correction that gives their step the size it has in the
 * source. Both compute their corrections from an unchanged image and add them at the end, to the
 * colour channels alone, so a pixel listed twice in the assignments would be corrected twice.
 */
#include "algo/hole_masks.hpp"
#include "algo/patch_fill_stages.hpp"

#include "base/parallel.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>

namespace algo {
namespace {

constexpr std::int64_t kDirs[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};

// Half-open: x1 and y1 lie just outside. at takes image coordinates and returns a row-major index
// within the box.
struct Box {
  std::int64_t x0, y0, x1, y1;
  std::size_t w() const { return static_cast<std::size_t>(x1 - x0); }
  std::size_t h() const { return static_cast<std::size_t>(y1 - y0); }
  std::size_t at(std::int64_t x, std::int64_t y) const {
    return static_cast<std::size_t>(y - y0) * w() + static_cast<std::size_t>(x - x0);
  }
};

std::pair<std::int64_t, std::int64_t> position(const PatchFillLevel &l, std::uint64_t p) {
  return {std::int64_t(p % l.width), std::int64_t(p / l.width)};
}

// Needs at least one assignment, or the limits keep their start values. A margin of one pixel
// takes in the known neighbours: filled columns 5 to 9 give x0 = 4 and x1 = 11, unless the image
// ends sooner.
Box working_box(const PatchFillLevel &l, std::span<const FillAssignment> as) {
  std::int64_t minx = INT64_MAX, miny = INT64_MAX, maxx = INT64_MIN, maxy = INT64_MIN;
  for (const FillAssignment &a : as) {
    const auto [x, y] = position(l, a.pixel);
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

// Adds the two values stored right after the colours, so the stride must be at least channels + 2.
// They serve as the measure of local texture in the limits below.
float feature_sum(const PatchFillLevel &l, std::size_t p) {
  return colour(l, p, static_cast<std::size_t>(l.channels)) +
         colour(l, p, static_cast<std::size_t>(l.channels) + 1);
}

// The mean mismatch between each known neighbour of an assigned pixel and the same neighbour
// of its source; count says how many mismatches a box pixel received.
void border_mismatch(const PatchFillLevel &l, std::span<const FillAssignment> as, const Box &box,
                     std::size_t c, std::vector<float> &plane, std::vector<std::uint8_t> &count) {
  for (const FillAssignment &a : as) {
    const auto [tx, ty] = position(l, a.pixel);
    const auto [mx, my] = position(l, a.source);
    for (const auto &d : kDirs) {
      const std::int64_t nx = tx + d[0], ny = ty + d[1];
      // Hole neighbours are skipped because their colours are themselves filled in and say nothing
      // about the mismatch with the known image.
      if (!l.inside(nx, ny) || !l.inside(mx + d[0], my + d[1]) || l.hole[l.index(nx, ny)])
        continue;
      const std::size_t b = box.at(nx, ny);
      // Known minus source: 0.6 beside a source neighbour of 0.5 gives +0.1, the amount by which
      // the fill should rise.
      plane[b] += colour(l, l.index(nx, ny), c) - colour(l, l.index(mx + d[0], my + d[1]), c);
      // Stopping at 255 keeps the counter from wrapping to 0, which would make the pixel look as
      // if it were not on the border. The later steps use a nonzero count as that mark.
      count[b] = static_cast<std::uint8_t>(std::min(count[b] + 1, 255));
    }
  }
  for (std::size_t i = 0; i < plane.size(); ++i)
    if (count[i])
      plane[i] /= static_cast<float>(count[i]);
}

// Each border value becomes the median of the border values in its 17 x 17 window, bounded by
// the local texture.
void robust_border(const PatchFillLevel &l, const Box &box, float k,
                   std::span<const std::uint8_t> count, std::vector<float> &plane) {
  // Medians are taken from this copy, so values already replaced do not influence the ones after
  // them.
  const std::vector<float> original = plane;
  const auto bw = static_cast<std::int64_t>(box.w()), bh = static_cast<std::int64_t>(box.h());
  std::vector<float> window;
  for (std::size_t i = 0; i < plane.size(); ++i) {
    if (!count[i])
      continue;
    const auto row = static_cast<std::int64_t>(i) / bw, col = static_cast<std::int64_t>(i) % bw;
    window.clear();
    for (std::int64_t y = std::max<std::int64_t>(row - 8, 0); y <= std::min(row + 8, bh - 1); ++y)
      for (std::int64_t x = std::max<std::int64_t>(col - 8, 0); x <= std::min(col + 8, bw - 1); ++x)
        if (const auto j = static_cast<std::size_t>(y * bw + x); count[j])
          window.push_back(original[j]);
    // The window holds at least the pixel itself, so it is not empty. For an even number this
    // picks the upper middle: the third smallest of four.
    const auto mid = static_cast<std::ptrdiff_t>(window.size() / 2);
    std::nth_element(window.begin(), window.begin() + mid, window.end());
    // A feature sum of 0.1 with k = 0.5 gives 0.15, so a median of 0.3 is cut to 0.15. Where the
    // features are zero, 0.05 is still allowed.
    const float bound = 2 * feature_sum(l, l.index(box.x0 + col, box.y0 + row)) * k + 0.05f;
    plane[i] = std::clamp(window[static_cast<std::size_t>(mid)], -bound, bound);
  }
}

// Carries the border values over the known part of the box, breadth first.
void extend_over_known(const PatchFillLevel &l, const Box &box, std::span<const std::uint8_t> count,
                       std::vector<float> &plane) {
  const auto bw = static_cast<std::int64_t>(box.w()), bh = static_cast<std::int64_t>(box.h());
  std::vector<std::uint8_t> visited(plane.size(), 0);
  std::deque<std::size_t> queue;
  // The border pixels all start in the queue, so a known pixel takes the value of the border pixel
  // fewest steps away. Known pixels that cannot be reached within the box keep 0.
  for (std::size_t i = 0; i < plane.size(); ++i)
    if (count[i]) {
      visited[i] = 1;
      queue.push_back(i);
    }
  while (!queue.empty()) {
    const std::size_t u = queue.front();
    queue.pop_front();
    const auto ux = static_cast<std::int64_t>(u) % bw, uy = static_cast<std::int64_t>(u) / bw;
    for (const auto &d : kDirs) {
      const std::int64_t vx = ux + d[0], vy = uy + d[1];
      if (vx < 0 || vy < 0 || vx >= bw || vy >= bh)
        continue;
      const auto v = static_cast<std::size_t>(vy * bw + vx);
      if (visited[v] || l.hole[l.index(box.x0 + vx, box.y0 + vy)])
        continue;
      // Marked when queued, not when taken out, so a pixel enters the queue once and the first
      // value to arrive stays.
      visited[v] = 1;
      plane[v] = plane[u];
      queue.push_back(v);
    }
  }
}

// The order matters: the limits need the averaged mismatches, and the extension must come before
// harmonic_fill, or known pixels without a mismatch would go into it with offset 0.
std::vector<float> boundary_offset_plane(const PatchFillLevel &l,
                                         std::span<const FillAssignment> as, const Box &box,
                                         float k, std::size_t c) {
  std::vector<float> plane(box.w() * box.h(), 0.0f);
  std::vector<std::uint8_t> count(plane.size(), 0);
  border_mismatch(l, as, box, c, plane, count);
  robust_border(l, box, k, count, plane);
  extend_over_known(l, box, count, plane);
  std::vector<std::uint8_t> fill(plane.size());
  for (std::int64_t y = box.y0; y < box.y1; ++y)
    for (std::int64_t x = box.x0; x < box.x1; ++x)
      fill[box.at(x, y)] = l.hole[l.index(x, y)];
  harmonic_fill(box.w(), box.h(), fill, plane, 0, {});
  return plane;
}

// Indexed by image pixel. Pixels without an assignment keep assigned false, and seam_guidance
// checks that before it uses the match.
struct Cell {
  std::uint64_t match = 0;
  float distance = std::numeric_limits<float>::infinity();
  bool assigned = false;
};

// The source pixels whose step the pair t -> n should have, or none for a coherent pair.
std::optional<std::pair<std::size_t, std::size_t>> source_step(const PatchFillLevel &l,
                                                               const std::vector<Cell> &cells,
                                                               std::size_t t, std::size_t n,
                                                               std::int64_t dx, std::int64_t dy) {
  const auto [mtx, mty] = position(l, cells[t].match);
  const auto [mnx, mny] = position(l, cells[n].match);
  const std::int64_t ax = mtx + dx, ay = mty + dy;
  const bool a_inside = l.inside(ax, ay);
  // The pair is coherent when one step from t's source lands on n's source: (50, 20) and (51, 20)
  // for a right neighbour. The copied step is then already the source's own.
  if (a_inside && l.index(ax, ay) == cells[n].match)
    return std::nullopt;
  const std::int64_t bx = mnx - dx, by = mny - dy;
  // The step can be taken at t's source or at n's source. If just one of them lies inside the
  // image it is used, and if neither does the pair is skipped.
  if (!l.inside(bx, by)) {
    if (!a_inside)
      return std::nullopt;
    return std::pair{static_cast<std::size_t>(cells[t].match), l.index(ax, ay)};
  }
  // With both available, the pixel with the smaller patch distance supplies the step, and a tie
  // goes to t.
  if (a_inside && cells[t].distance <= cells[n].distance)
    return std::pair{static_cast<std::size_t>(cells[t].match), l.index(ax, ay)};
  return std::pair{l.index(bx, by), static_cast<std::size_t>(cells[n].match)};
}

// The guidance field: for every incoherent pair whose step stands out from the texture, the
// difference between the source step and the filled step. False when nothing stood out.
bool seam_guidance(const PatchFillLevel &l, std::span<const FillAssignment> as,
                   const std::vector<Cell> &cells, float k, std::vector<float> &acc) {
  const auto channels = static_cast<std::size_t>(l.channels);
  std::vector<float> diff(channels);
  bool any = false;
  for (const FillAssignment &a : as) {
    const auto [tx, ty] = position(l, a.pixel);
    // A feature sum of 0.1 with k = 0.5 gives 0.15, compared below with the mean absolute
    // difference over the channels. With k = 0 any nonzero difference passes.
    const float thr = feature_sum(l, a.pixel) * k * 3;
    // Looking just right and down visits a pair once; all four directions would add its difference
    // twice.
    for (const auto &[dx, dy] : {std::pair{1, 0}, std::pair{0, 1}}) {
      if (!l.inside(tx + dx, ty + dy) || !cells[l.index(tx + dx, ty + dy)].assigned)
        continue;
      const std::size_t n = l.index(tx + dx, ty + dy);
      const auto step = source_step(l, cells, a.pixel, n, dx, dy);
      if (!step)
        continue;
      float total = 0;
      for (std::size_t c = 0; c < channels; ++c) {
        // The step wanted minus the step present, so a positive value means n should rise relative
        // to t.
        diff[c] = (colour(l, step->second, c) - colour(l, step->first, c)) -
                  (colour(l, n, c) - colour(l, a.pixel, c));
        total += std::fabs(diff[c]);
      }
      if (total / static_cast<float>(channels) <= thr)
        continue;
      for (std::size_t c = 0; c < channels; ++c) {
        // Opposite signs at the two ends make acc the right-hand side of a Poisson equation: for
        // each pixel, the sum of neighbour minus own correction should equal acc.
        acc[a.pixel * channels + c] += diff[c];
        acc[n * channels + c] -= diff[c];
      }
      any = true;
    }
  }
  return any;
}

// One red-black half sweep: new values of the class from x as it stood, then written.
void relax_class(const PatchFillLevel &l, std::span<const std::size_t> cls,
                 std::span<const float> acc, std::vector<float> &x) {
  const auto channels = static_cast<std::size_t>(l.channels);
  // The bands read x while nothing writes to it; the results are copied over after they finish.
  std::vector<float> next(cls.size() * channels);
  (void)base::parallel_bands(
      0, static_cast<std::int64_t>(cls.size()), 256, [&](std::int64_t b, std::int64_t e) {
        for (std::int64_t i = b; i < e; ++i) {
          const std::size_t u = cls[static_cast<std::size_t>(i)];
          const auto [ux, uy] = position(l, u);
          for (std::size_t c = 0; c < channels; ++c) {
            float sum = 0;
            int cnt = 0;
            for (const auto &d : kDirs)
              if (l.inside(ux + d[0], uy + d[1])) {
                sum += x[l.index(ux + d[0], uy + d[1]) * channels + c];
                ++cnt;
              }
            const float old = x[u * channels + c];
            // Over-relaxation moves 1.8 times the way to the solution for this pixel. From zero
            // with acc = 0.2 and four neighbours, the target is -0.05 and the new value -0.09. The
            // factor must stay below 2 for the sweeps to converge.
            next[static_cast<std::size_t>(i) * channels + c] =
                old +
                1.8f * ((sum - acc[u * channels + c]) / static_cast<float>(std::max(cnt, 1)) - old);
          }
        }
      });
  for (std::size_t i = 0; i < cls.size(); ++i)
    std::copy_n(next.begin() + static_cast<std::ptrdiff_t>(i * channels), channels,
                x.begin() + static_cast<std::ptrdiff_t>(cls[i] * channels));
}

} // namespace

// Expects the image to hold the copied colours already, since the offsets are added to them.
void blend_fill_boundary(PatchFillLevel &l, std::span<const FillAssignment> as, float s) {
  if (as.empty())
    return;
  const Box box = working_box(l, as);
  // Larger s means tighter limits: s = 2 gives 0.25. If s is not positive, k is 0 and border
  // offsets are limited to 0.05.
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
    const auto [x, y] = position(l, a.pixel);
    for (std::size_t c = 0; c < channels; ++c)
      l.image[a.pixel * stride + c] += planes[c][box.at(x, y)];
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
  std::vector<float> acc(pixels * channels, 0.0f);
  // Returning here spares the solver: with acc zero throughout, the correction would be zero as
  // well.
  if (!seam_guidance(l, as, cells, s > 0 ? 0.5f / s : 0.0f, acc))
    return;
  std::vector<std::uint8_t> seam(pixels, 0);
  for (std::size_t p = 0; p < pixels; ++p)
    for (std::size_t c = 0; c < channels; ++c)
      if (acc[p * channels + c] != 0.0f) // NaN counts as a seam too
        seam[p] = 1;
  // Limits the solve to filled pixels near a seam. Those further off keep a correction of 0.
  const std::vector<std::uint8_t> near =
      dilate_mask(static_cast<std::size_t>(l.width), static_cast<std::size_t>(l.height), seam, 16);
  std::vector<std::size_t> classes[2];
  for (const FillAssignment &a : as)
    if (near[a.pixel]) {
      const auto [x, y] = position(l, a.pixel);
      // A checkerboard split: (3, 5) goes to class 0 and (3, 4) to class 1, so the four neighbours
      // of a pixel are never in its own class.
      classes[(x + y) % 2].push_back(a.pixel);
    }
  std::vector<float> x(pixels * channels, 0.0f);
  // The number of sweeps is fixed, with no test for convergence. A stop returns before the image
  // is touched, so no half-solved correction is applied.
  for (int sweep = 0; sweep < 100; ++sweep) {
    if (l.stopped())
      return;
    relax_class(l, classes[0], acc, x);
    // Runs second so that it sees the values class 0 has just received, which speeds up
    // convergence.
    relax_class(l, classes[1], acc, x);
  }
  const auto stride = static_cast<std::size_t>(l.stride);
  for (const FillAssignment &a : as)
    for (std::size_t c = 0; c < channels; ++c)
      l.image[a.pixel * stride + c] += x[a.pixel * channels + c];
}

} // namespace algo
