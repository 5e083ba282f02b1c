/*
 * Turns a paint source into the constants, lookup rows and input slots of one planned pass.
 * fill_paint_source picks the source from an effect's paint, paint_pass writes its values into the
 * pass, and paint adds coverage and the p4.w value before emitting it. Sources hold plain pointers
 * into the caller's document data; a gradient is sampled into rows at once, but a pattern's
 * pointer goes on into the pass, so the pattern has to outlive the plan.
 */
#include "paint_pass.hpp"

#include "compose/effects_cache.hpp"
#include "compose/gradient_geometry.hpp"
#include "doc/pattern.hpp"

namespace gpu::plan {
namespace {

// Equals 8192 x 8192 pixels, which take 1 GiB as four 32-bit floats each.
constexpr std::uint64_t kMaxPaintPatternPixels = 67'108'864;

template <class... F> struct Overload : F... { using F::operator()...; };

// Column i is sampled at i / (kLutWidth - 1), so the first and last columns fall exactly on 0 and
// 1. With `from_end` the columns run backwards and column 0 holds the gradient's end.
LutRows sampled_rows(const doc::Gradient &gradient, bool from_end) {
  const compose::effects::DisplayStops stops = compose::effects::display_stops(gradient);
  LutRows rows(4, std::vector<float>(kLutWidth));
  for (std::size_t i = 0; i < kLutWidth; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(kLutWidth - 1);
    const auto c = compose::effects::sample_stops(stops, from_end ? 1.0f - t : t);
    for (std::size_t n = 0; n < 4; ++n)
      rows[n][i] = c[n];
  }
  return rows;
}

void paint_gradient(PlannedPass &pass, const doc::Gradient &g, const geom::IntRect &frame) {
  const compose::GradientPlacement placed = compose::gradient_endpoints(
      g.style, {g.angle, g.scale, g.offset.first, g.offset.second}, frame);
  pass.gradient = true;
  pass.p[0] = {placed.angle, placed.scale, g.reverse ? 1.0f : 0.0f, static_cast<float>(g.style)};
  pass.p[1] = {static_cast<float>(frame.x0), static_cast<float>(frame.y0),
               static_cast<float>(frame.width()), static_cast<float>(frame.height())};
  // Assigning the whole of p[2] also zeroes its w, so `paint` has to write the map's outside
  // coverage there after this has run.
  pass.p[2] = {placed.offset_x, placed.offset_y, 1.0f, 0.0f};
  pass.lut = gradient_lut_rows(g);
}

void paint_pattern(PlannedPass &pass, const PatternPaint &paint) {
  const compose::Placement &placed = paint.placed;
  pass.pattern = paint.pattern;
  pass.p[2][2] = 2.0f;
  pass.p[3] = {static_cast<float>(placed.origin_x), static_cast<float>(placed.origin_y),
               static_cast<float>(placed.cos), static_cast<float>(placed.sin)};
  // The same holds for p4.w, which `paint` sets last.
  pass.p4 = {static_cast<float>(placed.inverse_scale), static_cast<float>(paint.pattern->width),
             static_cast<float>(paint.pattern->height), 0.0f};
}

} // namespace

PlannedPass paint_pass(PassPlan &plan, PassKind kind, Slot a, Slot b, const PaintSource &source,
                       const PaintSettings &settings) {
  PlannedPass pass;
  pass.kind = kind;
  // emit releases each input once, so the pass needs a reference of its own on A and B; with A
  // equal to B the slot is taken twice and released twice.
  take(plan, a);
  take(plan, b);
  pass.inputs = {a, b, std::nullopt, std::nullopt};
  pass.mode = static_cast<std::uint8_t>(settings.mode);
  pass.opacity = settings.opacity;
  pass.flags = settings.flags;
  pass.rect = settings.rect;
  std::visit(
      Overload{[](std::monostate) {},
               [&](const SolidPaint &s) {
                 pass.color = {s.rgb[0], s.rgb[1], s.rgb[2], 1};
               },
               [&](const GradientPaint &g) { paint_gradient(pass, *g.gradient, settings.frame); },
               [&](const GlowGradientPaint &g) {
                 pass.p[0][0] = g.gain;
                 pass.p[2][2] = 4.0f;
                 // A glow reads its gradient at 1 - strength: rows from the end show the
                 // gradient's end at full strength, as on the CPU.
                 pass.lut = sampled_rows(*g.gradient, true);
               },
               [&](const PatternPaint &p) { paint_pattern(pass, p); }},
      source);
  return pass;
}

// The caller ends up holding one reference on the returned slot, whether that is A itself or a new
// target.
Slot paint(PassPlan &plan, Slot a, Slot b, const std::optional<MapCoverage> &map,
           const PaintSource &source, const PaintSettings &settings, float value) {
  if (std::holds_alternative<std::monostate>(source))
    return a;
  PlannedPass pass = paint_pass(plan, PassKind::FxPaint, a, b, source, settings);
  // Drops the caller's reference while the pass still holds its own: a count of 1 on A goes to 2,
  // back to 1 here and to 0 in emit. A is thus not free yet when emit picks the target.
  release(plan, a);
  if (map) {
    pass.map = map->map;
    pass.op_kind = 0;
    pass.p[2][3] = map->outside;
  } else {
    pass.op_kind = 1;
  }
  pass.p4[3] = value;
  return emit(plan, std::move(pass));
}

const doc::Pattern *paintable_pattern(std::span<const doc::Pattern> patterns, std::string_view id,
                                      std::string_view name) {
  const doc::Pattern *pattern = doc::find_pattern(patterns, id, name);
  // The product is taken in 64 bits because 65536 x 65536 would wrap to 0 in 32 bits and slip
  // under the limit.
  if (!pattern || pattern->width == 0 || pattern->height == 0 ||
      std::uint64_t{pattern->width} * pattern->height > kMaxPaintPatternPixels)
    return nullptr;
  return pattern;
}

PaintSource fill_paint_source(std::span<const doc::Pattern> patterns, const doc::FxPaint &paint,
                              std::pair<double, double> origin) {
  // Each lambda names PaintSource as its return type because std::visit needs one common type. The
  // gradient case keeps the address of the gradient inside `paint`, which must therefore outlive
  // the result.
  return std::visit(
      Overload{
          [](const color::Color &c) -> PaintSource { return SolidPaint{color::to_display_rgb(c)}; },
          [](const doc::Gradient &g) -> PaintSource { return GradientPaint{&g}; },
          [&](const doc::FxPatternPaint &p) -> PaintSource {
            const doc::Pattern *pattern = paintable_pattern(patterns, p.id, p.name);
            if (!pattern)
              return std::monostate{};
            return PatternPaint{compose::anchored_placement({0.0f, 0.0f}, true, origin, p.scale),
                                pattern};
          }},
      paint);
}

LutRows gradient_lut_rows(const doc::Gradient &gradient) { return sampled_rows(gradient, false); }

} // namespace gpu::plan
