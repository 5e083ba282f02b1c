#pragma once
// GrabCut on a reduced working image: fit a colour model to the pixels labelled foreground and
// one to the rest, relabel the guessed pixels by a minimum cut (colour costs as terminal
// weights, colour contrast between neighbours), repeat until the iterations run out or fewer
// than one label in 2000 changes. Labels: 0 sure background, 1 sure foreground (never
// rewritten), 2 probable background, 3 probable foreground. Runs on the caller's thread; only
// the colour costs go to the pool.

#include "algo/gaussian_mixture.hpp"
#include "algo/surface_copies.hpp"

#include "base/cancel.hpp"

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace algo {

struct ColourModels {
  GaussianMixture foreground, background;
};
struct NoModels {};
struct Cancelled {};

using GrabCutOutcome = std::variant<ColourModels, NoModels, Cancelled>;

// Rewrites labels 2 and 3 in place.
[[nodiscard]] GrabCutOutcome grabcut_iterate(const RgbImage &image, std::span<std::uint8_t> labels,
                                             int iterations, const base::CancelCheck &cancel);

struct DataCosts {
  std::vector<float> foreground, background;
};
[[nodiscard]] DataCosts grabcut_data_costs(const RgbImage &image, const GaussianMixture &foreground,
                                           const GaussianMixture &background);

// 1 where the label is 1 or 3.
[[nodiscard]] std::vector<std::uint8_t> grabcut_foreground(std::span<const std::uint8_t> labels);

} // namespace algo
