/*
 * Picks the main subject of an image region and returns a refined mask, or reports that nothing
 * was found or that the work was cancelled. select_subject reads the region at reduced size, turns
 * a saliency map into labels 0, 2 and 3, and runs grabcut_iterate on them. subject_border_pass
 * then segments again with labels drawn from the colours near the image border, using the first
 * mask to keep the subject out of those samples. The resulting mask and its colour models go
 * together into hole filling and boundary refinement.
 */
#include "algo/select_subject.hpp"

#include "algo/subject_saliency.hpp"

#include <algorithm>
#include <cmath>

namespace algo {
namespace {

constexpr float kRegularisation = 0.00002f;

struct Box {
  std::int64_t x0, y0, x1, y1; // inclusive
};

std::optional<Box> mask_box(std::span<const std::uint8_t> mask, std::int64_t w, std::int64_t h) {
  // The inverted start lets the first set pixel replace all four bounds; x1 still at -1 afterwards
  // means that no pixel was set.
  Box box{w, h, -1, -1};
  for (std::int64_t y = 0; y < h; ++y)
    for (std::int64_t x = 0; x < w; ++x)
      if (mask[std::size_t(y * w + x)]) {
        box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y)};
      }
  if (box.x1 < 0)
    return std::nullopt;
  return box;
}

Box padded(const Box &b, std::int64_t w, std::int64_t h) {
  const std::int64_t side = std::max(b.x1 - b.x0 + 1, b.y1 - b.y0 + 1);
  // The margin is 15% of the longer side but at least 4 pixels: a side of 50 gives 8, a side of 10
  // gives 4.
  const auto pad = std::max<std::int64_t>(std::int64_t(std::ceil(0.15f * float(side))), 4);
  return {std::max<std::int64_t>(b.x0 - pad, 0), std::max<std::int64_t>(b.y0 - pad, 0),
          std::min(b.x1 + pad, w - 1), std::min(b.y1 + pad, h - 1)};
}

std::vector<std::uint8_t> seed_labels(std::span<const float> s, float t, std::int64_t w,
                                      std::int64_t h) {
  std::vector<std::uint8_t> labels(std::size_t(w * h));
  for (std::int64_t y = 0; y < h; ++y)
    for (std::int64_t x = 0; x < w; ++x) {
      const std::size_t p = std::size_t(y * w + x);
      const bool ring = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      // The threshold test comes first, so a salient pixel gets 3 even on the outer ring. With t =
      // 0.5, values under 0.2 get 0 and those in between get 2, unless they lie on the ring.
      labels[p] = s[p] >= t ? 3 : ring || s[p] < 0.4f * t ? 0 : 2;
    }
  return labels;
}

bool any_set(std::span<const std::uint8_t> values, std::uint8_t v) {
  return std::find(values.begin(), values.end(), v) != values.end();
}

} // namespace

std::int64_t subject_reduction_factor(std::int64_t width, std::int64_t height) {
  // Smallest whole f for which width * height / (f * f) is at most 110000; 4000 by 3000 gives
  // sqrt(109.1) = 10.4, so 11.
  const double f = std::ceil(std::sqrt(double(width) * double(height) / 110000.0));
  return std::max<std::int64_t>(1, std::int64_t(f));
}

// Otsu's method: a 256-bin histogram is split after each bin in turn, and the split with the
// largest between-class variance wins. When all values share one bin no split is scored and the
// result is 0.5 / 255, which select_subject raises to 0.15.
float otsu_threshold(std::span<const float> values) {
  std::array<double, 256> count{};
  for (const float v : values)
    count[std::size_t(std::lround(double(std::clamp(v, 0.0f, 1.0f)) * 255.0))] += 1;
  double total_sum = 0;
  for (std::size_t i = 0; i < 256; ++i)
    total_sum += double(i) * count[i];
  const auto n = double(values.size());
  double w_b = 0, s_b = 0, best = -1;
  std::size_t best_bin = 0;
  for (std::size_t i = 0; i < 256; ++i) {
    w_b += count[i];
    // Each class mean divides by its own count, so a split with an empty side must not be scored.
    if (w_b == 0)
      continue;
    const double w_f = n - w_b;
    if (w_f == 0)
      break;
    s_b += double(i) * count[i];
    const double d = s_b / w_b - (total_sum - s_b) / w_f;
    const double between = w_b * w_f * d * d;
    if (between > best) {
      best = between;
      best_bin = i;
    }
  }
  return float((double(best_bin) + 0.5) / 255.0);
}

BorderPassOutcome subject_border_pass(const RgbImage &image, std::span<const std::uint8_t> mask,
                                      const base::CancelCheck &cancel) {
  const auto w = std::int64_t(image.width), h = std::int64_t(image.height);
  const auto box = mask_box(mask, w, h);
  if (!box)
    return NothingFound{};
  const Box pb = padded(*box, w, h);
  const auto band = std::max<std::int64_t>(std::lround(0.06f * float(std::min(w, h))), 2);
  const auto in_band = [&](std::int64_t x, std::int64_t y) {
    return x < band || y < band || x + band >= w || y + band >= h;
  };
  const auto in_box = [&](std::int64_t x, std::int64_t y) {
    return x >= pb.x0 && x <= pb.x1 && y >= pb.y0 && y <= pb.y1;
  };
  std::vector<Colour3> samples;
  for (std::int64_t y = 0; y < h; ++y)
    for (std::int64_t x = 0; x < w; ++x)
      if (in_band(x, y) && !in_box(x, y))
        samples.push_back(image.pixels[std::size_t(y * w + x)]);
  samples = thin_samples(samples, 40000);
  const auto border = gmm_fit(samples, 5, kRegularisation, 3);
  if (!border)
    return NothingFound{};
  std::vector<float> scores(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i)
    scores[i] = gmm_colour_cost(*border, samples[i]);
  std::sort(scores.begin(), scores.end());
  // The 99th percentile of the border samples' own costs; with 1000 samples this is index 990.
  const float upper = scores[scores.size() * 99 / 100];

  std::vector<std::uint8_t> labels(std::size_t(w * h));
  for (std::int64_t y = 0; y < h; ++y)
    for (std::int64_t x = 0; x < w; ++x) {
      const std::size_t p = std::size_t(y * w + x);
      // Outside the first mask, a pixel gets 3 only if the border model explains it worse than
      // that percentile by more than 4.
      if (in_band(x, y) && !in_box(x, y))
        labels[p] = 0;
      else
        labels[p] = mask[p] || gmm_colour_cost(*border, image.pixels[p]) > upper + 4 ? 3 : 2;
    }
  auto outcome = grabcut_iterate(image, labels, 4, cancel);
  if (std::holds_alternative<Cancelled>(outcome))
    return Cancelled{};
  if (std::holds_alternative<NoModels>(outcome))
    return NothingFound{};
  std::vector<std::uint8_t> next =
      keep_seeded_components(grabcut_foreground(labels), mask, std::size_t(w), std::size_t(h));
  if (!any_set(next, 1))
    return NothingFound{};
  return BorderPassMask{std::move(next), std::move(std::get<ColourModels>(outcome))};
}

SubjectOutcome select_subject(const SegmentSource &source, const geom::IntRect &region,
                              const base::CancelCheck &cancel) {
  if (region.width() < 4 || region.height() < 4)
    return NothingFound{};
  const std::int64_t f = subject_reduction_factor(region.width(), region.height());
  const RgbImage image = source.read_reduced(region, f);
  const auto w = std::int64_t(image.width), h = std::int64_t(image.height);
  const std::vector<float> saliency = subject_saliency(image);
  if (base::cancelled(cancel))
    return Cancelled{};
  const float t = std::clamp(otsu_threshold(saliency), 0.15f, 0.85f);
  std::vector<std::uint8_t> labels = seed_labels(saliency, t, w, h);
  if (!any_set(labels, 3))
    return NothingFound{};

  auto first = grabcut_iterate(image, labels, 6, cancel);
  if (std::holds_alternative<Cancelled>(first))
    return Cancelled{};
  if (std::holds_alternative<NoModels>(first))
    return NothingFound{};
  ColourModels models = std::move(std::get<ColourModels>(first));
  std::vector<std::uint8_t> mask =
      filter_components(grabcut_foreground(labels), std::size_t(w), std::size_t(h), 0.2f, 0.0f);
  if (!any_set(mask, 1))
    return NothingFound{};

  // NothingFound from this pass does not end the selection: the first mask and its models stay in
  // use.
  auto second = subject_border_pass(image, mask, cancel);
  if (std::holds_alternative<Cancelled>(second))
    return Cancelled{};
  if (auto *better = std::get_if<BorderPassMask>(&second)) {
    // Mask and models are replaced as a pair, since the steps below judge pixels of this mask by
    // these colours.
    mask = std::move(better->mask);
    models = std::move(better->models);
  }
  if (base::cancelled(cancel))
    return Cancelled{};
  mask = fill_holes_by_model(mask, image, models.foreground, models.background, 0.002f, 0.05f);
  // The mask is still on the reduced grid, so the source, region and f go along to relate it to
  // full-size pixels.
  return refine_mask_boundary(source, region, f, CoarseMask{mask, std::size_t(w), std::size_t(h)},
                              models, cancel);
}

} // namespace algo
