#pragma once
// Native CMYK steps: the walker that turns a CMYK document's layer list into a flat list of
// steps (or declines), and the band compositor that runs them over one rectangle in ink values
// (0 = no ink). Steps borrow the document; the compositor may run on several bands at once.

#include "compose/lab_composite.hpp"
#include "compose/tone_table.hpp"

#include <cstdint>
#include <vector>

namespace compose {

struct NativeCmykStep {
  enum class Kind : std::uint8_t { Pixels, ToneTables, InvertedCmy, NativeInk };
  Kind kind = Kind::Pixels;
  float opacity = 1;
  const doc::Mask *mask = nullptr;
  const raster::Surface *surface = nullptr;    // pixels
  ToneLutSet tables;                           // tone tables
  const doc::Adjustment *adjustment = nullptr; // inverted-CMY and native-ink steps
};

// Appends the steps of `layers`; false when the document cannot take the native path.
[[nodiscard]] bool collect_native_cmyk_steps(const std::vector<doc::Layer> &layers,
                                             std::uint8_t sample, bool allow_adjustments,
                                             std::vector<NativeCmykStep> &steps, int depth);

// Width x height ink pixels (c, m, y, k, alpha) of the rect into `out`.
void composite_native_cmyk(const std::vector<NativeCmykStep> &steps, std::uint8_t sample,
                           const geom::IntRect &rect, std::vector<float> &out,
                           NativeScratch &scratch);

} // namespace compose
