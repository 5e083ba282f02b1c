#include "compose/fx_maps.hpp"

#include "compose/bevel_maps.hpp"
#include "compose/distance_field.hpp"
#include "compose/shadow_glow_satin.hpp"

#include "base/contract.hpp"
#include "base/parallel.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace compose {

namespace {

template <class... Fs> struct Overload : Fs... { using Fs::operator()...; };

std::int32_t saturate(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The maps of one enabled effect and its placement byte.
struct EffectEntry {
  std::vector<Map> maps;
  std::uint8_t placement = 0;
};

EffectEntry effect_entry(const doc::Effect &effect, const Map &shape, float light_angle,
                         float light_altitude, const FxEnv &env, RenderContext &context) {
  const effects::Corner corner{env.region.x0, env.region.y0};
  return std::visit(
      Overload{
          [&](const doc::DropShadow &e) {
            return EffectEntry{{effects::shadow_map(shape, e.fx, light_angle, false, corner)}};
          },
          [&](const doc::InnerShadow &e) {
            return EffectEntry{{effects::shadow_map(shape, e.fx, light_angle, true, corner)}};
          },
          [&](const doc::OuterGlow &e) {
            return EffectEntry{{effects::glow_map(shape, e.fx, false, corner)}};
          },
          [&](const doc::InnerGlow &e) {
            return EffectEntry{{effects::glow_map(shape, e.fx, true, corner)}};
          },
          [&](const doc::SatinFx &e) { return EffectEntry{{effects::satin_map(shape, e.fx)}}; },
          [&](const doc::BevelEmboss &e) {
            effects::BevelMaps b =
                effects::bevel_maps(shape, e.fx, light_angle, light_altitude, env, context);
            EffectEntry entry;
            entry.maps.push_back(std::move(b.highlight));
            entry.maps.push_back(std::move(b.shadow));
            entry.placement = b.region;
            return entry;
          },
          [](const auto &) { return EffectEntry{}; },
      },
      effect);
}

bool is_shape_layer(const doc::Layer &layer) {
  return std::holds_alternative<doc::ShapeContent>(layer.content);
}

// Distance fields and gradient frames for the enabled strokes.
void add_stroke_geometry(FxMaps &out, const std::vector<const doc::StrokeFx *> &strokes,
                         bool shape_layer) {
  if (strokes.empty())
    return;
  bool near = false, far = false;
  for (const doc::StrokeFx *s : strokes) {
    const float reach = stroke_reach(*s);
    if (reach > 0.0f) {
      near = near || reach < kFarStrokeReach;
      far = far || reach >= kFarStrokeReach;
    }
  }
  // The fields are independent of each other: build them side by side.
  const bool vector = shape_layer && !out.outline;
  std::vector<base::Task> fields{
      [&] { out.inner_distance = inner_distance_field(out.shape, true); }};
  if (near)
    fields.emplace_back([&] { out.outer_distance = outer_distance_field(out.shape, true); });
  if (far)
    fields.emplace_back([&] { out.outer_distance_far = outer_distance_field(out.shape, false); });
  if (vector && (near || far)) {
    fields.emplace_back([&] {
      const Map n = normalize_coverage(out.shape);
      if (near)
        out.outer_distance_vector = outer_distance_field(n, true);
      if (far)
        out.outer_distance_vector_far = outer_distance_field(n, false);
    });
  }
  // No cancel check, so every task runs: the result is always true.
  (void)base::run_together(fields);
  for (const doc::StrokeFx *s : strokes) {
    if (!std::holds_alternative<doc::Gradient>(s->paint))
      continue;
    const float reach = stroke_reach(*s);
    const bool listed =
        std::any_of(out.stroke_frames.begin(), out.stroke_frames.end(), [&](const StrokeFrame &f) {
          return std::bit_cast<std::uint32_t>(f.reach) == std::bit_cast<std::uint32_t>(reach);
        });
    if (!listed)
      out.stroke_frames.push_back({reach, stroke_frame(out.shape, out.region, reach)});
  }
}

} // namespace

geom::IntRect stroke_frame(const Map &shape, const geom::IntRect &region, float reach) {
  std::int64_t x0 = std::numeric_limits<std::int64_t>::max(), y0 = x0;
  std::int64_t x1 = std::numeric_limits<std::int64_t>::min(), y1 = x1;
  for (std::uint64_t y = 0; y < shape.height; ++y)
    for (std::uint64_t x = 0; x < shape.width; ++x)
      if (shape.values[y * shape.width + x] > INSIDE_EPS) {
        x0 = std::min<std::int64_t>(x0, static_cast<std::int64_t>(x));
        y0 = std::min<std::int64_t>(y0, static_cast<std::int64_t>(y));
        x1 = std::max<std::int64_t>(x1, static_cast<std::int64_t>(x) + 1);
        y1 = std::max<std::int64_t>(y1, static_cast<std::int64_t>(y) + 1);
      }
  if (region.empty() || x1 < x0)
    return region;
  const std::int64_t grow =
      std::isfinite(reach)
          ? std::max<std::int64_t>(
                static_cast<std::int64_t>(std::ceil(std::min(reach, 512.0f))) - 1, 0)
          : 0;
  return {saturate(region.x0 + x0 - grow), saturate(region.y0 + y0 - grow),
          saturate(region.x0 + x1 + grow), saturate(region.y0 + y1 + grow)};
}

float stroke_reach(const doc::StrokeFx &stroke) noexcept {
  switch (stroke.position) {
  case doc::StrokePosition::Outside:
    return stroke.size;
  case doc::StrokePosition::Center:
    return stroke.size * 0.5f;
  case doc::StrokePosition::Inside:
    break;
  }
  return 0.0f;
}

std::vector<float> FxMaps::crop(const FxMaps &maps, std::span<const float> map,
                                const geom::IntRect &rect, float outside) {
  if (rect.empty())
    return {};
  const std::int64_t w = rect.width(), h = rect.height();
  std::vector<float> out(static_cast<std::size_t>(w * h), outside);
  const geom::IntRect &g = maps.region;
  const std::int64_t gw = g.width();
  const std::int64_t x0 = std::max<std::int64_t>(rect.x0, g.x0),
                     x1 = std::min<std::int64_t>(rect.x1, g.x1);
  const std::int64_t y0 = std::max<std::int64_t>(rect.y0, g.y0),
                     y1 = std::min<std::int64_t>(rect.y1, g.y1);
  if (g.empty() || x0 >= x1 || y0 >= y1)
    return out;
  for (std::int64_t y = y0; y < y1; ++y) {
    const std::int64_t src = (y - g.y0) * gw + (x0 - g.x0);
    const std::int64_t dst = (y - rect.y0) * w + (x0 - rect.x0);
    const std::int64_t n =
        std::min<std::int64_t>(x1 - x0, static_cast<std::int64_t>(map.size()) - src);
    if (n > 0)
      std::copy_n(map.begin() + src, n, out.begin() + dst);
  }
  return out;
}

bool layer_outline(const doc::Layer &layer) {
  const auto *shape = std::get_if<doc::ShapeContent>(&layer.content);
  if (!shape || !shape->fill)
    return false;
  if (shape->stroke && shape->stroke->width > 0 && shape->stroke->align != doc::StrokeAlign::Inside)
    return false;
  const bool has_knot = std::any_of(shape->path.subpaths.begin(), shape->path.subpaths.end(),
                                    [](const doc::Subpath &s) { return !s.knots.empty(); });
  return has_knot && !shape->path.inverted;
}

namespace effects {

FxMaps build_maps(const doc::Layer &layer, std::vector<float> coverage, const geom::IntRect &region,
                  float light_angle, float light_altitude, const FxEnv &env,
                  RenderContext &context) {
  const auto w = static_cast<std::uint64_t>(region.width());
  const auto h = static_cast<std::uint64_t>(region.height());
  base::expects(coverage.size() == w * h, "effect coverage must cover the effect region");
  FxMaps out;
  out.shape = Map{std::move(coverage), w, h};
  out.region = region;

  FxEnv local = env;
  local.region = region;
  std::vector<const doc::StrokeFx *> strokes;
  for (const doc::Effect &effect : layer.effects.items)
    if (const auto *stroke = std::get_if<doc::Stroke>(&effect);
        stroke && doc::effect_enabled(effect))
      strokes.push_back(&stroke->fx);
  out.outline = layer_outline(layer);

  // The stroke geometry is pure map work and runs beside the effect maps, which stay on the
  // calling thread with its colour state (bevel textures convert pattern colours).
  const auto effect_maps = [&] {
    for (const doc::Effect &effect : layer.effects.items) {
      if (!doc::effect_enabled(effect))
        continue;
      EffectEntry entry =
          effect_entry(effect, out.shape, light_angle, light_altitude, local, context);
      out.maps.push_back(std::move(entry.maps));
      out.placement.push_back(entry.placement);
    }
  };
  // No cancel check, so every task runs: the result is always true.
  (void)base::run_together(
      {effect_maps, [&] { add_stroke_geometry(out, strokes, is_shape_layer(layer)); }});
  return out;
}

FxMaps build_maps_for_preview(const doc::Layer &layer, std::vector<float> coverage,
                              const geom::IntRect &region, GlobalLight light, const FxEnv &env) {
  RenderContext context(env.patterns, kPreviewTileBudget, color::ColorMode::Rgb);
  return build_maps(layer, std::move(coverage), region, light.angle, light.altitude, env, context);
}

} // namespace effects

std::int32_t effects_margin(const doc::Effects &effects) {
  float m = 0.0f;
  const auto consider = [&](float v) {
    if (std::isfinite(v))
      m = std::max(m, v);
  };
  for (const doc::Effect &effect : effects.items) {
    if (!doc::effect_enabled(effect))
      continue;
    std::visit(
        Overload{
            [&](const doc::DropShadow &e) { consider(e.fx.distance + e.fx.size); },
            [&](const doc::InnerShadow &e) { consider(e.fx.distance + e.fx.size); },
            [&](const doc::OuterGlow &e) { consider(e.fx.size); },
            [&](const doc::InnerGlow &e) { consider(e.fx.size); },
            [&](const doc::Stroke &e) { consider(e.fx.size); },
            [&](const doc::SatinFx &e) { consider(std::max(e.fx.distance, 1.0f) + e.fx.size); },
            [&](const doc::BevelEmboss &e) { consider(e.fx.size + e.fx.soften); },
            [&](const auto &) { consider(0.0f); },
        },
        effect);
  }
  return static_cast<std::int32_t>(std::ceil(std::min(std::max(m, 0.0f), 512.0f))) + 2;
}

std::int32_t effects_margin(const doc::Layer &layer) { return effects_margin(layer.effects); }

} // namespace compose
