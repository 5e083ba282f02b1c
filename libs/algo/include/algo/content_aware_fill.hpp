#pragma once
// Content-Aware Fill: the hole of an image (the fill mask) is synthesised from texture of
// another region of the same image (the sampling mask) by the inpainting of algo/inpaint.hpp.
//
// Pixels are labelled for the inpainting (hole, source, known but not a source); when rotation,
// scale or mirror adaptation is asked for, transformed copies of the sampling area are laid out
// beside the image on one larger canvas so that the patch search finds rotated, scaled or
// mirrored texture too. When the inpainting finds nothing to copy, the hole is filled smoothly
// by the membrane fill instead. Only fill-mask pixels change.
//
// Images are interleaved floats, row-major, width x height x channels; masks one byte per pixel,
// non-zero marking a hole pixel (fill mask) or a sampling pixel (sampling mask). Lengths that do
// not match are a programming error and stop the program. Pixel loops run on the pool.

#include "algo/inpaint.hpp"

#include "base/cancel.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace algo {

struct ContentAwareFillOptions {
  std::vector<float> rotation_angles; // degrees; one rotated copy of the sampling area each
  std::uint64_t seed = 1;
  GainBiasParams colour; // (1, 1, 0) compares plainly
  bool scale = false;    // copies scaled by 0.8 and 1.25
  bool mirror = false;   // a horizontally mirrored copy
};

// Empty when cancelled. An all-zero fill mask gives the image unchanged (no progress reported).
std::optional<std::vector<float>>
content_aware_fill(std::uint64_t width, std::uint64_t height, std::uint64_t channels,
                   std::span<const float> image, std::span<const std::uint8_t> fill_mask,
                   std::span<const std::uint8_t> sampling_mask,
                   const ContentAwareFillOptions &options, const base::CancelCheck &cancel,
                   const base::ProgressSink &progress);

// The same without progress or cancellation; never empty.
std::vector<float> content_aware_fill_plain(std::uint64_t width, std::uint64_t height,
                                            std::uint64_t channels, std::span<const float> image,
                                            std::span<const std::uint8_t> fill_mask,
                                            std::span<const std::uint8_t> sampling_mask,
                                            const ContentAwareFillOptions &options);

// A transformed copy of the source pixels (`allowed` non-zero) of an image, defined where its
// bilinear sample reads four source pixels.
struct SourceVariant {
  std::vector<float> image;
  std::vector<std::uint8_t> valid;
  std::uint64_t width = 0, height = 0;
};

struct SourceImage {
  std::span<const float> image;
  std::span<const std::uint8_t> allowed;
  std::uint64_t width = 0, height = 0, channels = 0;
};

// Rotated by `angle` degrees, scaled by `scale` and mirrored left to right when `mirror`; empty
// when the cancel check answers true after the copy.
std::optional<SourceVariant> transformed_source_copy(const SourceImage &source, float angle,
                                                     float scale, bool mirror,
                                                     const base::CancelCheck &cancel);

// The extra angles a rotation-adaptation name asks for: "none" none, "low" -10 and 10, "medium"
// -20 and 20, "high" -35 and 35, "full" 90, 180 and 270; unknown names none.
std::vector<float> rotation_adaptation_angles(std::string_view name);

} // namespace algo
