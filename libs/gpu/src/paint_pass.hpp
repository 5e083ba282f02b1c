#pragma once
// The paint passes of the planner: what colour an effect or a pattern fill paints (a solid
// colour, a gradient, a glow's gradient or a pattern) and the one builder that turns it into a
// pass. The paint kernels tell the sources apart by p2.z: 0 colour, 1 gradient, 2 pattern, 4 glow
// gradient (the effect chain uses 3 for an outside stroke without paint).
//
// Reference rules: `paint_pass` takes one reference on each of A and B and does not emit;
// `paint` emits an FxPaint pass that consumes the caller's reference on A and leaves the one on
// B in place, and with no source returns A and emits nothing.

#include "gpu/pass_plan.hpp"

#include "color/blend_mode.hpp"
#include "color/mode_conversion.hpp"
#include "compose/pattern_sample.hpp"
#include "doc/effects.hpp"

#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace gpu::plan {

struct SolidPaint {
  color::Rgb rgb{}; // display RGB
};
struct GradientPaint {
  const doc::Gradient *gradient = nullptr;
};
struct GlowGradientPaint {
  float gain = 1;
  const doc::Gradient *gradient = nullptr;
};
struct PatternPaint {
  compose::Placement placed;
  const doc::Pattern *pattern = nullptr; // its width and height are the tile size
};
using PaintSource =
    std::variant<std::monostate, SolidPaint, GradientPaint, GlowGradientPaint, PatternPaint>;

// How a paint is composited: its mode, opacity and flags, the rectangle it is drawn over and the
// frame a gradient is laid out on.
struct PaintSettings {
  color::BlendMode mode = color::BlendMode::Normal;
  float opacity = 1;
  std::uint32_t flags = 0;
  geom::IntRect rect;
  geom::IntRect frame;
};

// Where a paint's coverage comes from when not everywhere: an effect map, and the coverage
// beyond the map's region.
struct MapCoverage {
  MapRef map;
  float outside = 0;
};

[[nodiscard]] PlannedPass paint_pass(PassPlan &plan, PassKind kind, Slot a, Slot b,
                                     const PaintSource &source, const PaintSettings &settings);
// `value` goes to p4.w: the knockout or stroke value the effect chain passes.
Slot paint(PassPlan &plan, Slot a, Slot b, const std::optional<MapCoverage> &map,
           const PaintSource &source, const PaintSettings &settings, float value);

// A glow's or stroke's paint; a pattern anchored at `origin`, unrotated, none when the pattern
// is missing, empty or larger than 67,108,864 pixels.
[[nodiscard]] PaintSource fill_paint_source(std::span<const doc::Pattern> patterns,
                                            const doc::FxPaint &paint,
                                            std::pair<double, double> origin);
// A pattern of the document's list, none when missing, empty or too large to upload.
[[nodiscard]] const doc::Pattern *paintable_pattern(std::span<const doc::Pattern> patterns,
                                                    std::string_view id, std::string_view name);

// The effect gradient sampled at kLutWidth points (linear between stops, no midpoints) as four
// rows: red, green, blue, alpha.
[[nodiscard]] LutRows gradient_lut_rows(const doc::Gradient &gradient);

} // namespace gpu::plan
