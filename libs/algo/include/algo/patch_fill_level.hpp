#pragma once
// The records every stage of the non-local patch fill shares, and the preparation the fill runs
// once: feature images (the colour channels plus two texture features), the pyramid of levels
// (finest first), valid source centres and the target region per level. All deterministic.
//
// A patch of radius r centred at (x, y) covers [x - r, x + r] x [y - r, y + r]. Masks are one
// byte per pixel, row-major, 1 marking a hole pixel.

#include "base/cancel.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace algo {

struct PatchPos {
  std::int32_t x = 0, y = 0;
  friend bool operator==(const PatchPos &, const PatchPos &) = default;
};

// One PatchPos per pixel of a level: the source patch chosen for the patch centred there.
using NearestNeighbourField = std::vector<PatchPos>;

struct PatchPyramidLevel {
  std::vector<float> features; // width x height x stride
  std::vector<std::uint8_t> hole;
  std::uint64_t width = 0, height = 0;
};

struct PatchFillControl {
  base::CancelCheck cancel;
  base::ProgressSink progress;
  bool stopped() const { return base::cancelled(cancel); }
};

// The working record of one level, handed by reference to every stage.
struct PatchFillLevel {
  std::vector<float> image; // the level's features, overwritten by the stages
  std::vector<std::uint8_t> valid_source;
  std::vector<PatchPos> sources; // raster order
  std::vector<std::uint8_t> target;
  std::span<const std::uint8_t> hole;
  const PatchFillControl *control = nullptr;
  std::uint64_t width = 0, height = 0, stride = 0, channels = 0;
  std::int32_t radius = 0;

  std::size_t index(std::int64_t x, std::int64_t y) const noexcept {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
  }
  bool inside(std::int64_t x, std::int64_t y) const noexcept {
    return x >= 0 && y >= 0 && x < static_cast<std::int64_t>(width) &&
           y < static_cast<std::int64_t>(height);
  }
  bool stopped() const { return control && control->stopped(); }
};

// The number of levels the pyramid may have for this mask and radius.
std::uint64_t patch_level_count(std::uint64_t width, std::uint64_t height,
                                std::span<const std::uint8_t> mask, std::uint64_t radius);

// Mean absolute step to the right (horizontal) or downward neighbour between known pixels, over
// a box of window d around every known pixel; 0 at hole pixels and where no pair exists.
std::vector<float> texture_feature(std::size_t width, std::size_t height,
                                   std::span<const std::uint8_t> hole,
                                   std::span<const float> luminance, std::uint64_t window,
                                   bool horizontal);

struct PatchSources {
  std::vector<std::uint8_t> valid;
  std::vector<PatchPos> list;
};

// Centres whose whole patch lies inside and holds no hole pixel.
PatchSources patch_source_centres(std::size_t width, std::size_t height,
                                  std::span<const std::uint8_t> hole, std::int32_t radius);

// 1 at every centre whose patch overlaps the hole.
std::vector<std::uint8_t> patch_target_region(std::size_t width, std::size_t height,
                                              std::span<const std::uint8_t> hole,
                                              std::int32_t radius);

// Level 0 and the coarser levels that still have source centres; none when cancelled.
std::optional<std::vector<PatchPyramidLevel>>
build_patch_pyramid(std::size_t width, std::size_t height, std::size_t channels,
                    std::span<const float> image, std::span<const std::uint8_t> hole,
                    std::uint64_t radius, float texture_weight, const PatchFillControl &control);

// SplitMix64: a draw adds the increment to the state and mixes it.
inline constexpr std::uint64_t kSplitMixGamma = 0x9e3779b97f4a7c15ull;
constexpr std::uint64_t splitmix_mix(std::uint64_t z) noexcept {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}
inline std::uint64_t splitmix_next(std::uint64_t &state) noexcept {
  state += kSplitMixGamma;
  return splitmix_mix(state);
}

} // namespace algo
