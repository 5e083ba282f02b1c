#pragma once
// The working record of one pyramid level of the inpainting and the operations on it: patch
// distance, nearest-neighbour passes, rescoring and voting. The driver (inpaint_driver.cpp)
// builds one level after another; the other stages only read the level, except voting, which
// writes the hole pixels of its image at the very end.

#include "algo/inpaint.hpp"

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace algo::inpaint {

inline constexpr float kFar = std::numeric_limits<float>::infinity();
inline constexpr std::size_t kMaxGainChannels = 8;

struct Rect {
  std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::int64_t width() const noexcept { return x1 - x0; }
  std::int64_t height() const noexcept { return y1 - y0; }
  bool empty() const noexcept { return x1 <= x0 || y1 <= y0; }
};

struct Match {
  std::int32_t x = 0, y = 0;
};

// One nearest-neighbour entry and its distance per domain pixel, row-major over the domain.
struct Field {
  std::vector<Match> matches;
  std::vector<float> distances;
};

struct Level {
  std::int64_t width = 0, height = 0, channels = 0;
  std::int32_t radius = 3;
  std::vector<float> image;           // overwritten at hole pixels by voting
  std::vector<std::uint8_t> labels;   // pixel_label values
  std::vector<std::uint8_t> centres;  // 1 where a patch centred there may be a source
  std::vector<std::uint32_t> sources; // the centres' linear indices, in raster order
  Rect hole;                          // bounding box of the hole pixels
  Rect domain;                        // the hole box grown by the radius, clipped
  std::vector<std::uint8_t> search;   // per domain pixel: its patch meets the hole
  std::vector<std::uint8_t> full;     // per domain pixel: its patch is inside, no label 0
  GainBiasParams colour;
  const base::CancelCheck *cancel = nullptr;

  std::size_t at(std::int64_t x, std::int64_t y) const noexcept {
    return static_cast<std::size_t>(y * width + x);
  }
  std::size_t domain_at(std::int64_t x, std::int64_t y) const noexcept {
    return static_cast<std::size_t>((y - domain.y0) * domain.width() + (x - domain.x0));
  }
  bool stopped() const { return cancel && base::cancelled(*cancel); }
};

// Fills the level's centres, sources, hole box, domain and the two domain masks from its
// labels. The hole box is empty when no pixel is a hole.
void prepare_level(Level &level);

// The next coarser level: 2 x 2 blocks, hole wherever a hole pixel is, known colours averaged.
Level reduce_level(const Level &fine);

// The distance of the source patch centred at (sx, sy) from the target patch at (tx, ty);
// +inf when it cannot beat `bound` (plain comparison only) or nothing is compared.
float patch_distance(const Level &level, std::int64_t tx, std::int64_t ty, std::int64_t sx,
                     std::int64_t sy, float bound);

// Per channel (at most eight) the sums over the compared pixel pairs of two patches; the
// number of pixel positions compared.
struct PatchSums {
  float t = 0, tt = 0, s = 0, ss = 0, ts = 0;
};
std::size_t patch_sums(const Level &level, std::int64_t tx, std::int64_t ty, std::int64_t sx,
                       std::int64_t sy, std::span<PatchSums> out);

struct PassParams {
  int direction = 1; // +1: top-down and left to right; -1: the reverse
  std::int32_t radius = 0;
  std::uint64_t seed_a = 0, seed_b = 0;
};

// One propagation and random-search pass over the whole domain, band by band on the pool.
void search_pass(const Level &level, const PassParams &pass, Field &field);

// Recomputes the distance of every searched pixel against the current image; true when
// cancelled.
[[nodiscard]] bool rescore(const Level &level, Field &field);

// Rebuilds the hole pixels from the matched patches, weighted by how well they match.
void vote(Level &level, const Field &field);

} // namespace algo::inpaint
