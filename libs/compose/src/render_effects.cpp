/*
 * Composites one layer and its effects onto a backdrop, using coverage and distance maps computed
 * beforehand. render_effects works in two buffers over the layer rectangle: ext starts as a copy
 * of the backdrop and takes what lies beneath or around the layer, and lay holds the layer's
 * pixels and takes what is painted inside it. The steps change both in place, so their order sets
 * the stacking. At the end lay is merged onto ext, and apply_opacity fades the result into the
 * backdrop.
 */
#include "compose/render_effects.hpp"

#include "compose/effect_paint.hpp"
#include "compose/text_gamma.hpp"
#include "parallel_rows.hpp"
#include "pixel_bands.hpp"
#include "work_buffer.hpp"

#include "base/contract.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace compose {

namespace {

using color::BlendMode;

// Stands for a distance beyond a stroke's reach, so the band formula in outer_strokes gives 0
// there.
constexpr float kOuterFieldOutside = 1e9f;

using Floats = detail::Buffer<float>;
using Pixels = detail::Buffer<Pixel>;

// Steers two choices: how strongly a drop shadow is knocked out under the layer, and whether the
// blend mode may be applied before the overlays.
bool normal_group(BlendMode mode) {
  return mode == BlendMode::PassThrough || mode == BlendMode::Normal || mode == BlendMode::Dissolve;
}

// An enabled effect with its entry of the maps.
struct Enabled {
  const doc::Effect *effect;
  // Null when the maps have no entry for the effect; crop_main then yields zeros.
  const std::vector<Map> *maps;
  // For bevels: 0 paints onto lay, 1 onto ext before the merge, 2 onto ext after it.
  std::uint8_t placement;
};

// Everything the steps share, over the layer rectangle R.
struct Work {
  // The references borrow from the arguments of render_effects, so a Work must not outlive that
  // call.
  const doc::Layer &layer;
  const FxMaps &maps;
  const geom::IntRect &frame;
  RenderContext &context;
  geom::IntRect rect;
  std::size_t count;
  std::vector<Enabled> enabled;
  // cov is the coverage that effects are measured against; inside is the same made binary, 1 where
  // cov exceeds INSIDE_EPS.
  Floats cov, inside;
  // Until render_effects multiplies it by cov, the alpha in lay is relative to the coverage, not
  // final.
  Pixels ext, lay;
  // fill is clamped to 0..1, while fill_raw keeps the stored value.
  float fill, fill_raw, gamma;
  effects::Origin origin;
};

// The effects of one kind, last listed first, so that the first listed ends on top.
template <class Kind, class Fn> void each_reversed(const Work &w, Fn &&fn) {
  for (auto it = w.enabled.rbegin(); it != w.enabled.rend(); ++it)
    if (const auto *kind = std::get_if<Kind>(it->effect))
      fn(*kind, *it);
}

// A region map cut to R, rows filled on the pool; `outside` where R leaves the region.
Floats crop(const Work &w, std::span<const float> map, float outside) {
  Floats out(w.count);
  const geom::IntRect &g = w.maps.region;
  const std::int64_t rw = w.rect.width(), gw = g.width();
  // Clamping both ends leaves x0 equal to x1 when the two do not overlap. With R at 10..20 and the
  // region at 15..30, columns 15..20 are copied to offset 5 of the row.
  const std::int64_t x0 = std::clamp<std::int64_t>(g.x0, w.rect.x0, w.rect.x1);
  const std::int64_t x1 = std::clamp<std::int64_t>(g.x1, x0, w.rect.x1);
  detail::for_chunks(
      static_cast<std::size_t>(w.rect.height()), w.count, [&](std::size_t begin, std::size_t end) {
        for (std::size_t r = begin; r < end; ++r) {
          const std::int64_t y = w.rect.y0 + static_cast<std::int64_t>(r);
          const auto row = out.begin() + static_cast<std::ptrdiff_t>(r) * rw;
          std::fill(row, row + rw, outside);
          if (g.empty() || y < g.y0 || y >= g.y1 || x0 >= x1)
            continue;
          const std::int64_t src = (y - g.y0) * gw + (x0 - g.x0);
          // A map shorter than its region leaves the rest of the row at the outside value instead
          // of being read past its end.
          const std::int64_t n =
              std::min<std::int64_t>(x1 - x0, static_cast<std::int64_t>(map.size()) - src);
          if (n > 0)
            std::copy_n(map.begin() + src, n, row + (x0 - w.rect.x0));
        }
      });
  return out;
}

// The index picks one of several maps of an effect, as with the highlight and shadow of a bevel. A
// missing map gives zeros, so the effect has no coverage.
Floats crop_main(const Work &w, const Enabled &e, std::size_t index = 0) {
  if (!e.maps || e.maps->size() <= index)
    return detail::filled(w.count, 0.0f);
  return crop(w, (*e.maps)[index].values, 0.0f);
}

// min(m / cov, 1) inside the coverage, else 0.
Floats relative(const Work &w, Floats m) {
  // lay is later multiplied by the coverage, so maps painted into it are divided by it first. A
  // map value of 0.3 under coverage 0.5 is painted at 0.6 and ends as 0.3 again. The threshold
  // also keeps the division away from zero.
  detail::for_pixel_bands(w.count, [&](std::size_t i) {
    m[i] = w.cov[i] > INSIDE_EPS ? std::min(m[i] / w.cov[i], 1.0f) : 0.0f;
  });
  return m;
}

void paint_colour(std::span<Pixel> into, std::span<const float> m, const color::Color &c,
                  const doc::FxCommon &common) {
  effects::paint_color(into, m, c, common.blend, common.opacity);
}

// Without transparencyShapes the coverage is the shape map alone. Otherwise it is the layer's
// alpha, joined with the vector stroke and the outline's shape where they exist. exact reports
// that the coverage is the plain layer alpha, which lets layer_buffer skip a division.
void effect_coverage(Work &w, PixelRect<const Pixel> pixels,
                     const std::optional<VectorStroke> &stroke, bool &exact) {
  const bool shapes = w.layer.advanced.transparencyShapes;
  exact = shapes && !w.maps.outline && !stroke;
  if (!shapes) {
    w.cov = crop(w, w.maps.shape.values, 0.0f);
    return;
  }
  w.cov.resize(w.count);
  detail::for_pixel_bands(w.count, [&](std::size_t i) { w.cov[i] = pixels.pixels[i][3]; });
  if (stroke) {
    const std::size_t n = std::min(w.count, stroke->pixels.size());
    detail::for_pixel_bands(n, [&](std::size_t i) {
      const float a = w.cov[i], s = stroke->pixels[i][3];
      const float weight =
          stroke->weights && i < stroke->weights->size() ? (*stroke->weights)[i] : 1.0f;
      // The union of two partial coverages: 0.5 and 0.5 give 0.75, then scaled by the weight. A
      // pixel without a weight counts as 1.
      w.cov[i] = ((1 - a) * s + a) * weight;
    });
  }
  if (w.maps.outline) {
    const Floats shape = crop(w, w.maps.shape.values, 0.0f);
    detail::for_pixel_bands(w.count, [&](std::size_t i) {
      // std::max would return a NaN held in its first argument, so the shape value is taken
      // explicitly.
      w.cov[i] = std::isnan(w.cov[i]) ? shape[i] : std::max(w.cov[i], shape[i]);
    });
  }
}

// Parts of the layer rectangle outside the backdrop stay transparent black.
Pixels exterior(const Work &w, PixelRect<Pixel> backdrop) {
  Pixels ext = detail::filled(w.count, Pixel{0, 0, 0, 0});
  const geom::IntRect &b = backdrop.rect;
  const std::int64_t rw = w.rect.width(), bw = b.width();
  const std::int64_t y0 = std::max(w.rect.y0, b.y0), y1 = std::min(w.rect.y1, b.y1);
  const std::int64_t x0 = std::max(w.rect.x0, b.x0), x1 = std::min(w.rect.x1, b.x1);
  if (y0 >= y1 || x0 >= x1)
    return ext;
  detail::for_chunks(
      static_cast<std::size_t>(y1 - y0), w.count, [&](std::size_t begin, std::size_t end) {
        for (std::int64_t y = y0 + static_cast<std::int64_t>(begin);
             y < y0 + static_cast<std::int64_t>(end); ++y)
          std::copy_n(backdrop.pixels.begin() + (y - b.y0) * bw + (x0 - b.x0), x1 - x0,
                      ext.begin() + (y - w.rect.y0) * rw + (x0 - w.rect.x0));
      });
  return ext;
}

void shadows_and_glows_beneath(Work &w) {
  const float v = normal_group(w.layer.blend) ? 1 + (w.fill - 1) : 0.0f;
  // In a normal mode k is 1 - fill, in other modes 1. At fill 1 a normal layer leaves its shadow
  // whole; at fill 0.25 and full coverage the shadow keeps a quarter.
  const float k = 1 - std::clamp(v, 0.0f, 1.0f);
  each_reversed<doc::DropShadow>(w, [&](const doc::DropShadow &s, const Enabled &e) {
    Floats m = crop_main(w, e);
    if (s.fx.knocks_out)
      detail::for_pixel_bands(w.count, [&](std::size_t i) { m[i] *= 1 - w.cov[i] * k; });
    paint_colour(w.ext, m, s.fx.color, s.fx.common);
  });
  each_reversed<doc::OuterGlow>(w, [&](const doc::OuterGlow &g, const Enabled &e) {
    Floats m = crop_main(w, e);
    // Glows are cut by the missing fill in every blend mode, with no knock-out switch. They are
    // painted after the shadows and so lie above them.
    detail::for_pixel_bands(w.count, [&](std::size_t i) { m[i] *= 1 - w.cov[i] * (1 - w.fill); });
    effects::paint_glow(w.ext, m, g.fx, w.frame, w.origin, w.rect, w.context);
  });
}

void layer_buffer(Work &w, PixelRect<const Pixel> pixels, const std::optional<VectorStroke> &stroke,
                  bool exact, float fi) {
  w.lay.resize(w.count);
  const bool weighted = stroke && stroke->weights;
  detail::for_pixel_bands(w.count, [&](std::size_t i) {
    const Pixel &p = pixels.pixels[i];
    float a = 0.0f;
    if (w.cov[i] > INSIDE_EPS) {
      float own = p[3];
      if (weighted)
        own *= i < stroke->weights->size() ? (*stroke->weights)[i] : 1.0f;
      // Own alpha 0.4 under coverage 0.8 is stored as 0.5 times fi, and the later multiplication
      // by coverage brings back 0.4. In the exact case the ratio is 1, so fi is used directly.
      a = exact ? fi : std::min(own / w.cov[i], 1.0f) * fi;
    }
    w.lay[i] = {p[0], p[1], p[2], a};
  });
}

void overlays(Work &w) {
  // Overlays go from bottom to top: pattern, gradient, colour, satin, inner glow. The first three
  // use the binary mask, because partial coverage is multiplied in afterwards and would otherwise
  // count twice at the edges.
  each_reversed<doc::PatternOverlay>(w, [&](const doc::PatternOverlay &o, const Enabled &) {
    Placement placement = anchored_placement(o.phase, o.link, w.origin, o.scale);
    const double a = static_cast<double>(o.angle) * 0.017453292519943295;
    // The angle is stored in degrees; the cosine and sine are worked out once for the whole fill.
    placement.cos = std::cos(a);
    placement.sin = std::sin(a);
    effects::paint_pattern(w.lay, w.inside, w.context, o.name, o.id, placement, w.rect,
                           o.common.blend, o.common.opacity);
  });
  each_reversed<doc::GradientOverlay>(w, [&](const doc::GradientOverlay &o, const Enabled &) {
    effects::paint_gradient(w.lay, w.inside, o.gradient, w.frame, w.rect, o.common.blend,
                            o.common.opacity);
  });
  each_reversed<doc::ColorOverlay>(w, [&](const doc::ColorOverlay &o, const Enabled &) {
    paint_colour(w.lay, w.inside, o.color, o.common);
  });
  each_reversed<doc::SatinFx>(w, [&](const doc::SatinFx &s, const Enabled &e) {
    paint_colour(w.lay, relative(w, crop_main(w, e)), s.fx.color, s.fx.common);
  });
  each_reversed<doc::InnerGlow>(w, [&](const doc::InnerGlow &g, const Enabled &e) {
    effects::paint_glow(w.lay, relative(w, crop_main(w, e)), g.fx, w.frame, w.origin, w.rect,
                        w.context);
  });
}

void vector_stroke(Work &w, const VectorStroke &stroke) {
  const std::size_t n = std::min(w.count, stroke.pixels.size());
  detail::for_pixel_bands(n, [&](std::size_t i) {
    const Pixel &s = stroke.pixels[i];
    // The negated comparisons skip NaN values as well as zeros, and the second keeps the division
    // below away from zero.
    if (!(s[3] > 0.0f) || !(w.cov[i] > INSIDE_EPS))
      return;
    const float weight = stroke.weights && i < stroke.weights->size() ? (*stroke.weights)[i] : 1.0f;
    // Fill is applied here because the stroke is painted after the fill has already gone into lay.
    const float alpha = std::min(s[3] * weight / w.cov[i], 1.0f) * w.fill_raw;
    w.lay[i] = psblend::composite(BlendMode::Normal, w.lay[i], {s[0], s[1], s[2], alpha}, 1.0f);
  });
}

geom::IntRect frame_for(const Work &w, float reach) {
  // Compares bit patterns, so only a reach computed to the identical value finds its own frame.
  // Anything else falls back to the layer's frame.
  for (const StrokeFrame &f : w.maps.stroke_frames)
    if (std::bit_cast<std::uint32_t>(f.reach) == std::bit_cast<std::uint32_t>(reach))
      return f.frame;
  return w.frame;
}

void inner_strokes(Work &w) {
  each_reversed<doc::Stroke>(w, [&](const doc::Stroke &s, const Enabled &) {
    // Stays 0 for a position other than inside or centre, and such strokes are skipped here. A
    // centred stroke puts half its size inside.
    float width = 0.0f;
    if (s.fx.position == doc::StrokePosition::Inside)
      width = s.fx.size;
    else if (s.fx.position == doc::StrokePosition::Center)
      width = s.fx.size / 2;
    if (!(width > 0.0f))
      return;
    Floats band = detail::filled(w.count, 0.0f);
    if (w.maps.inner_distance) {
      const Floats d = crop(w, *w.maps.inner_distance, 0.0f);
      detail::for_pixel_bands(w.count, [&](std::size_t i) {
        // Gives a soft edge one pixel wide around the stroke width: for width 3, a distance of 2.5
        // yields 1, 3.0 yields 0.5 and 3.5 yields 0.
        band[i] = w.cov[i] > INSIDE_EPS ? std::clamp(width + 0.5f - d[i], 0.0f, 1.0f) : 0.0f;
      });
    }
    effects::paint(w.lay, band, s.fx.paint, frame_for(w, stroke_reach(s.fx)), w.origin, w.rect,
                   s.fx.common.blend, s.fx.common.opacity, w.context);
  });
}

void bevels(Work &w, Pixels &into, std::uint8_t placement, bool relative_maps) {
  each_reversed<doc::BevelEmboss>(w, [&](const doc::BevelEmboss &b, const Enabled &e) {
    // render_effects calls this once per placement, and each call paints only the bevels that
    // belong there.
    if (e.placement != placement)
      return;
    Floats hi = crop_main(w, e, 0), lo = crop_main(w, e, 1);
    // Needed when painting into lay, whose alpha is still relative to the coverage; ext takes the
    // maps as they are.
    if (relative_maps) {
      hi = relative(w, std::move(hi));
      lo = relative(w, std::move(lo));
    }
    paint_colour(into, hi, b.fx.highlight_color, b.fx.highlight);
    paint_colour(into, lo, b.fx.shadow_color, b.fx.shadow);
  });
}

// Picks among four distance fields by reach and by whether the layer is a shape without an outline
// map. The result refers into the maps and may be empty, in which case the caller uses the outside
// distance.
const std::optional<std::vector<float>> &outer_field(const Work &w, float reach) {
  const bool far = reach >= kFarStrokeReach;
  const bool vector = std::holds_alternative<doc::ShapeContent>(w.layer.content) && !w.maps.outline;
  if (vector)
    return far ? w.maps.outer_distance_vector_far : w.maps.outer_distance_vector;
  return far ? w.maps.outer_distance_far : w.maps.outer_distance;
}

void outer_strokes(Work &w) {
  // Leaves before any buffer is allocated when no stroke reaches outside.
  bool any = false;
  for (const Enabled &e : w.enabled)
    if (const auto *s = std::get_if<doc::Stroke>(e.effect))
      any = any || stroke_reach(s->fx) > 0.0f;
  if (!any)
    return;
  // Each stroke is painted over this untouched copy, so one stroke never blends with another
  // stroke's paint.
  const Pixels ext0 = detail::copied(std::span<const Pixel>(w.ext));
  const bool shape_layer = std::holds_alternative<doc::ShapeContent>(w.layer.content);
  Floats covered = detail::filled(w.count, 0.0f), share(w.count), mask(w.count);
  Pixels acc = detail::filled(w.count, Pixel{0, 0, 0, 0});
  // Runs in list order, unlike each_reversed: the first listed stroke takes its share first and
  // later ones get what remains.
  for (const Enabled &e : w.enabled) {
    const auto *s = std::get_if<doc::Stroke>(e.effect);
    if (!s)
      continue;
    const float reach = stroke_reach(s->fx);
    if (!(reach > 0.0f))
      continue;
    const auto &field = outer_field(w, reach);
    const Floats d =
        field ? crop(w, *field, kOuterFieldOutside) : detail::filled(w.count, kOuterFieldOutside);
    detail::for_pixel_bands(w.count, [&](std::size_t i) {
      float band = std::clamp(reach + 0.5f - d[i], 0.0f, 1.0f);
      const float l = std::clamp(w.lay[i][3], 0.0f, 1.0f);
      if (w.maps.outline) {
        // The merge puts lay over ext and hides part of the stroke, so the band is raised to make
        // up for it. With coverage 0.5 and layer alpha 0.25 the factor is 0.5 / 0.75, about 0.67.
        // Close to full alpha the division is skipped.
        if (1 - l > 1e-6f)
          band *= std::min(std::max(1 - std::clamp(w.cov[i], 0.0f, 1.0f), 0.0f) / (1 - l), 1.0f);
      } else if (w.cov[i] > INSIDE_EPS) {
        // Inside the coverage the distance band is replaced. Shape layers get no outer stroke
        // there; others get the uncovered part, adjusted for the merge as above, with full alpha
        // handled apart to avoid dividing by zero.
        band = shape_layer ? 0.0f
               : l >= 1    ? 1.0f
                           : std::clamp((1 - std::min(w.cov[i], 1.0f)) / (1 - l), 0.0f, 1.0f);
      }
      // With full bands, a first stroke at opacity 0.6 takes 0.6, and a second at opacity 1 takes
      // the remaining 0.4.
      share[i] = (1 - covered[i]) * band * s->fx.common.opacity;
      covered[i] += share[i];
      // Binary, and painted at opacity 1, because the share already carries band and opacity and
      // is weighted in below.
      mask[i] = share[i] > 0.0f ? 1.0f : 0.0f;
    });
    Pixels painted = detail::copied(std::span<const Pixel>(ext0));
    effects::paint(painted, mask, s->fx.paint, frame_for(w, reach), w.origin, w.rect,
                   s->fx.common.blend, 1.0f, w.context);
    detail::for_pixel_bands(w.count, [&](std::size_t i) {
      if (!(share[i] > 0.0f))
        return;
      const Pixel &p = painted[i];
      // Sums premultiplied colour, so strokes of different alpha add up correctly.
      acc[i] = {acc[i][0] + share[i] * p[0] * p[3], acc[i][1] + share[i] * p[1] * p[3],
                acc[i][2] + share[i] * p[2] * p[3], acc[i][3] + share[i] * p[3]};
    });
  }
  detail::for_pixel_bands(w.count, [&](std::size_t i) {
    if (!(covered[i] > 0.0f))
      return;
    // The part of the old ext that the strokes leave visible. The colours are then mixed
    // premultiplied and divided by the new alpha, which has to be above zero.
    const float c = 1 - std::min(covered[i], 1.0f);
    Pixel &x = w.ext[i];
    const float alpha = x[3] * c + acc[i][3];
    if (!(alpha > 0.0f))
      return;
    for (std::size_t ch = 0; ch < 3; ++ch)
      x[ch] = (x[ch] * x[3] * c + acc[i][ch]) / alpha;
    x[3] = std::min(alpha, 1.0f);
  });
}

void apply_opacity(const Work &w, PixelRect<Pixel> backdrop) {
  const float o = w.layer.opacity;
  const geom::IntRect &b = backdrop.rect;
  const std::int64_t bw = b.width(), rw = w.rect.width();
  detail::for_pixel_bands(backdrop.pixels.size(), [&](std::size_t i) {
    Pixel &c = backdrop.pixels[i];
    const std::int64_t x = b.x0 + static_cast<std::int64_t>(i) % bw;
    const std::int64_t y = b.y0 + static_cast<std::int64_t>(i) / bw;
    const bool in_r = x >= w.rect.x0 && x < w.rect.x1 && y >= w.rect.y0 && y < w.rect.y1;
    // Outside the layer rectangle the pixel is blended with itself, so opacity changes nothing
    // visible there.
    const Pixel x_px =
        in_r ? w.ext[static_cast<std::size_t>((y - w.rect.y0) * rw + (x - w.rect.x0))] : c;
    const float alpha = c[3] + (x_px[3] - c[3]) * o;
    if (!(alpha > 0.0f)) {
      c = {0, 0, 0, 0};
      return;
    }
    Pixel out;
    // Interpolates premultiplied colour, so a transparent side adds no tint. Going from alpha 1 to
    // alpha 0 at opacity 0.25 leaves alpha 0.75.
    for (std::size_t ch = 0; ch < 3; ++ch)
      out[ch] = (c[ch] * c[3] + (x_px[ch] * x_px[3] - c[ch] * c[3]) * o) / alpha;
    out[3] = alpha;
    c = out;
  });
}

std::vector<Enabled> enabled_items(const doc::Layer &layer, const FxMaps &maps) {
  std::vector<Enabled> out;
  for (const doc::Effect &effect : layer.effects.items) {
    if (!doc::effect_enabled(effect))
      continue;
    // The index counts enabled effects only, so the maps must be listed in that same order with
    // disabled effects left out.
    const std::size_t i = out.size();
    out.push_back({&effect, i < maps.maps.size() ? &maps.maps[i] : nullptr,
                   i < maps.placement.size() ? maps.placement[i] : std::uint8_t{0}});
  }
  return out;
}

} // namespace

void render_effects(const doc::Layer &layer, PixelRect<const Pixel> pixels,
                    PixelRect<Pixel> backdrop, const FxMaps &maps, const geom::IntRect &frame,
                    RenderContext &context, const std::optional<VectorStroke> &stroke) {
  const auto count = static_cast<std::size_t>(pixels.rect.width() * pixels.rect.height());
  base::expects(pixels.pixels.size() == count, "layer pixels must cover the layer rectangle");
  base::expects(backdrop.pixels.size() ==
                    static_cast<std::size_t>(backdrop.rect.width() * backdrop.rect.height()),
                "backdrop pixels must cover the backdrop rectangle");
  // Values follow the field order of Work, so a new field needs its value at the matching place.
  // The origin is the stored reference if there is one, else the top left corner of the frame.
  Work w{layer,
         maps,
         frame,
         context,
         pixels.rect,
         count,
         enabled_items(layer, maps),
         {},
         {},
         {},
         {},
         std::clamp(layer.fill_opacity, 0.0f, 1.0f),
         layer.fill_opacity,
         std::holds_alternative<doc::TextContent>(layer.content) ? text_blending_gamma() : 1.0f,
         layer.effects.reference ? *layer.effects.reference : effects::Origin{frame.x0, frame.y0}};

  bool exact = false;
  effect_coverage(w, pixels, stroke, exact);
  w.ext = exterior(w, backdrop);
  shadows_and_glows_beneath(w);
  const bool interior = layer.advanced.blendInterior;
  // With blendInterior and a fill below 1, the overlays are painted on the layer at full strength
  // and fill is applied afterwards, dimming them too. Otherwise fill goes in first and the
  // overlays keep their own strength.
  const float fi = interior && w.fill_raw < 1 ? 1.0f : w.fill_raw;
  layer_buffer(w, pixels, stroke, exact, fi);
  // Applies the layer's blend mode to its own pixels before the overlays cover them. The final
  // merge is then Normal, so the mode does not act twice.
  const bool early = !interior && !normal_group(layer.blend);
  if (early)
    detail::for_pixel_bands(count, [&](std::size_t i) {
      w.lay[i] = psblend::composite_gamma(layer.blend, w.ext[i], w.lay[i], 1.0f, w.gamma);
    });
  w.inside.resize(count);
  detail::for_pixel_bands(
      count, [&](std::size_t i) { w.inside[i] = w.cov[i] > INSIDE_EPS ? 1.0f : 0.0f; });
  overlays(w);
  if (interior && w.fill_raw < 1)
    for (Pixel &p : w.lay)
      p[3] *= std::max(w.fill_raw, 0.0f);
  // Comes after the fill step, so a low fill does not weaken the inner shadow.
  each_reversed<doc::InnerShadow>(w, [&](const doc::InnerShadow &s, const Enabled &e) {
    paint_colour(w.lay, relative(w, crop_main(w, e)), s.fx.color, s.fx.common);
  });
  if (stroke)
    vector_stroke(w, *stroke);
  inner_strokes(w);
  bevels(w, w.lay, 0, true);
  // Turns the relative alpha into the final one. Whatever is painted with relative maps or the
  // binary mask has to come before this, and outer_strokes after it, since that reads the final
  // alpha.
  detail::for_pixel_bands(count, [&](std::size_t i) { w.lay[i][3] *= std::min(w.cov[i], 1.0f); });
  outer_strokes(w);
  bevels(w, w.ext, 1, false);
  const BlendMode merge =
      layer.blend == BlendMode::PassThrough || early ? BlendMode::Normal : layer.blend;
  detail::for_pixel_bands(count, [&](std::size_t i) {
    if (w.lay[i][3] > 0.0f)
      w.ext[i] = psblend::composite_gamma(merge, w.ext[i], w.lay[i], 1.0f, w.gamma);
  });
  // Painted after the merge, so these bevels lie over the layer as well as its surroundings.
  bevels(w, w.ext, 2, false);
  // Runs last, so opacity fades the layer and its effects as one.
  apply_opacity(w, backdrop);
}

bool has_enabled_effect(const doc::Layer &layer) {
  return layer.effects.enabled &&
         std::any_of(layer.effects.items.begin(), layer.effects.items.end(),
                     [](const doc::Effect &e) { return doc::effect_enabled(e); });
}

// Tells whether the paint is positioned by the layer's frame, so that a change of bounds alters
// the result. Only enabled effects count.
bool effects_depend_on_bounds(const doc::Layer &layer) {
  if (!layer.effects.enabled)
    return false;
  // A stored reference replaces the frame corner as the origin, so patterns and textures no longer
  // follow the bounds. Gradient overlays and gradient strokes are fitted to the frame and are
  // tested before this shortcut.
  const bool anchored = layer.effects.reference.has_value();
  const auto pattern_paint = [](const doc::FxPaint &p) {
    return std::holds_alternative<doc::FxPatternPaint>(p);
  };
  for (const doc::Effect &e : layer.effects.items) {
    if (!doc::effect_enabled(e))
      continue;
    if (std::holds_alternative<doc::GradientOverlay>(e))
      return true;
    if (const auto *s = std::get_if<doc::Stroke>(&e)) {
      if (std::holds_alternative<doc::Gradient>(s->fx.paint) ||
          (!anchored && pattern_paint(s->fx.paint)))
        return true;
    }
    if (anchored)
      continue;
    if (const auto *g = std::get_if<doc::OuterGlow>(&e); g && pattern_paint(g->fx.paint))
      return true;
    if (const auto *g = std::get_if<doc::InnerGlow>(&e); g && pattern_paint(g->fx.paint))
      return true;
    // An unlinked pattern overlay does not count as tied to the bounds, and neither does an
    // unlinked bevel texture.
    if (const auto *p = std::get_if<doc::PatternOverlay>(&e); p && p->link)
      return true;
    if (const auto *b = std::get_if<doc::BevelEmboss>(&e);
        b && b->fx.texture && b->fx.texture->link)
      return true;
  }
  return false;
}

} // namespace compose
