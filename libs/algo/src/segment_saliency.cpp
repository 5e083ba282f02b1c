/*
 * Rates how strongly each pixel stands out from its surroundings, stretched over the range 0 to 1.
 * Pixels are converted to Lab and grouped into superpixels, which become regions with a mean
 * colour, a mean position and links to their neighbours. Each region gets a background weight from
 * how closely it is tied to the image border, and from those weights a foreground weight based on
 * colour contrast. The two are balanced and smoothed over the neighbour links, then blended with a
 * contrast measured per pixel. Regions are indexed by superpixel label throughout, so the weight
 * vectors and the label map have to come from the same segmentation.
 */
#include "algo/subject_saliency.hpp"

#include "algo/gaussian_mixture.hpp"
#include "algo/slic_superpixels.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

namespace algo {
namespace {

// px and py are fractions of the image size, not pixels. smooth runs parallel to neighbours:
// smooth[k] is the strength of the link to neighbours[k].
struct Region {
  Colour3 lab{};
  float px = 0, py = 0;
  bool border = false;
  std::vector<std::uint32_t> neighbours;
  std::vector<float> smooth;
};

float lab_distance(const Colour3 &a, const Colour3 &b) {
  const float d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
  return std::sqrt(d0 * d0 + d1 * d1 + d2 * d2);
}

std::vector<Region> region_statistics(const SuperpixelMap &map, std::span<const Colour3> lab) {
  const std::uint32_t w = map.width, h = map.height;
  std::vector<Region> regions(map.count);
  std::vector<std::array<double, 6>> sums(map.count, {0, 0, 0, 0, 0, 0});
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::size_t p = std::size_t(y) * w + x;
      const std::uint32_t l = map.labels[p];
      auto &s = sums[l];
      s[0] += 1;
      for (std::size_t c = 0; c < 3; ++c)
        s[1 + c] += double(lab[p][c]);
      s[4] += double(x) / double(w);
      s[5] += double(y) / double(h);
      if (y == 0 || y + 1 == h || x == 0 || x + 1 == w)
        regions[l].border = true;
    }
  for (std::uint32_t i = 0; i < map.count; ++i) {
    // A label without pixels would divide by zero; this way it gets zero means.
    const double count = std::max(sums[i][0], 1.0);
    regions[i].lab = {float(sums[i][1] / count), float(sums[i][2] / count),
                      float(sums[i][3] / count)};
    regions[i].px = float(sums[i][4] / count);
    regions[i].py = float(sums[i][5] / count);
  }
  // Links are entered on both sides together, so searching one list is enough to detect a
  // duplicate.
  const auto link = [&](std::uint32_t a, std::uint32_t b) {
    if (a == b)
      return;
    auto &list = regions[a].neighbours;
    if (std::find(list.begin(), list.end(), b) != list.end())
      return;
    list.push_back(b);
    regions[b].neighbours.push_back(a);
  };
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::size_t p = std::size_t(y) * w + x;
      // Looking right and down is enough to meet every pair of adjacent pixels once.
      if (x + 1 < w)
        link(map.labels[p], map.labels[p + 1]);
      if (y + 1 < h)
        link(map.labels[p], map.labels[p + w]);
    }
  // Needs the final mean colours and complete neighbour lists, so it runs last. A colour distance
  // of 10 gives exp(-0.5) + 0.1, about 0.71; the added 0.1 keeps even very different neighbours
  // weakly coupled.
  for (Region &r : regions)
    for (const std::uint32_t j : r.neighbours) {
      const float d = lab_distance(r.lab, regions[j].lab);
      r.smooth.push_back(std::exp(-(d * d) / 200.0f) + 0.1f);
    }
  return regions;
}

// Boundary connectivity: how much of the region's geodesic neighbourhood lies on the border.
std::vector<float> background_weights(const std::vector<Region> &regions) {
  // Runs Dijkstra's algorithm from each region, with the colour difference between neighbours as
  // the length of a step, so a path through similar colours is short.
  const std::size_t n = regions.size();
  std::vector<float> weights(n);
  std::vector<float> d(n);
  using Entry = std::pair<float, std::uint32_t>;
  for (std::size_t i = 0; i < n; ++i) {
    std::fill(d.begin(), d.end(), std::numeric_limits<float>::infinity());
    d[i] = 0;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
    heap.push({0.0f, std::uint32_t(i)});
    while (!heap.empty()) {
      const auto [dist, u] = heap.top();
      heap.pop();
      // Improved distances are pushed as new entries, so outdated ones still in the heap are
      // skipped here.
      if (dist > d[u])
        continue;
      for (const std::uint32_t v : regions[u].neighbours) {
        const float next = dist + lab_distance(regions[u].lab, regions[v].lab);
        if (next < d[v]) {
          d[v] = next;
          heap.push({next, v});
        }
      }
    }
    float area = 0, length = 0;
    for (std::size_t j = 0; j < n; ++j) {
      // A region that cannot be reached keeps an infinite distance and adds 0; the start region
      // itself adds 1.
      const float e = std::exp(-(d[j] * d[j]) / 200.0f);
      area += e;
      if (regions[j].border)
        length += e;
    }
    // The border share is divided by the square root of the area so that large regions compare
    // with small ones. Area 4 with border part 2 gives b = 1 and a weight of 1 - exp(-0.5), about
    // 0.39; with no border nearby the weight is 0.
    const float b = length / std::sqrt(std::max(area, 1e-6f));
    weights[i] = 1.0f - std::exp(-0.5f * b * b);
  }
  return weights;
}

// Returns start when the values are empty or all NaN, so the caller's choice of start decides that
// case.
float max_ignoring_nan(std::span<const float> values, float start) {
  float m = start;
  for (const float v : values)
    if (!std::isnan(v) && v > m)
      m = v;
  return m;
}

float min_ignoring_nan(std::span<const float> values, float start) {
  float m = start;
  for (const float v : values)
    if (!std::isnan(v) && v < m)
      m = v;
  return m;
}

std::vector<float> foreground_weights(const std::vector<Region> &regions,
                                      const std::vector<float> &w_bg) {
  const std::size_t n = regions.size();
  std::vector<float> contrast(n, 0.0f);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      const float dx = regions[i].px - regions[j].px, dy = regions[i].py - regions[j].py;
      // A region counts as contrast when it differs in colour, lies close and looks like
      // background. At half an image width apart the factor is exp(-2), about 0.14; the region
      // itself adds 0 because its colour distance is 0.
      contrast[i] += std::exp(-8.0f * (dx * dx + dy * dy)) *
                     lab_distance(regions[i].lab, regions[j].lab) * w_bg[j];
    }
  // The contrasts are never negative, so starting the maximum at 0 also covers "no value".
  const float m = std::max(max_ignoring_nan(contrast, 0.0f), 1e-6f);
  for (float &c : contrast)
    c /= m;
  return contrast;
}

// Each step solves one region's balance exactly: w_bg pulls towards 0, w_fg towards 1 and the
// links towards the neighbours. With w_fg 0.8, w_bg 0.2 and one neighbour at 0.4 linked by 0.5,
// the result is 1.0 / 1.5, about 0.67. Values are updated in place, so later regions in a sweep
// already see them, and the order of regions matters.
std::vector<float> optimise(const std::vector<Region> &regions, const std::vector<float> &w_bg,
                            const std::vector<float> &w_fg) {
  std::vector<float> s = w_fg;
  for (int sweep = 0; sweep < 200; ++sweep)
    for (std::size_t i = 0; i < regions.size(); ++i) {
      float num = w_fg[i], den = w_bg[i] + w_fg[i];
      for (std::size_t k = 0; k < regions[i].neighbours.size(); ++k) {
        num += regions[i].smooth[k] * s[regions[i].neighbours[k]];
        den += regions[i].smooth[k];
      }
      s[i] = num / std::max(den, 1e-6f);
    }
  return s;
}

// Blurs rows into tmp, then columns back into the image, with weights 1, 2, 1 over 4. At the edges
// the pixel itself stands in for the missing neighbour. The image must hold w * h entries.
void blur_121(std::vector<Colour3> &image, std::size_t w, std::size_t h) {
  std::vector<Colour3> tmp(image.size());
  const auto mix = [](const Colour3 &a, const Colour3 &b, const Colour3 &c) {
    return Colour3{(a[0] + 2 * b[0] + c[0]) / 4, (a[1] + 2 * b[1] + c[1]) / 4,
                   (a[2] + 2 * b[2] + c[2]) / 4};
  };
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      const std::size_t p = y * w + x;
      tmp[p] = mix(image[x > 0 ? p - 1 : p], image[p], image[x + 1 < w ? p + 1 : p]);
    }
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      const std::size_t p = y * w + x;
      image[p] = mix(tmp[y > 0 ? p - w : p], tmp[p], tmp[y + 1 < h ? p + w : p]);
    }
}

// The list must not be empty, since the mean divides by its size. Blurring twice before comparing
// with the mean colour keeps single noisy pixels from standing out.
std::vector<float> pixel_contrast(const std::vector<Colour3> &lab, std::size_t w, std::size_t h) {
  double mean[3] = {0, 0, 0};
  for (const Colour3 &c : lab)
    for (std::size_t k = 0; k < 3; ++k)
      mean[k] += double(c[k]);
  const Colour3 mu{float(mean[0] / double(lab.size())), float(mean[1] / double(lab.size())),
                   float(mean[2] / double(lab.size()))};
  std::vector<Colour3> blurred = lab;
  blur_121(blurred, w, h);
  blur_121(blurred, w, h);
  std::vector<float> ft(lab.size());
  for (std::size_t p = 0; p < lab.size(); ++p)
    ft[p] = lab_distance(blurred[p], mu);
  // The lower bound turns an image of one colour into zeros instead of dividing 0 by 0.
  const float f = std::max(max_ignoring_nan(ft, 0.0f), 1e-6f);
  for (float &v : ft)
    v /= f;
  return ft;
}

} // namespace

std::vector<float> subject_saliency(const RgbImage &image) {
  const std::size_t w = image.width, h = image.height, n = w * h;
  if (n == 0 || image.pixels.size() < n)
    return {};
  std::vector<Colour3> lab(n);
  for (std::size_t p = 0; p < n; ++p)
    lab[p] = srgb_to_lab(image.pixels[p]);
  // One superpixel per 150 pixels, kept between 16 and 400: 30,000 pixels ask for 200, 1,000 for
  // 16 and 100,000 for 400.
  const auto k = std::uint32_t(std::min<std::size_t>(std::max<std::size_t>(16, n / 150), 400));
  const SuperpixelMap map = slic_superpixels(lab, std::uint32_t(w), std::uint32_t(h), k, 10.0f, 8);
  const std::vector<Region> regions = region_statistics(map, lab);
  const std::vector<float> w_bg = background_weights(regions);
  const std::vector<float> w_fg = foreground_weights(regions, w_bg);
  const std::vector<float> s = optimise(regions, w_bg, w_fg);
  const std::vector<float> ft = pixel_contrast(lab, w, h);

  const float inf = std::numeric_limits<float>::infinity();
  const float s_min = min_ignoring_nan(s, inf), s_max = max_ignoring_nan(s, -inf);
  const float s_range = std::max(s_max - s_min, 1e-6f);
  const std::size_t count = std::min(n, map.labels.size());
  std::vector<float> out(count);
  // Region values are stretched to 0 to 1 before blending, so that the weights of one quarter and
  // three quarters apply to comparable ranges.
  for (std::size_t p = 0; p < count; ++p)
    out[p] = 0.25f * ft[p] + 0.75f * (s[map.labels[p]] - s_min) / s_range;
  const float c_min = min_ignoring_nan(out, inf), c_max = max_ignoring_nan(out, -inf);
  // If all blended values are equal, the bound makes the result 0 everywhere.
  const float c_range = std::max(c_max - c_min, 1e-6f);
  for (float &v : out)
    v = (v - c_min) / c_range;
  return out;
}

} // namespace algo
