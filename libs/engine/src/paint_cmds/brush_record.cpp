/*
 * Builds brush settings from a JSON record, leniently: a field that is missing or of the wrong
 * type keeps the default of the freshly made struct. brush_from_record reads the top level and
 * passes each nested record to its own reader, most of which lean on dynamic_from for values with
 * jitter and a control. All lookups go through member, which answers null for whatever is absent,
 * so a missing nested record needs no special case.
 */
#include "paint_cmds/brush_record.hpp"

#include "engine/blend_mode_param.hpp"

#include "settings/gray_tile_json.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {
namespace {

using nlohmann::json;

// Returns a reference to one shared null when there is nothing to find. Null fails every type test
// and can itself be searched, so lookups chain without checks. Otherwise the reference leads into
// `object`, which must outlive it.
const json &member(const json &object, const char *key) {
  static const json none;
  if (!object.is_object())
    return none;
  const auto it = object.find(key);
  return it == object.end() ? none : *it;
}

// Integers count as numbers too, so 12 reads as 12.0; the text "12" gives the fallback.
float number(const json &object, const char *key, float fallback) {
  const json &v = member(object, key);
  return v.is_number() ? v.get<float>() : fallback;
}

// Takes real booleans; 0 and 1 give the fallback.
bool flag(const json &object, const char *key, bool fallback) {
  const json &v = member(object, key);
  return v.is_boolean() ? v.get<bool>() : fallback;
}

// An array of any length but four is ignored as a whole, while a single bad channel falls back
// alone: [1, null, 0, 1] over the fallback (0, 0, 0, 1) gives (1, 0, 0, 1).
paint::Rgba colour(const json &object, const char *key, const paint::Rgba &fallback) {
  const json &v = member(object, key);
  if (!v.is_array() || v.size() != 4)
    return fallback;
  paint::Rgba out = fallback;
  for (std::size_t i = 0; i < 4; ++i)
    if (v[i].is_number())
      out[i] = v[i].get<float>();
  return out;
}

// A name's index is cast to paint::DynamicControl, so the order here must match that enum:
// "penPressure" becomes the value 2.
constexpr std::array<std::string_view, 8> kControlNames{
    "off",         "fade",     "penPressure",      "penTilt",
    "stylusWheel", "rotation", "initialDirection", "direction"};

// Bad points are dropped one by one: [[0,0],[1],[1,1]] passes on two pairs.
paint::ResponseCurve curve_from(const json &points) {
  if (!points.is_array())
    return {};
  std::vector<std::pair<float, float>> pairs;
  for (const json &p : points)
    if (p.is_array() && p.size() == 2 && p[0].is_number() && p[1].is_number())
      pairs.emplace_back(p[0].get<float>(), p[1].get<float>());
  return paint::transfer_curve_from_points(pairs);
}

paint::Dynamic dynamic_from(const json &d) {
  paint::Dynamic out;
  // Each default is passed as its own fallback, so the struct stays the one place where defaults
  // are set.
  out.jitter = number(d, "jitter", out.jitter);
  // An unknown name matches nothing and leaves the default control.
  if (const json &control = member(d, "control"); control.is_string())
    for (std::size_t i = 0; i < kControlNames.size(); ++i)
      if (control.get<std::string>() == kControlNames[i])
        out.control = static_cast<paint::DynamicControl>(i);
  // Parsed non-negative integers are stored as unsigned; -3 or 2.5 keeps the default.
  if (const json &steps = member(d, "fadeSteps"); steps.is_number_unsigned())
    out.fade_steps = steps.get<std::uint32_t>();
  out.minimum = number(d, "minimum", out.minimum);
  // Without an array this assigns a default-constructed curve and does not keep out.curve.
  out.curve = curve_from(member(d, "curve"));
  return out;
}

paint::ShapeDynamics shape_from(const json &s) {
  paint::ShapeDynamics out;
  // The group's other values are read even when it is disabled, so switching it off does not lose
  // them.
  out.enabled = flag(s, "enabled", out.enabled);
  out.size = dynamic_from(member(s, "size"));
  out.tilt_scale = number(s, "tiltScale", out.tilt_scale);
  out.angle = dynamic_from(member(s, "angle"));
  out.roundness = dynamic_from(member(s, "roundness"));
  out.flip_x_jitter = flag(s, "flipXJitter", out.flip_x_jitter);
  out.flip_y_jitter = flag(s, "flipYJitter", out.flip_y_jitter);
  out.brush_projection = flag(s, "brushProjection", out.brush_projection);
  return out;
}

paint::Scattering scattering_from(const json &s) {
  paint::Scattering out;
  out.enabled = flag(s, "enabled", out.enabled);
  out.scatter = dynamic_from(member(s, "scatter"));
  out.both_axes = flag(s, "bothAxes", out.both_axes);
  // Read as an integer because it is a whole count; a fraction keeps the default rather than being
  // cut.
  if (const json &count = member(s, "count"); count.is_number_unsigned())
    out.count = count.get<std::uint32_t>();
  out.count_jitter = dynamic_from(member(s, "countJitter"));
  return out;
}

// Only the "fgBg" entry is a full dynamic with control and curve; hue, saturation and brightness
// are bare jitter numbers.
paint::ColorDynamics color_dynamics_from(const json &c) {
  paint::ColorDynamics out;
  out.enabled = flag(c, "enabled", out.enabled);
  out.per_tip = flag(c, "perTip", out.per_tip);
  out.fg_bg = dynamic_from(member(c, "fgBg"));
  out.hue_jitter = number(c, "hueJitter", out.hue_jitter);
  out.saturation_jitter = number(c, "saturationJitter", out.saturation_jitter);
  out.brightness_jitter = number(c, "brightnessJitter", out.brightness_jitter);
  out.purity = number(c, "purity", out.purity);
  return out;
}

paint::Transfer transfer_from(const json &t) {
  paint::Transfer out;
  out.enabled = flag(t, "enabled", out.enabled);
  out.opacity = dynamic_from(member(t, "opacity"));
  out.flow = dynamic_from(member(t, "flow"));
  out.wetness = dynamic_from(member(t, "wetness"));
  out.mix = dynamic_from(member(t, "mix"));
  return out;
}

// A sampled tip's own tile, or a stored tip's preview; none for the round tip.
std::optional<paint::GrayTile> tip_from(const json &tip) {
  // A "sampled" object wins over a "stored" one when a record has both.
  if (const json &sampled = member(tip, "sampled"); sampled.is_object())
    return settings::gray_tile_from_json(sampled);
  if (const json &stored = member(tip, "stored"); stored.is_object())
    return settings::gray_tile_from_json(member(stored, "preview"));
  return std::nullopt;
}

paint::BrushSmoothing smoothing_from(const json &s) {
  paint::BrushSmoothing out;
  out.enabled = flag(s, "enabled", out.enabled);
  out.amount = number(s, "amount", out.amount);
  out.pulled_string = flag(s, "pulledString", out.pulled_string);
  out.catch_up = flag(s, "catchUp", out.catch_up);
  out.catch_up_on_end = flag(s, "catchUpOnEnd", out.catch_up_on_end);
  out.adjust_for_zoom = flag(s, "adjustForZoom", out.adjust_for_zoom);
  return out;
}

// The values and their override flags are read independently, so a tilt can be present while its
// override is off.
paint::BrushPose pose_from(const json &p) {
  paint::BrushPose out;
  out.enabled = flag(p, "enabled", out.enabled);
  out.tilt_x = number(p, "tiltX", out.tilt_x);
  out.tilt_y = number(p, "tiltY", out.tilt_y);
  out.rotation = number(p, "rotation", out.rotation);
  out.pressure = number(p, "pressure", out.pressure);
  out.override_tilt = flag(p, "overrideTilt", out.override_tilt);
  out.override_rotation = flag(p, "overrideRotation", out.override_rotation);
  out.override_pressure = flag(p, "overridePressure", out.override_pressure);
  return out;
}

} // namespace

// An empty record, or one that is no object, gives the default brush throughout. A new setting
// needs a line here, with its own current value as the fallback.
paint::BrushSettings brush_from_record(const json &r) {
  paint::BrushSettings b;
  b.size = number(r, "size", b.size);
  b.hardness = number(r, "hardness", b.hardness);
  b.spacing = number(r, "spacing", b.spacing);
  b.spacing_enabled = flag(r, "spacingEnabled", b.spacing_enabled);
  b.opacity = number(r, "opacity", b.opacity);
  b.flow = number(r, "flow", b.flow);
  b.pressure_size = flag(r, "pressureSize", b.pressure_size);
  b.pressure_opacity = flag(r, "pressureOpacity", b.pressure_opacity);
  b.color = colour(r, "color", b.color);
  b.background = colour(r, "background", b.background);
  b.erase = flag(r, "erase", b.erase);
  // A name that parse_blend_mode does not know leaves the default mode.
  if (const json &mode = member(r, "mode"); mode.is_string())
    b.mode = parse_blend_mode(mode.get<std::string>()).value_or(b.mode);
  // Assigned without a fallback: a record with no tip object clears the image, which means the
  // round tip.
  b.tip_image = tip_from(member(r, "tip"));
  b.angle = number(r, "angle", b.angle);
  b.roundness = number(r, "roundness", b.roundness);
  b.flip_x = flag(r, "flipX", b.flip_x);
  b.flip_y = flag(r, "flipY", b.flip_y);
  b.aliased = flag(r, "aliased", b.aliased);
  b.square = flag(r, "square", b.square);
  b.shape_dynamics = shape_from(member(r, "shapeDynamics"));
  b.scattering = scattering_from(member(r, "scattering"));
  b.color_dynamics = color_dynamics_from(member(r, "colorDynamics"));
  b.transfer = transfer_from(member(r, "transfer"));
  b.pose = pose_from(member(r, "pose"));
  b.noise = flag(r, "noise", b.noise);
  b.wet_edges = flag(r, "wetEdges", b.wet_edges);
  b.build_up = flag(r, "buildUp", b.build_up);
  b.build_up_rate = number(r, "buildUpRate", b.build_up_rate);
  b.smoothing = smoothing_from(member(r, "smoothing"));
  // Not read through number, because a float holds whole numbers exactly only up to 16777216; the
  // seed 16777217 would come back as 16777216.
  if (const json &seed = member(r, "seed"); seed.is_number_unsigned())
    b.seed = seed.get<std::uint64_t>();
  return b;
}

} // namespace engine
