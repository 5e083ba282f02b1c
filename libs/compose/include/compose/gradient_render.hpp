#pragma once
// Gradient fills as pixels: stops prepared once per call, the gradient's line fixed across a frame
// rectangle (snapped onto whole pixels for Linear and Reflected), the five shapes evaluated per
// pixel with midpoints, opacity stops, reverse and dither, and the conversions between the stored
// angle, scale and offset and the two points of a drag. Pure functions that never fail.

#include "compose/gradient_geometry.hpp"
#include "doc/fill.hpp"
#include "geom/rect.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace compose {

// A gradient's stops, sorted by location (stable, -0 before +0), colours in the target
// representation: display RGB (three values) or CMYK inks (four values).
struct PreparedGradient {
  struct ColorEntry {
    float location = 0;
    std::array<float, 4> values{};
    float alpha = 1;
  };
  std::vector<ColorEntry> colors;
  std::vector<doc::OpacityStop> opacities;
  std::vector<float> midpoints; // per segment in sorted order, unsorted copy
  std::uint32_t channels = 3;   // values per colour: 3 (RGB) or 4 (CMYK)
};

// The dither's final quantisation: floor(v * levels + 0.5) / levels when `quantise` is set.
struct DitherQuantiser {
  bool quantise = false;
  float levels = 255;
};

// The fill's gradient with display-RGB stops; none unless the fill is a gradient.
[[nodiscard]] std::optional<PreparedGradient> gradient_lut(const doc::Fill &fill);
// The same with stops converted to CMYK inks.
[[nodiscard]] std::optional<PreparedGradient> gradient_lut_cmyk(const doc::GradientFill &gradient);

// The remapped position within a segment and the clamped midpoint.
[[nodiscard]] std::pair<float, float> gradient_midpoint(float f, float midpoint) noexcept;

// Angle, scale and offset from a drag from `start` to `end` (pixels).
[[nodiscard]] GradientPlacement gradient_from_drag(doc::GradientStyle style, geom::Point start,
                                                   geom::Point end, const geom::IntRect &frame,
                                                   float current_angle) noexcept;

// The two ends of the gradient's line, for drawing it: start x, start y, end x, end y.
[[nodiscard]] std::array<float, 4> gradient_shape_values(doc::GradientStyle style,
                                                         const GradientPlacement &placement,
                                                         const geom::IntRect &frame) noexcept;

// Straight-alpha display RGBA over `rect`, four floats per pixel row by row; all transparent when
// the fill is not a gradient.
[[nodiscard]] std::vector<float> render_gradient_rgba(const doc::Fill &fill,
                                                      const geom::IntRect &rect,
                                                      const geom::IntRect &frame,
                                                      DitherQuantiser quantiser);

} // namespace compose
