#pragma once
// The small operations the segmentation shares on working masks (width x height bytes,
// row-major, 0 outside and anything else inside; every mask made here holds 0 and 1):
// component labelling, the component filter, seeded components, hole filling by colour model,
// trimming a placed mask, even thinning of colour samples and GrabCut's contrast constant.
// Foreground components are 8-connected, the background regions between them 4-connected, so
// a diagonal chain of foreground closes a hole; a background region touching the image border
// is never a hole. All are pure, single-threaded and never fail.

#include "algo/gaussian_mixture.hpp"
#include "algo/surface_copies.hpp"

#include "geom/rect.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace algo {

// Coverage bytes 0..255 over a rectangle in document pixels.
struct RegionMask {
  std::vector<std::uint8_t> coverage;
  geom::IntRect rect;
};

struct ComponentLabels {
  std::vector<std::uint32_t> labels; // 0 outside, components 1, 2, ... in scan order
  std::vector<std::uint64_t> sizes;  // indexed by label; entry 0 is 0
};

[[nodiscard]] ComponentLabels label_components8(std::span<const std::uint8_t> mask,
                                                std::size_t width, std::size_t height);
[[nodiscard]] ComponentLabels label_components4(std::span<const std::uint8_t> mask,
                                                std::size_t width, std::size_t height);

// Keeps the components of at least ceil(keep_ratio x largest) pixels and fills enclosed holes
// of at most hole_ratio x kept pixels.
[[nodiscard]] std::vector<std::uint8_t> filter_components(std::span<const std::uint8_t> mask,
                                                          std::size_t width, std::size_t height,
                                                          float keep_ratio, float hole_ratio);
// The components holding at least one non-zero seed byte.
[[nodiscard]] std::vector<std::uint8_t> keep_seeded_components(std::span<const std::uint8_t> mask,
                                                               std::span<const std::uint8_t> seeds,
                                                               std::size_t width,
                                                               std::size_t height);
// Fills enclosed holes up to small_ratio x area always, and up to large_ratio x area when the
// background model explains their colours no better than the foreground model.
[[nodiscard]] std::vector<std::uint8_t> fill_holes_by_model(std::span<const std::uint8_t> mask,
                                                            const RgbImage &image,
                                                            const GaussianMixture &foreground,
                                                            const GaussianMixture &background,
                                                            float small_ratio, float large_ratio);
// The mask cut to the bounding box of its non-zero bytes; nullopt when there are none.
[[nodiscard]] std::optional<RegionMask> trim_mask(RegionMask mask);
// At most `limit` samples, evenly spaced.
[[nodiscard]] std::vector<Colour3> thin_samples(std::span<const Colour3> samples,
                                                std::size_t limit);
// 1 / (2 x the mean squared colour difference of 8-neighbours); 0 for a flat image.
[[nodiscard]] float grabcut_beta(const RgbImage &image);

} // namespace algo
