#pragma once
// Radial Blur: every pixel averages n + 1 bilinear samples along an arc about the centre (spin,
// amount degrees wide, centred on the pixel) or along the line from the pixel towards the centre
// (zoom, down to scale 1 - amount / 200); n grows with the path length in pixels up to the
// quality's cap (64, 256, 4096). The centre is a fraction of the reference rectangle. Samples
// outside the source image are zero; with the alpha flag colour is averaged premultiplied and
// becomes 0 where the averaged alpha is at most 1e-7.
//
// Two paths give the same pixels up to rounding: the arm works out every sample position on
// the fly; the plan, built once per run, keeps the per-step sine/cosine (or scale) table for
// the executor's tiles.

#include "algo/filter_context.hpp"
#include "algo/filter_kind.hpp"
#include "algo/float_image.hpp"
#include "base/cancel.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace algo {

enum class RadialBlurMethod : std::uint8_t { Spin = 0, Zoom = 1 };
enum class RadialBlurQuality : std::uint8_t { Draft = 0, Good = 1, Best = 2 };

struct RadialBlurParams {
  float amount = 10;
  RadialBlurMethod method = RadialBlurMethod::Spin;
  RadialBlurQuality quality = RadialBlurQuality::Good;
  float center_x = 0.5f, center_y = 0.5f;
};

// The kind's record as the arm takes it; method and quality codes outside the table are Spin
// and Good.
RadialBlurParams radial_params(const kinds::RadialBlur &kind) noexcept;

struct RadialBlurPlan {
  struct Pair {
    float a = 0, b = 0; // zoom: (0, scale); spin: (sin, cos)
  };
  std::vector<Pair> table; // block j (j + 1 pairs) starts at (j + 2)(j - 1) / 2
  float cx = 0, cy = 0;
  std::uint64_t max_steps = 1;
  float factor = 0;
  bool zoom = false;

  // Renders the tile into out (tile area x channels floats, zeroed by the caller); false when
  // cancelled (asked every 8 rows) or the tile needs steps beyond the plan.
  [[nodiscard]] bool render_tile(const FloatImage &source, const geom::IntRect &tile, bool alpha,
                                 const base::CancelCheck &cancel, std::span<float> out) const;
};

// None for a non-finite amount or centre, or when cancelled while building.
std::optional<RadialBlurPlan> radial_blur_plan(const geom::IntRect &reference,
                                               const RadialBlurParams &params,
                                               const geom::IntRect &target,
                                               const base::CancelCheck &cancel);

std::vector<float> radial_blur(const FloatImage &source, const geom::IntRect &rect,
                               const FilterContext &context, const RadialBlurParams &params);

} // namespace algo
