#pragma once
// Depth from focus: for a stack of n aligned luminance planes of one scene, each focused at a
// different distance, the fractional stack index (0 = first plane, n - 1 = last) at which each
// pixel is sharpest, and a confidence in [0, 1] of how clearly one plane won.
//
// Focus is measured at full size (a centre disc against a surrounding ring), reduced to the
// working grid, guided-filtered and folded plane by plane into a nine-value record per pixel,
// so memory does not grow with n. A peak search with a Gaussian sub-index fit gives the raw
// depth; a 3 x 3 median, an edge-aware least-squares smoothing with one robust re-weighting
// and a guided filter that brings the result back to full size give the final plane.
// Invalid input (empty sizes or list, planes of the wrong length) gives all-zero planes.

#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace algo {

struct DepthFromFocusParams {
  std::uint64_t downscale_log2;      // working grid = full size / 2^min(this, 8)
  std::uint64_t focus_inner_radius;  // centre disc of the focus kernel
  std::uint64_t focus_outer_radius;  // surrounding ring
  std::uint64_t focus_filter_radius; // guided filter of each reduced focus plane; 0 = off
  float focus_filter_eps;
  float smoothness;        // least-squares lambda; 0 or less = no smoothing
  float edge_sigma;        // guide step that weakens a smoothing edge to 1/e
  float noise_floor_scale; // 0 or less drops the noise-floor factor of the confidence
  float outlier_threshold; // depth error above which the second solve trusts data less; 0 = none
};

struct DepthFromFocusResult {
  std::vector<float> depth;      // width * height, in [0, n - 1]
  std::vector<float> confidence; // width * height, in [0, 1]
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

[[nodiscard]] DepthFromFocusResult depth_from_focus(std::span<const std::vector<float>> images,
                                                    std::span<const float> guide,
                                                    std::uint64_t width, std::uint64_t height,
                                                    const DepthFromFocusParams &params);

// |mean over the centre disc - mean over the ring| at every pixel, edges clamped.
[[nodiscard]] std::vector<float> ring_focus_measure(std::span<const float> plane,
                                                    std::uint64_t width, std::uint64_t height,
                                                    std::uint64_t inner_radius,
                                                    std::uint64_t outer_radius);

// What the peak search keeps of one pixel's focus profile.
struct FocusPeakState {
  float best = -1;
  float best_before = -1; // -1 when the peak is the first plane
  float best_after = -1;  // -1 when the peak is the last plane
  std::uint32_t best_index = 0;
  float second = -1;
  float last = 0;
  float before_last = 0;
  float sum = 0;
  float minimum = std::numeric_limits<float>::infinity();
};

struct FocusPeakStates {
  std::vector<FocusPeakState> records;
  std::uint32_t folded = 0; // planes folded so far: the index of the next one
};

void fold_focus_layer(FocusPeakStates &states, std::span<const float> focus_plane);

// Offers the last folded plane as a peak; call once after the last fold.
void finish_focus_fold(FocusPeakStates &states);

[[nodiscard]] std::pair<float, float> peak_depth_and_confidence(const FocusPeakState &state,
                                                                float inverse_count,
                                                                float noise_floor_scale,
                                                                float noise_floor);

[[nodiscard]] std::pair<std::vector<float>, std::vector<float>>
split_pairs(std::span<const std::pair<float, float>> pairs);

} // namespace algo
