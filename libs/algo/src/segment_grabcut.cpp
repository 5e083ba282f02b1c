/*
 * Separates foreground from background by alternating two steps: fit a colour mixture to each
 * side, then cut the pixel grid with the costs those mixtures give. Labels 0 and 1 are fixed
 * background and foreground; 2 and 3 mean the same sides but may change, and each round rewrites
 * only these. The new labels choose the next round's samples, so models and labels feed each other
 * until few labels change. The first round fits from scratch and later ones refit.
 */
#include "algo/grabcut.hpp"

#include "algo/grid_graph_cut.hpp"
#include "algo/segment_masks.hpp"

#include "base/parallel.hpp"

#include <algorithm>

namespace algo {
namespace {

constexpr float kRegularisation = 0.00002f;
constexpr std::size_t kSampleLimit = 40000;

// Clearing bit 1 maps 1 and 3 to 1, and 0 and 2 to 0.
bool is_foreground_label(std::uint8_t label) { return (label & ~2u) == 1; }

struct Samples {
  std::vector<Colour3> foreground, background;
};

Samples split_samples(const RgbImage &image, std::span<const std::uint8_t> labels, std::size_t n) {
  Samples s;
  for (std::size_t i = 0; i < n; ++i)
    (is_foreground_label(labels[i]) ? s.foreground : s.background).push_back(image.pixels[i]);
  s.foreground = thin_samples(s.foreground, kSampleLimit);
  s.background = thin_samples(s.background, kSampleLimit);
  return s;
}

// The old mixture stays when no component survives the refit, for example when a side has no
// samples left.
GaussianMixture refit_or_keep(const GaussianMixture &previous, std::span<const Colour3> samples) {
  auto next = gmm_reassign_refit(previous, samples);
  return next ? std::move(*next) : previous;
}

} // namespace

DataCosts grabcut_data_costs(const RgbImage &image, const GaussianMixture &foreground,
                             const GaussianMixture &background) {
  const std::size_t n = image.pixels.size();
  // Sized up front so that each band can write its own indices without locking.
  DataCosts costs{std::vector<float>(n), std::vector<float>(n)};
  (void)base::parallel_bands(0, std::int64_t(n), 4096, [&](std::int64_t begin, std::int64_t end) {
    for (auto i = std::size_t(begin); i < std::size_t(end); ++i) {
      costs.foreground[i] = gmm_colour_cost(foreground, image.pixels[i]);
      costs.background[i] = gmm_colour_cost(background, image.pixels[i]);
    }
  });
  return costs;
}

std::vector<std::uint8_t> grabcut_foreground(std::span<const std::uint8_t> labels) {
  std::vector<std::uint8_t> mask(labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i)
    mask[i] = is_foreground_label(labels[i]) ? 1 : 0;
  return mask;
}

GrabCutOutcome grabcut_iterate(const RgbImage &image, std::span<std::uint8_t> labels,
                               int iterations, const base::CancelCheck &cancel) {
  const float beta = grabcut_beta(image);
  const std::size_t n = std::min(labels.size(), image.pixels.size());
  std::vector<std::uint8_t> seeds(labels.size());
  // Building the seeds once is enough because labels 0 and 1 never change. Label 0 becomes seed 2,
  // since seed 0 means free for the cut.
  for (std::size_t i = 0; i < labels.size(); ++i)
    seeds[i] = labels[i] == 1 ? 1 : labels[i] == 0 ? 2 : 0;
  const PairWeight pair = add_grid_edges_contrast(beta);
  std::optional<ColourModels> models;
  for (int r = 1; r <= std::max(iterations, 1); ++r) {
    if (base::cancelled(cancel))
      return Cancelled{};
    const Samples samples = split_samples(image, labels, n);
    if (!models) {
      auto fg = gmm_fit(samples.foreground, 5, kRegularisation, 3);
      auto bg = fg ? gmm_fit(samples.background, 5, kRegularisation, 3) : std::nullopt;
      if (!fg || !bg)
        return NoModels{};
      models = ColourModels{std::move(*fg), std::move(*bg)};
    } else {
      models = ColourModels{refit_or_keep(models->foreground, samples.foreground),
                            refit_or_keep(models->background, samples.background)};
    }
    const DataCosts costs = grabcut_data_costs(image, models->foreground, models->background);
    // A pixel left on the source side, the foreground, has its sink link cut, so that link carries
    // the foreground cost.
    const auto cut = grid_graph_cut(image, costs.foreground, costs.background, seeds, cancel, pair);
    if (!cut)
      return Cancelled{};
    std::size_t changes = 0;
    for (std::size_t i = 0; i < std::min(cut->size(), labels.size()); ++i) {
      if (labels[i] != 2 && labels[i] != 3)
        continue;
      const auto next = std::uint8_t(2 + (*cut)[i]);
      changes += next != labels[i];
      labels[i] = next;
    }
    // Stops when under 0.05% of the labels change: fewer than 500 of 1,000,000, or none at all
    // when there are 2000 or fewer.
    if (changes * 2000 < labels.size())
      break;
  }
  return *models;
}

} // namespace algo
