/*
 * Translates one layer effect into a list of map steps, together with the distance fields they
 * read and the number of maps they fill. prepare_effect picks a recipe by the effect's type, and
 * the recipe chains steps through MapSource handles, each naming a step already in the list, so
 * list order is also a valid run order. Results leave through steps that carry a slot; the others
 * only feed later steps. The key is computed last because it covers the finished program.
 */
#include "gpu/effect_program.hpp"

#include "compose/contour.hpp"
#include "compose/pattern_sample.hpp"
#include "compose/shadow_glow_satin.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

namespace gpu::fx {
namespace {

constexpr float kDeg = 0.017453292f;
// Equal to 8192 x 8192; a bevel texture whose pattern has more pixels than this is left out.
constexpr std::uint64_t kMaxTexturePixels = 67'108'864;

// Casting a float outside the integer's range is undefined, so such values are clamped and NaN
// becomes 0. The literal 2147483647.0f rounds to 2147483648, so the test catches the first float
// that no longer fits.
std::int32_t to_i32(float v) noexcept {
  if (std::isnan(v))
    return 0;
  if (v >= 2147483647.0f)
    return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0f)
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

MapTable shared_table(std::optional<compose::Lut> lut) {
  return lut ? std::make_shared<const std::vector<float>>(std::move(*lut)) : nullptr;
}

// A Linear contour needs no table.
MapTable contour_of(const doc::Contour &contour) {
  if (std::holds_alternative<doc::LinearContour>(contour))
    return nullptr;
  return shared_table(compose::contour_table(contour));
}

// Holds the program while it is built. Its step methods append to the list and return a handle to
// the result, which the recipes pass on as the next step's source.
struct Recipe {
  PreparedEffect out;

  MapSource append(MapStep step) {
    out.steps.push_back(std::move(step));
    return MapSource::output(out.steps.size() - 1);
  }

  MapSource shift(MapSource x, float dx, float dy, float outside, float invert) {
    MapStep s;
    s.kind = PassKind::MShift;
    s.sources[0] = x;
    s.p0 = {dx, dy, outside, invert};
    // The margin is a single distance for both axes, so the larger one counts: dx -7 and dy 4 give
    // 7.
    s.margin = to_i32(std::max(std::abs(dx), std::abs(dy)));
    return append(std::move(s));
  }

  // The radius is not entered as a margin here; the field's extent is accounted for through the
  // field radii passed to step_reaches.
  MapSource dilate(MapSource current, MapSource field, float radius) {
    MapStep s;
    s.kind = PassKind::MDilate;
    s.sources = {current, field, MapSource{}};
    s.p0[0] = radius;
    return append(std::move(s));
  }

  MapSource blur(MapSource x, float size) {
    return push_blur(out.steps, x, compose::blur_kernel(size));
  }

  // Must be called for a field code that a step reads, since the requests are what required_fields
  // collects, and a code absent from the field table resolves to texture 0.
  void ask(std::uint8_t code, float distance) {
    out.fields.push_back({code, field_radius(distance)});
  }
};

void shadow(Recipe &r, const doc::Shadow &fx, bool inner, float global_angle) {
  const float angle = fx.use_global_light ? global_angle : fx.angle;
  const auto [dx, dy] = compose::effects::light_offset(angle, fx.distance);
  const bool moved = dx != 0.0f || dy != 0.0f;
  const float o = inner ? 1.0f : 0.0f;
  // An inner shadow gets a shift step even when nothing moves, because that step also carries the
  // outside and invert values.
  MapSource current =
      inner || moved ? r.shift(MapSource::shape(), dx, dy, o, o) : MapSource::shape();
  // Spread divides the size between a dilation and a blur: size 20 with spread 0.25 dilates by 5
  // and then blurs by 15.
  const float c = std::round(fx.spread * fx.size);
  if (c > 0) {
    const std::uint8_t code = inner ? 5 : 4;
    r.ask(code, c);
    MapSource field = MapSource::field(code);
    // The field has to move by the same offset as the shape, or the two inputs of the dilation
    // would no longer line up.
    if (moved)
      field = r.shift(field, dx, dy, inner ? -0.5f : 1e10f, 0);
    current = r.dilate(current, field, c);
  }
  const float b = fx.size * (1.0f - fx.spread);
  // An infinite size with a spread of 1 gives infinity times zero, which is NaN; the blur is then
  // left out.
  if (std::isfinite(b))
    current = r.blur(current, b);
  push_finish(r.out.steps, current, std::nullopt, 0, contour_of(fx.contour), inner);
  r.out.map_count = 1;
}

void glow(Recipe &r, const doc::Glow &fx, bool inner) {
  MapSource current;
  if (fx.technique == doc::GlowTechnique::Precise) {
    const std::uint8_t code = inner ? 1 : 0;
    r.ask(code, std::max(fx.size, 0.0f));
    const float solid = fx.spread * fx.size;
    MapStep s;
    s.kind = PassKind::MGlow;
    s.sources[0] = MapSource::field(code);
    // With size 10 and spread 0.5 these are 5 and 6. The lower bound keeps the second value above
    // zero.
    s.p0 = {solid, std::max(fx.size + 1.0f - solid, 0.001f), 0, 0};
    current = r.append(std::move(s));
  } else {
    // The inner glow shifts by zero only to obtain the inversion, so the field below needs no
    // shift of its own.
    current = inner ? r.shift(MapSource::shape(), 0, 0, 0, 1) : MapSource::shape();
    const float c = std::round(fx.size * fx.spread);
    if (c > 0) {
      const std::uint8_t code = inner ? 5 : 4;
      r.ask(code, c);
      current = r.dilate(current, MapSource::field(code), c);
    }
    const float b = fx.size * (1.0f - fx.spread);
    if (std::isfinite(b))
      current = r.blur(current, b);
  }
  const bool centre = inner && fx.source == doc::GlowSource::Center;
  push_finish(r.out.steps, current, std::nullopt, centre ? 2 : 0,
              shared_table(compose::glow_contour_lut(fx.contour, fx.range)), inner);
  r.out.map_count = 1;
}

// Writes the band outside the edge to slot 0 and the band inside it to slot 1. A centred stroke of
// size 10 fills both with a width of 5; for the other positions one slot gets no step, while the
// map count stays 2.
void stroke(Recipe &r, const doc::StrokeFx &fx, bool vector) {
  float outer = 0, inner = 0;
  switch (fx.position) {
  case doc::StrokePosition::Outside:
    outer = fx.size;
    break;
  case doc::StrokePosition::Inside:
    inner = fx.size;
    break;
  case doc::StrokePosition::Center:
    outer = inner = fx.size * 0.5f;
    break;
  }
  auto band = [&](std::uint8_t code, float width, std::uint64_t slot) {
    r.ask(code, width);
    MapStep s;
    s.kind = PassKind::MStroke;
    s.slot = slot;
    s.sources[0] = MapSource::field(code);
    s.p0[0] = width;
    r.append(std::move(s));
  };
  if (outer > 0) {
    // The limit applies to the outer band, not to the stroke size, so a centred stroke reaches it
    // only at size 40.
    const bool far = outer >= 20.0f;
    band(vector ? (far ? 8 : 9) : (far ? 7 : 4), outer, 0);
  }
  if (inner > 0)
    band(6, inner, 1);
  r.out.map_count = 2;
}

// Moves the shape by equal offsets in opposite directions and blurs both copies alike; the
// finishing step takes the two as its sources.
void satin(Recipe &r, const doc::Satin &fx) {
  const auto [dx, dy] = compose::effects::light_offset(fx.angle, std::max(fx.distance, 1.0f));
  const bool moved = dx != 0.0f || dy != 0.0f;
  const MapSource shape = MapSource::shape();
  const MapSource p = r.blur(moved ? r.shift(shape, dx, dy, 0, 0) : shape, fx.size);
  const MapSource q = r.blur(moved ? r.shift(shape, -dx, -dy, 0, 0) : shape, fx.size);
  push_finish(r.out.steps, p, q, fx.invert ? 1 : 0,
              shared_table(compose::satin_contour_lut(fx.contour)), true);
  r.out.map_count = 1;
}

// Values derived once from the bevel settings and then shared by the height, texture and shading
// steps, so that these agree on size and sign.
struct BevelShape {
  float s = 1, e = 1, k = 0;
  float height_code = 2, shade_code = 0;
  bool chisel = false;
};

BevelShape bevel_shape(const doc::Bevel &fx) {
  BevelShape b;
  // Written as a comparison so that a NaN size also ends up as 1.
  b.s = fx.size >= 1.0f ? fx.size : 1.0f;
  b.e = b.s;
  switch (fx.style) {
  case doc::BevelStyle::OuterBevel:
    b.height_code = 0;
    b.shade_code = 1;
    break;
  case doc::BevelStyle::Emboss:
  case doc::BevelStyle::PillowEmboss:
    // These two styles use half the size, rounded up, so size 5 gives 3.
    b.e = std::ceil(b.s * 0.5f);
    b.height_code = 1;
    b.shade_code = fx.style == doc::BevelStyle::Emboss ? 2 : 3;
    break;
  // The remaining styles keep the initial codes 2 and 0 and the full size.
  default:
    break;
  }
  b.chisel = fx.technique != doc::BevelTechnique::Smooth;
  // The sign carries the direction. A chiselled bevel of size 10 and depth 1.5 pointing down gives
  // -7.5; a smooth emboss of size 5 and depth 2 pointing up gives 3 * 2 = 6.
  b.k = (b.chisel ? 0.5f * b.s : b.e) * fx.depth * (fx.up ? 1.0f : -1.0f);
  return b;
}

// Requires fx.texture to be set. When the pattern can't be used, the height handle comes back
// unchanged and no step is added, so the caller need not tell the cases apart.
MapSource bevel_texture(Recipe &r, MapSource h, const doc::Bevel &fx, const BevelShape &b,
                        std::span<const doc::Pattern> patterns, std::pair<double, double> origin) {
  const doc::BevelTexture &tex = *fx.texture;
  const doc::Pattern *pattern = doc::find_pattern(patterns, tex.id, tex.name);
  // The product is taken in 64 bits; in 32 bits a pattern of 65536 x 65536 would wrap to 0 and
  // pass.
  if (!pattern || pattern->width == 0 || pattern->height == 0 ||
      std::uint64_t{pattern->width} * pattern->height > kMaxTexturePixels)
    return h;
  // Divides the depth back out of b.k, so a chiselled size of 10 gives 5 whatever the depth. Near
  // zero depth that division is unusable and b.e takes its place.
  const float kd =
      std::abs(fx.depth) > 1e-6f ? std::max(std::abs(b.k / fx.depth), 0.001f) : std::max(b.e, 1.0f);
  const compose::Placement placed =
      compose::anchored_placement(tex.phase, tex.link, origin, tex.scale);
  MapStep s;
  s.kind = PassKind::MBevelTex;
  s.sources[0] = h;
  s.p0 = {tex.depth / kd, tex.invert ? 1.0f : 0.0f, 0, 0};
  s.p3 = {static_cast<float>(placed.origin_x), static_cast<float>(placed.origin_y), 1, 0};
  s.p4 = {static_cast<float>(placed.inverse_scale), static_cast<float>(pattern->width),
          static_cast<float>(pattern->height), 0};
  // The step owns a copy of the pattern, so the program doesn't depend on the caller's span
  // staying alive.
  s.pattern = std::make_shared<const doc::Pattern>(*pattern);
  return r.append(std::move(s));
}

// Builds one height map, alters it in turn by contour, texture and softening, and shades it twice.
// Each stage replaces h, so the order of the blocks decides what the later ones see.
void bevel(Recipe &r, const doc::Bevel &fx, float global_angle, float global_altitude,
           std::span<const doc::Pattern> patterns, std::pair<double, double> origin) {
  const BevelShape b = bevel_shape(fx);
  MapSource h;
  if (!b.chisel) {
    h = r.blur(MapSource::shape(), b.e);
  } else {
    r.ask(3, b.s);
    r.ask(2, b.s);
    MapStep s;
    s.kind = PassKind::MBevelH;
    s.sources = {MapSource::field(3), MapSource::field(2), MapSource{}};
    const bool soft = fx.technique == doc::BevelTechnique::ChiselSoft;
    s.p0 = {b.height_code, b.s, soft ? 1.0f : 0.0f, 0};
    h = r.append(std::move(s));
    // Only the soft chisel with height code 1 gets this extra blur, a quarter of the size but at
    // least 1: size 20 blurs by 5.
    if (soft && b.height_code == 1)
      h = r.blur(h, std::max(b.s * 0.25f, 1.0f));
  }
  if (fx.contour) {
    MapTable table = contour_of(fx.contour->contour);
    // A linear contour has no table, but this step sets the flag that says it has one, so an
    // identity table stands in. push_finish isn't used because it would write slot 0 and end the
    // program.
    if (!table)
      table = std::make_shared<const std::vector<float>>(compose::identity_lut());
    MapStep s;
    s.kind = PassKind::MFinish;
    s.sources[0] = h;
    s.p0 = {0, 0, 1, 0};
    s.table = std::move(table);
    h = r.append(std::move(s));
  }
  if (fx.texture)
    h = bevel_texture(r, h, fx, b, patterns, origin);
  if (fx.soften >= 1.0f)
    h = r.blur(h, fx.soften);
  const float alpha = (fx.use_global_light ? global_angle : fx.angle) * kDeg;
  const float eps = (fx.use_global_light ? global_altitude : fx.altitude) * kDeg;
  const MapTable gloss = contour_of(fx.gloss_contour);
  const bool outer_chisel = fx.style == doc::BevelStyle::OuterBevel && b.chisel;
  // Both steps read the same height and differ only in their slot, which the kernel also receives
  // as p1[2]. The margin of 1 makes the height available one pixel beyond the area shaded.
  for (std::uint64_t slot : {std::uint64_t{0}, std::uint64_t{1}}) {
    MapStep s;
    s.kind = PassKind::MBevelShade;
    s.slot = slot;
    s.sources = {h, MapSource{}, MapSource::shape()};
    s.table = gloss;
    // The first three values are a unit vector towards the light with y negated: angle 90 and
    // altitude 30 give about {0, -0.866, 0.5}.
    s.p0 = {std::cos(alpha) * std::cos(eps), -std::sin(alpha) * std::cos(eps), std::sin(eps),
            std::sin(eps)};
    s.p1 = {b.k, b.shade_code, static_cast<float>(slot), gloss ? 1.0f : 0.0f};
    s.p3 = {outer_chisel ? 1.0f : 0.0f, 0, 0, 0};
    s.margin = 1;
    r.append(std::move(s));
  }
  r.out.map_count = 2;
}

} // namespace

// Rounds up and adds 2 after capping the distance at 512, so 3.2 gives 6 and 600 gives 514. NaN
// passes through the minimum, converts to 0 and gives 2.
std::int32_t field_radius(float distance) noexcept {
  const std::int32_t whole = to_i32(std::ceil(std::min(distance, 512.0f)));
  return whole > std::numeric_limits<std::int32_t>::max() - 2 ? whole : whole + 2;
}

void push_finish(std::vector<MapStep> &steps, MapSource a, std::optional<MapSource> b, int mode,
                 MapTable table, bool times_shape) {
  MapStep s;
  s.kind = PassKind::MFinish;
  s.slot = 0;
  s.sources = {a, b.value_or(MapSource{}), times_shape ? MapSource::shape() : MapSource{}};
  // The flags are read from the table pointer before it is moved into the step below; after the
  // move the pointer would be null.
  s.p0 = {b ? 1.0f : 0.0f, static_cast<float>(mode), table ? 1.0f : 0.0f,
          times_shape ? 1.0f : 0.0f};
  s.table = std::move(table);
  steps.push_back(std::move(s));
}

// Splits the blur into two passes, the second reading the first. A kernel with radius 0 adds no
// step and returns the source itself, which may be the shape or a field rather than a step's
// output.
MapSource push_blur(std::vector<MapStep> &steps, MapSource source,
                    const compose::BlurKernel &kernel) {
  if (kernel.radius < 1)
    return source;
  const auto weights = std::make_shared<const std::vector<float>>(kernel.weights);
  const auto radius = static_cast<float>(kernel.radius);
  for (float vertical : {0.0f, 1.0f}) {
    MapStep s;
    s.kind = PassKind::MBlur;
    s.sources[0] = source;
    s.p0 = {vertical, radius, 0, 0};
    s.table = weights;
    s.margin = static_cast<std::int32_t>(std::min<std::uint32_t>(kernel.radius, 2'147'483'647));
    steps.push_back(std::move(s));
    source = MapSource::output(steps.size() - 1);
  }
  return source;
}

PreparedEffect prepare_effect(const doc::Effect &effect, float global_angle, float global_altitude,
                              bool vector, std::span<const doc::Pattern> patterns,
                              std::pair<double, double> origin) {
  Recipe r;
  // An effect type that matches none of the branches adds no steps.
  std::visit(
      [&](const auto &item) {
        using T = std::decay_t<decltype(item)>;
        if constexpr (std::is_same_v<T, doc::DropShadow>)
          shadow(r, item.fx, false, global_angle);
        else if constexpr (std::is_same_v<T, doc::InnerShadow>)
          shadow(r, item.fx, true, global_angle);
        else if constexpr (std::is_same_v<T, doc::OuterGlow>)
          glow(r, item.fx, false);
        else if constexpr (std::is_same_v<T, doc::InnerGlow>)
          glow(r, item.fx, true);
        else if constexpr (std::is_same_v<T, doc::Stroke>)
          stroke(r, item.fx, vector);
        else if constexpr (std::is_same_v<T, doc::SatinFx>)
          satin(r, item.fx);
        else if constexpr (std::is_same_v<T, doc::BevelEmboss>)
          bevel(r, item.fx, global_angle, global_altitude, patterns, origin);
      },
      effect);
  if (r.out.map_count > 0)
    r.out.key = program_key(r.out);
  // The explicit move is needed because a member of a local object is not moved implicitly on
  // return.
  return std::move(r.out);
}

} // namespace gpu::fx
