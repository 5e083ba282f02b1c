#include "compose/bevel_maps.hpp"

#include "compose/bevel_shading.hpp"
#include "compose/contour.hpp"
#include "compose/edge_field.hpp"
#include "compose/map_ops.hpp"
#include "parallel_rows.hpp"

#include <algorithm>
#include <cmath>

namespace compose::effects {

namespace {

constexpr float kDeg = 0.017453292f;

bool is_chisel(doc::BevelTechnique t) { return t != doc::BevelTechnique::Smooth; }

// The working values of one bevel.
struct Working {
  float size = 1;
  std::uint8_t region = 0;
  float effective = 1;
  float depth_scale = 0; // k
  float soft_radius = 0;
};

Working working_values(const doc::Bevel &bevel) {
  Working w;
  w.size = bevel.size >= 1.0f ? bevel.size : 1.0f;
  switch (bevel.style) {
  case doc::BevelStyle::Emboss:
  case doc::BevelStyle::PillowEmboss:
    w.region = 2;
    w.effective = std::ceil(w.size * 0.5f);
    break;
  case doc::BevelStyle::OuterBevel:
    w.region = 1;
    w.effective = w.size;
    break;
  default:
    w.region = 0;
    w.effective = w.size;
  }
  const float scale = is_chisel(bevel.technique) ? w.size * 0.5f : w.effective;
  w.depth_scale = scale * bevel.depth * (bevel.up ? 1.0f : -1.0f);
  w.soft_radius =
      bevel.technique == doc::BevelTechnique::ChiselSoft ? std::max(w.size * 0.25f, 1.0f) : 0.0f;
  return w;
}

Map chisel_height(const Map &shape, const Working &w, bool soft) {
  const BevelDistanceFields fields = bevel_distance_fields(shape, w.size);
  Map h{std::vector<float>(shape.values.size()), shape.width, shape.height};
  const ChiselParams params{w.region, w.size, soft};
  const std::uint64_t width = std::max<std::uint64_t>(shape.width, 1);
  detail::for_chunks(shape.height, h.values.size(), [&](std::size_t begin, std::size_t end) {
    bevel_chisel_h(begin, std::span(h.values).subspan(begin * width, (end - begin) * width), width,
                   fields.inner, fields.outer, params);
  });
  if (soft && w.region == 2)
    blur(h, w.soft_radius);
  return h;
}

void add_texture(Map &h, const doc::Bevel &bevel, const doc::BevelTexture &texture,
                 const Working &w, const FxEnv &env, RenderContext &context) {
  const std::shared_ptr<const Tile> tile = pattern_tile(context, texture.id, texture.name);
  if (!tile)
    return;
  const float base = std::abs(bevel.depth) > 0.000001f
                         ? std::max(std::abs(w.depth_scale / bevel.depth), 0.001f)
                         : std::max(w.effective, 1.0f);
  const float t = texture.depth / base;
  const Placement placement =
      anchored_placement(texture.phase, texture.link, env.origin, texture.scale);
  const std::uint64_t width = std::max<std::uint64_t>(h.width, 1);
  detail::for_chunks(h.height, h.values.size(), [&](std::size_t begin, std::size_t end) {
    add_texture_rows(begin, std::span(h.values).subspan(begin * width, (end - begin) * width),
                     width, placement, env.region.x0, env.region.y0, *tile, t, texture.invert);
  });
}

} // namespace

void bevel_chisel_h(std::size_t first_row, std::span<float> out, std::uint64_t width,
                    std::span<const float> inner, std::span<const float> outer,
                    const ChiselParams &p) {
  const float ramp = p.size + 1.0f;
  const float top = (p.size + 2.0f) / ramp;
  const float half = p.size * 0.5f + 0.5f;
  const std::size_t offset = first_row * width;
  for (std::size_t j = 0; j < out.size(); ++j) {
    const std::size_t i = offset + j;
    const float din = i < inner.size() ? inner[i] : -0.5f;
    const float dout = i < outer.size() ? outer[i] : -0.5f;
    float v = 0.0f;
    if (p.region == 1) {
      if (dout > 0.0f)
        v = p.soft ? 1.0f - std::clamp((dout + 0.5f) / ramp, 0.0f, 1.0f)
                   : std::clamp((p.size + 1.5f - dout) / ramp, 0.0f, top);
      else
        v = top;
    } else if (p.region == 2) {
      v = din > 0.0f ? 0.5f + 0.5f * std::clamp(din / half, 0.0f, 1.0f)
                     : 0.5f - 0.5f * std::clamp(dout / half, 0.0f, 1.0f);
    } else if (din > 0.0f) {
      v = p.soft ? std::min(std::max((din + 1.5f) / ramp, 0.0f), top)
                 : std::min(std::max((din + 0.5f) / ramp, 0.0f), 1.0f);
    }
    out[j] = v;
  }
}

void add_texture_rows(std::size_t first_row, std::span<float> rows, std::uint64_t width,
                      const Placement &placement, std::int32_t corner_x, std::int32_t corner_y,
                      const Tile &tile, float t, bool invert) {
  if (width == 0)
    return;
  for (std::size_t j = 0; j < rows.size(); ++j) {
    const std::uint64_t c = j % width, r = first_row + j / width;
    const auto [u, v] =
        placement.tile_point(static_cast<double>(corner_x) + static_cast<double>(c) + 0.5,
                             static_cast<double>(corner_y) + static_cast<double>(r) + 0.5);
    const auto s = pattern_sample(tile, u, v);
    const float lum = (0.299f * s[0] + 0.587f * s[1] + 0.114f * s[2]) * s[3];
    rows[j] += (invert ? 1.0f - lum : lum) * t;
  }
}

Map bevel_height(const Map &shape, const doc::Bevel &bevel, const FxEnv &env,
                 RenderContext &context) {
  const Working w = working_values(bevel);
  Map h;
  if (is_chisel(bevel.technique)) {
    h = chisel_height(shape, w, bevel.technique == doc::BevelTechnique::ChiselSoft);
  } else {
    h = shape;
    blur(h, w.effective);
  }
  if (bevel.contour) {
    std::optional<Lut> table = contour_table(bevel.contour->contour);
    h = apply_lut(std::move(h), table ? std::move(table) : identity_lut());
  }
  if (bevel.texture)
    add_texture(h, bevel, *bevel.texture, w, env, context);
  if (bevel.soften >= 1.0f)
    blur(h, bevel.soften);
  return h;
}

BevelMaps bevel_maps(const Map &shape, const doc::Bevel &bevel, float light_angle,
                     float light_altitude, const FxEnv &env, RenderContext &context) {
  const Working w = working_values(bevel);
  const Map h = bevel_height(shape, bevel, env, context);
  const float a = (bevel.use_global_light ? light_angle : bevel.angle) * kDeg;
  const float e = (bevel.use_global_light ? light_altitude : bevel.altitude) * kDeg;
  const std::array<float, 3> light = {std::cos(a) * std::cos(e), -std::sin(a) * std::cos(e),
                                      std::sin(e)};
  const bool neighbours = w.region == 2 || (w.region == 1 && is_chisel(bevel.technique));
  const std::optional<Lut> gloss = contour_table(bevel.gloss_contour);
  const auto shade = [&](float depth, bool outer) {
    return shade_into({shape, h, light, std::sin(e), depth, outer, {h, neighbours}}, gloss);
  };
  if (w.region != 2) {
    auto [highlight, shadow] = shade(w.depth_scale, w.region == 1);
    return {std::move(highlight), std::move(shadow), w.region};
  }
  auto [inner_hi, inner_lo] = shade(w.depth_scale, false);
  const float outer_depth =
      bevel.style == doc::BevelStyle::PillowEmboss ? -w.depth_scale : w.depth_scale;
  auto [outer_hi, outer_lo] = shade(outer_depth, true);
  return {join_inner_outer(shape, std::move(inner_hi), std::move(outer_hi)),
          join_inner_outer(shape, std::move(inner_lo), std::move(outer_lo)), 2};
}

} // namespace compose::effects
