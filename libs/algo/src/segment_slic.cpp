/*
 * Divides an image into compact, connected patches of similar colour by a k-means search limited
 * to nearby pixels. Centres start on a regular grid, then assignment and averaging alternate over
 * one shared label buffer for a fixed number of rounds. Pixels that no centre covered take a label
 * from the pixel before them. A last flood fill renumbers the patches without gaps and merges
 * small fragments, so the final count can differ from the requested one.
 */
#include "algo/slic_superpixels.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace algo {
namespace {

struct Centre {
  Colour3 colour;
  float x, y;
};

float distance2(const Colour3 &a, const Colour3 &b) {
  const float d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
  return (d0 * d0 + d1 * d1) + d2 * d2;
}

class Slic {
public:
  Slic(std::span<const Colour3> f, std::uint32_t w, std::uint32_t h) : f_(f), w_(w), h_(h) {}

  // Coordinates outside the image are moved to the nearest edge pixel, which lets gradient work at
  // the border. Width and height must not be 0, because w_ - 1 is computed unsigned.
  const Colour3 &at(std::int64_t x, std::int64_t y) const {
    x = std::clamp<std::int64_t>(x, 0, w_ - 1);
    y = std::clamp<std::int64_t>(y, 0, h_ - 1);
    return f_[std::size_t(y * w_ + x)];
  }

  float gradient(std::int64_t x, std::int64_t y) const {
    return distance2(at(x + 1, y), at(x - 1, y)) + distance2(at(x, y + 1), at(x, y - 1));
  }

  // Places centres half a step in from the edges: step 10 on a width of 35 gives x = 5, 15 and 25.
  // Each then moves to the pixel with the smallest gradient in its 3 by 3 surroundings, so it does
  // not start on a colour edge.
  std::vector<Centre> seed(float step) const {
    std::vector<Centre> centres;
    for (float y = 0.5f * step; y < float(h_); y += step)
      for (float x = 0.5f * step; x < float(w_); x += step) {
        const auto cx = std::int64_t(x), cy = std::int64_t(y);
        std::int64_t bx = cx, by = cy;
        float best = std::numeric_limits<float>::max();
        for (std::int64_t py = std::max<std::int64_t>(cy - 1, 0);
             py <= std::min<std::int64_t>(cy + 1, h_ - 1); ++py)
          for (std::int64_t px = std::max<std::int64_t>(cx - 1, 0);
               px <= std::min<std::int64_t>(cx + 1, w_ - 1); ++px) {
            const float g = gradient(px, py);
            if (g < best) {
              best = g;
              bx = px;
              by = py;
            }
          }
        centres.push_back({f_[std::size_t(by * w_ + bx)], float(bx), float(by)});
      }
    return centres;
  }

  void assign(const std::vector<Centre> &centres, std::int64_t radius, float spatial,
              std::vector<std::int32_t> &labels, std::vector<float> &dist) const {
    // Distances are reset because the centres have moved, but labels are kept: a pixel outside all
    // windows keeps its label from an earlier round.
    std::fill(dist.begin(), dist.end(), std::numeric_limits<float>::max());
    for (std::size_t k = 0; k < centres.size(); ++k) {
      const Centre &c = centres[k];
      const auto ry = std::int64_t(std::round(c.y)), rx = std::int64_t(std::round(c.x));
      // The end is exclusive, so a radius of 10 covers 21 rows and columns around the rounded
      // centre.
      for (std::int64_t y = std::max<std::int64_t>(ry - radius, 0);
           y < std::min<std::int64_t>(ry + radius + 1, h_); ++y)
        for (std::int64_t x = std::max<std::int64_t>(rx - radius, 0);
             x < std::min<std::int64_t>(rx + radius + 1, w_); ++x) {
          const float dx = float(x) - c.x, dy = float(y) - c.y;
          const std::size_t p = std::size_t(y * w_ + x);
          const float d = spatial * (dx * dx + dy * dy) + distance2(f_[p], c.colour);
          // The strict comparison gives ties to the centre with the lower index.
          if (dist[p] > d) {
            dist[p] = d;
            labels[p] = std::int32_t(k);
          }
        }
    }
  }

  void update(std::vector<Centre> &centres, const std::vector<std::int32_t> &labels) const {
    std::vector<std::array<double, 6>> sums(centres.size(), {0, 0, 0, 0, 0, 0});
    for (std::size_t p = 0; p < labels.size(); ++p) {
      if (labels[p] < 0)
        continue;
      auto &s = sums[std::size_t(labels[p])];
      for (std::size_t c = 0; c < 3; ++c)
        s[c] += double(f_[p][c]);
      s[3] += double(p % w_);
      s[4] += double(p / w_);
      s[5] += 1;
    }
    for (std::size_t k = 0; k < centres.size(); ++k) {
      const auto &s = sums[k];
      // A centre that won no pixels stays where it was, which also avoids a division by zero.
      if (s[5] > 0)
        centres[k] = {{float(s[0] / s[5]), float(s[1] / s[5]), float(s[2] / s[5])},
                      float(s[3] / s[5]),
                      float(s[4] / s[5])};
    }
  }

  // Connected final labels; fragments under the minimum size join the label above or left.
  SuperpixelMap connect(const std::vector<std::int32_t> &labels, float step) const {
    const std::size_t n = labels.size();
    std::vector<std::int64_t> final_labels(n, -1);
    // A quarter of a grid cell: with step 10, fragments under 25 pixels are merged.
    const auto min_size = std::uint64_t(step * step * 0.25f);
    std::uint32_t next = 0;
    std::vector<std::size_t> segment;
    for (std::size_t p = 0; p < n; ++p) {
      if (final_labels[p] >= 0)
        continue;
      // The scan goes row by row, so the pixel above, or to the left in the first row, already has
      // its final label. The very first pixel has neither, so its segment is kept whatever its
      // size.
      std::int64_t neighbour = -1;
      if (p >= w_)
        neighbour = final_labels[p - w_];
      else if (p % w_ != 0)
        neighbour = final_labels[p - 1];
      // The list is both the fill queue and the record of members, which are relabelled if the
      // segment is merged.
      segment.assign(1, p);
      final_labels[p] = next;
      for (std::size_t i = 0; i < segment.size(); ++i) {
        const std::size_t q = segment[i];
        const std::size_t x = q % w_, y = q / w_;
        // n stands for a neighbour outside the image and fails the r < n test below.
        const std::size_t around[4] = {x > 0 ? q - 1 : n, x + 1 < w_ ? q + 1 : n,
                                       y > 0 ? q - w_ : n, y + 1 < h_ ? q + w_ : n};
        for (const std::size_t r : around)
          if (r < n && final_labels[r] < 0 && labels[r] == labels[p]) {
            // Labelling on insertion keeps a pixel from being queued twice.
            final_labels[r] = next;
            segment.push_back(r);
          }
      }
      if (neighbour >= 0 && segment.size() < min_size) {
        for (const std::size_t q : segment)
          final_labels[q] = neighbour;
      } else {
        // The number advances only for segments that are kept; a merged one frees its number for
        // the next, so labels run from 0 to next - 1.
        ++next;
      }
    }
    SuperpixelMap map{std::vector<std::uint32_t>(n), w_, h_, next, step};
    for (std::size_t p = 0; p < n; ++p)
      map.labels[p] = std::uint32_t(final_labels[p]);
    return map;
  }

private:
  // A view only: the caller's pixels must outlive this object.
  std::span<const Colour3> f_;
  std::uint32_t w_, h_;
};

} // namespace

SuperpixelMap slic_superpixels(std::span<const Colour3> features, std::uint32_t width,
                               std::uint32_t height, std::uint32_t target_count, float compactness,
                               int iterations) {
  const std::size_t n = std::size_t(width) * height;
  if (n == 0 || features.size() < n)
    return {{}, width, height, 0, 1.0f};
  // The spacing gives each centre an equal share of the area: 30,000 pixels for 300 centres make a
  // step of 10.
  const float step =
      std::max(1.0f, std::sqrt(float(n) / float(std::max<std::uint32_t>(target_count, 1))));
  const Slic slic(features, width, height);
  std::vector<Centre> centres = slic.seed(step);
  std::vector<std::int32_t> labels(n, -1);
  std::vector<float> dist(n);
  const auto radius = std::int64_t(std::ceil(step));
  // Squared because distance2 is squared as well. Being one step away costs compactness squared,
  // so 10 adds 100 whatever the step, and larger values give rounder patches.
  const float spatial = (compactness / step) * (compactness / step);
  for (int i = 0; i < std::max(iterations, 1); ++i) {
    slic.assign(centres, radius, spatial, labels, dist);
    slic.update(centres, labels);
  }
  // Starts the fill below with a valid label. It also covers an image without centres: at width 1
  // and step 100 the grid would begin at x = 50, so all pixels end up with label 0.
  if (labels[0] < 0)
    labels[0] = 0;
  for (std::size_t p = 1; p < n; ++p)
    if (labels[p] < 0)
      labels[p] = labels[p - 1];
  return slic.connect(labels, step);
}

} // namespace algo
