#pragma once
// The inpainting behind Content-Aware Fill: the hole of an interleaved float image is rebuilt
// from 7 x 7 patches found in its source area, coarse to fine over a pyramid. Each level keeps
// a nearest-neighbour field (the centre of the best source patch for every patch that touches
// the hole), improves it by propagation and random search, and lets the matched patches vote
// for the hole pixels. Patches are compared plainly or, with gain and bias compensation, after
// fitting each channel of the source patch to the target patch, so a darker or brighter area can
// still serve as a source.
//
// Every random choice is seeded from the parameters, and the parallel work is split so that no
// result depends on the number of workers. The image given is never changed; only hole pixels
// differ in the result. The cancel check is asked between rows and steps.

#include "base/cancel.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace algo {

// One byte per pixel.
namespace pixel_label {
inline constexpr std::uint8_t ignored = 0; // never compared, never filled
inline constexpr std::uint8_t known = 1;   // compared, but not a source
inline constexpr std::uint8_t source = 2;  // known and inside the source area
inline constexpr std::uint8_t hole = 3;    // rebuilt by voting
} // namespace pixel_label

// Exactly (1, 1, 0) compares plainly; anything else fits a gain in [gain_min, gain_max] and a
// bias within +-bias_limit per channel.
struct GainBiasParams {
  float gain_min = 1;
  float gain_max = 1;
  float bias_limit = 0;
  bool plain() const noexcept { return gain_min == 1 && gain_max == 1 && bias_limit == 0; }
};

struct InpaintParams {
  std::uint64_t patch_radius = 3;
  std::uint64_t coarse_iterations = 10;
  std::uint64_t minimum_iterations = 3; // a level d steps finer: max(this, coarse >> d)
  std::uint64_t passes = 2;             // search passes per iteration
  // A finer level whose hole is thicker than this gets one iteration of one pass.
  std::uint64_t large_level = 192;
  std::uint64_t seed = 1;
  GainBiasParams colour;
};

struct InpaintFilled {
  std::vector<float> image;
};
struct InpaintNotFilled {}; // no level had a source patch to copy from
struct InpaintCancelled {};
using InpaintOutcome = std::variant<InpaintFilled, InpaintNotFilled, InpaintCancelled>;

// `image`: width x height x channels floats; `labels`: width x height pixel labels (a length
// mismatch stops the program). Without any hole pixel the result is a copy.
InpaintOutcome inpaint_image(std::uint64_t width, std::uint64_t height, std::uint64_t channels,
                             std::span<const float> image, std::span<const std::uint8_t> labels,
                             const InpaintParams &params, const base::CancelCheck &cancel,
                             const base::ProgressSink &progress);

// The gain and bias that map a source patch onto a target patch from their sums over n pixels,
// the gain kept in its range and the bias within +-bias_limit.
struct GainBias {
  float gain = 1;
  float bias = 0;
};
GainBias fit_gain_bias(const GainBiasParams &params, float n, float sum_t, float sum_tt,
                       float sum_s, float sum_ss);

// Channel by channel, every pixel of the mask (non-zero bytes) becomes the smooth membrane
// (Laplace) interpolation of the unmasked pixels around it; the others keep their samples.
// Empty when cancelled.
std::optional<std::vector<float>> membrane_fill(std::uint64_t width, std::uint64_t height,
                                                std::uint64_t channels,
                                                std::span<const float> image,
                                                std::span<const std::uint8_t> mask,
                                                const base::CancelCheck &cancel);

} // namespace algo
