#pragma once
// Full-covariance Gaussian mixtures over three-channel colour samples: k-means++ seeding and
// Lloyd passes, the estimate from hard labels, the fit (k-means, hard estimate, soft EM
// passes), GrabCut's reassign-and-refit, and ln p of one colour. A mixture is immutable once
// built and may be read from many threads. Also the sRGB to CIE L*a*b* (D65) conversion of
// working colours. Nothing here fails: a degenerate fit is nullopt.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace algo {

using Colour3 = std::array<float, 3>;

struct GaussianComponent {
  std::array<double, 9> inverse{}; // row-major inverse covariance
  double log_constant = 0;         // ln weight - 0.5 ln det - 1.5 ln 2 pi
  float weight = 0;
  Colour3 mean{};
  std::array<float, 9> covariance{}; // regularisation already on the diagonal
};

struct GaussianMixture {
  std::vector<GaussianComponent> components;
  float regularisation = 0;
};

[[nodiscard]] std::vector<Colour3> kmeans(std::span<const Colour3> samples, std::size_t k,
                                          int max_passes);
[[nodiscard]] std::optional<GaussianMixture> gmm_from_labels(std::span<const Colour3> samples,
                                                             std::span<const std::uint32_t> labels,
                                                             std::size_t components,
                                                             float regularisation);
[[nodiscard]] std::optional<GaussianMixture>
gmm_fit(std::span<const Colour3> samples, std::size_t k, float regularisation, int em_passes);
[[nodiscard]] std::optional<GaussianMixture> gmm_reassign_refit(const GaussianMixture &mixture,
                                                                std::span<const Colour3> samples);
// ln p(colour) over the first 16 components; -infinity for a mixture without components.
[[nodiscard]] double gmm_log_likelihood(const GaussianMixture &mixture,
                                        const Colour3 &colour) noexcept;
// -ln p clamped to -50..200: the colour cost every graph cut uses.
[[nodiscard]] float gmm_colour_cost(const GaussianMixture &mixture, const Colour3 &colour) noexcept;

[[nodiscard]] Colour3 srgb_to_lab(const Colour3 &rgb) noexcept;

} // namespace algo
