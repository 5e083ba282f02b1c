#include "doc/debug_text.hpp"

#include <fmt/format.h>

#include <array>
#include <string_view>

namespace doc {
namespace {

using Out = std::string;

// ---- leaves ----

void put(Out &o, float v) { o += fmt::format("{}", v); }
void put(Out &o, double v) { o += fmt::format("{}", v); }
void put(Out &o, bool v) { o += v ? "true" : "false"; }
void put(Out &o, std::uint32_t v) { o += fmt::format("{}", v); }
void put(Out &o, const std::string &v) { o += fmt::format("{:?}", v); }
void put(Out &o, const SharedBytes &v) {
  o += v ? fmt::format("Some(<{} bytes>)", v->size()) : "None";
}
void put(Out &o, const std::shared_ptr<const std::vector<float>> &v) {
  o += v ? fmt::format("Some(<{} samples>)", v->size()) : "None";
}
void put(Out &o, const std::vector<std::uint8_t> &v) { o += fmt::format("<{} bytes>", v.size()); }

template <class E, std::size_t N>
void put_enum(Out &o, E v, const std::array<std::string_view, N> &names) {
  const auto i = static_cast<std::size_t>(v);
  o += i < N ? names[i] : std::string_view("?");
}

void put(Out &o, BlendMode v) { o += blend_mode_name(v); }
void put(Out &o, color::ColorMode v) { o += color::name_of(v); }
void put(Out &o, AdjustmentSpace v) {
  put_enum(o, v, std::array<std::string_view, 3>{"Rgb", "Cmyk", "Lab"});
}
void put(Out &o, GradientStyle v) {
  put_enum(o, v,
           std::array<std::string_view, 5>{"Linear", "Radial", "Angle", "Reflected", "Diamond"});
}
void put(Out &o, GlowTechnique v) {
  put_enum(o, v, std::array<std::string_view, 2>{"Softer", "Precise"});
}
void put(Out &o, GlowSource v) {
  put_enum(o, v, std::array<std::string_view, 2>{"Center", "Edge"});
}
void put(Out &o, StrokePosition v) {
  put_enum(o, v, std::array<std::string_view, 3>{"Outside", "Inside", "Center"});
}
void put(Out &o, BevelStyle v) {
  put_enum(o, v,
           std::array<std::string_view, 5>{"OuterBevel", "InnerBevel", "Emboss", "PillowEmboss",
                                           "StrokeEmboss"});
}
void put(Out &o, BevelTechnique v) {
  put_enum(o, v, std::array<std::string_view, 3>{"Smooth", "ChiselHard", "ChiselSoft"});
}

// ---- records and kinds: declared first, as they nest in one another ----

void put(Out &o, const Color &v);
void put(Out &o, const CurvePoint &v);
void put(Out &o, const LevelsChannel &v);
void put(Out &o, const HueRange &v);
void put(Out &o, const GradientMapStop &v);
void put(Out &o, const ColorStop &v);
void put(Out &o, const OpacityStop &v);
void put(Out &o, const Gradient &v);
void put(Out &o, const DuotoneInk &v);
void put(Out &o, const FxCommon &v);
void put(Out &o, const FxPatternPaint &v);
void put(Out &o, const LinearContour &v);
void put(Out &o, const CustomContour &v);
void put(Out &o, const Shadow &v);
void put(Out &o, const Glow &v);
void put(Out &o, const StrokeFx &v);
void put(Out &o, const Satin &v);
void put(Out &o, const BevelContour &v);
void put(Out &o, const BevelTexture &v);
void put(Out &o, const Bevel &v);
void put(Out &o, const BrightnessContrast &v);
void put(Out &o, const Levels &v);
void put(Out &o, const Curves &v);
void put(Out &o, const Exposure &v);
void put(Out &o, const Vibrance &v);
void put(Out &o, const HueSaturation &v);
void put(Out &o, const ColorBalance &v);
void put(Out &o, const BlackWhite &v);
void put(Out &o, const PhotoFilter &v);
void put(Out &o, const ChannelMixer &v);
void put(Out &o, const ColorLookup &v);
void put(Out &o, const Invert &v);
void put(Out &o, const Posterize &v);
void put(Out &o, const Threshold &v);
void put(Out &o, const GradientMap &v);
void put(Out &o, const SelectiveColor &v);
void put(Out &o, const UnsupportedAdjustment &v);
void put(Out &o, const SolidFill &v);
void put(Out &o, const GradientFill &v);
void put(Out &o, const PatternFill &v);
void put(Out &o, const DropShadow &v);
void put(Out &o, const InnerShadow &v);
void put(Out &o, const OuterGlow &v);
void put(Out &o, const InnerGlow &v);
void put(Out &o, const Stroke &v);
void put(Out &o, const SatinFx &v);
void put(Out &o, const BevelEmboss &v);
void put(Out &o, const ColorOverlay &v);
void put(Out &o, const GradientOverlay &v);
void put(Out &o, const PatternOverlay &v);
template <class T> void put(Out &o, const std::vector<T> &v);
template <class T, std::size_t N> void put(Out &o, const std::array<T, N> &v);
template <class T> void put(Out &o, const std::optional<T> &v);
template <class A, class B> void put(Out &o, const std::pair<A, B> &v);
template <class... T> void put(Out &o, const std::variant<T...> &v);

template <class T> void put(Out &o, const std::vector<T> &v) {
  o += '[';
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i)
      o += ", ";
    put(o, static_cast<const T &>(v[i]));
  }
  o += ']';
}

// std::vector<bool> hands out proxies; print its elements as bools.
void put(Out &o, const std::vector<bool> &v) {
  o += '[';
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i)
      o += ", ";
    put(o, static_cast<bool>(v[i]));
  }
  o += ']';
}

template <class T, std::size_t N> void put(Out &o, const std::array<T, N> &v) {
  o += '[';
  for (std::size_t i = 0; i < N; ++i) {
    if (i)
      o += ", ";
    put(o, v[i]);
  }
  o += ']';
}

template <class T> void put(Out &o, const std::optional<T> &v) {
  if (!v) {
    o += "None";
    return;
  }
  o += "Some(";
  put(o, *v);
  o += ')';
}

template <class A, class B> void put(Out &o, const std::pair<A, B> &v) {
  o += '(';
  put(o, v.first);
  o += ", ";
  put(o, v.second);
  o += ')';
}

template <class... T> void put(Out &o, const std::variant<T...> &v) {
  std::visit([&o](const auto &alt) { put(o, alt); }, v);
}

// Name { a: x, b: y }; a record without fields is just its name.
template <class... Args> void record(Out &o, std::string_view name, const Args &...args);

inline void fields(Out &, bool) {}

template <class V, class... Rest>
void fields(Out &o, bool first, std::string_view key, const V &value, const Rest &...rest) {
  o += first ? " " : ", ";
  o += key;
  o += ": ";
  put(o, value);
  fields(o, false, rest...);
}

template <class... Args> void record(Out &o, std::string_view name, const Args &...args) {
  o += name;
  if constexpr (sizeof...(Args) > 0) {
    o += " {";
    fields(o, true, args...);
    o += " }";
  }
}

template <class Payload> void wrapped(Out &o, std::string_view kind, const Payload &payload) {
  o += kind;
  o += '(';
  put(o, payload);
  o += ')';
}

void put(Out &o, const Color &v) { record(o, "Color", "mode", v.mode, "c", v.c, "alpha", v.alpha); }
void put(Out &o, const CurvePoint &v) {
  record(o, "CurvePoint", "input", v.input, "output", v.output);
}
void put(Out &o, const LevelsChannel &v) {
  record(o, "LevelsChannel", "in_black", v.in_black, "in_white", v.in_white, "gamma", v.gamma,
         "out_black", v.out_black, "out_white", v.out_white);
}
void put(Out &o, const HueRange &v) {
  record(o, "HueRange", "hue", v.hue, "saturation", v.saturation, "lightness", v.lightness,
         "bounds", v.bounds);
}
void put(Out &o, const GradientMapStop &v) { put(o, std::pair{v.position, v.color}); }
void put(Out &o, const ColorStop &v) { put(o, std::pair{v.position, v.color}); }
void put(Out &o, const OpacityStop &v) { put(o, std::pair{v.position, v.opacity}); }
void put(Out &o, const Gradient &v) {
  record(o, "Gradient", "stops", v.stops, "opacity_stops", v.opacity_stops, "style", v.style,
         "angle", v.angle, "scale", v.scale, "reverse", v.reverse, "align", v.align, "offset",
         v.offset);
}
void put(Out &o, const DuotoneInk &v) {
  record(o, "DuotoneInk", "name", v.name, "color", v.color, "curve", v.curve);
}
void put(Out &o, const FxCommon &v) {
  record(o, "FxCommon", "enabled", v.enabled, "blend", v.blend, "opacity", v.opacity);
}
void put(Out &o, const FxPatternPaint &v) {
  record(o, "Pattern", "name", v.name, "id", v.id, "scale", v.scale);
}
void put(Out &o, const LinearContour &) { record(o, "Linear"); }
void put(Out &o, const CustomContour &v) {
  record(o, "Custom", "name", v.name, "points", v.points, "corners", v.corners);
}
void put(Out &o, const Shadow &v) {
  record(o, "Shadow", "common", v.common, "color", v.color, "angle", v.angle, "use_global_light",
         v.use_global_light, "distance", v.distance, "spread", v.spread, "size", v.size, "contour",
         v.contour, "anti_alias", v.anti_alias, "noise", v.noise, "knocks_out", v.knocks_out);
}
void put(Out &o, const Glow &v) {
  record(o, "Glow", "common", v.common, "paint", v.paint, "technique", v.technique, "spread",
         v.spread, "size", v.size, "contour", v.contour, "anti_alias", v.anti_alias, "range",
         v.range, "jitter", v.jitter, "noise", v.noise, "source", v.source);
}
void put(Out &o, const StrokeFx &v) {
  record(o, "StrokeFx", "common", v.common, "size", v.size, "position", v.position, "paint",
         v.paint);
}
void put(Out &o, const Satin &v) {
  record(o, "Satin", "common", v.common, "color", v.color, "angle", v.angle, "distance", v.distance,
         "size", v.size, "contour", v.contour, "anti_alias", v.anti_alias, "invert", v.invert);
}
void put(Out &o, const BevelContour &v) {
  record(o, "BevelContour", "contour", v.contour, "range", v.range, "anti_alias", v.anti_alias);
}
void put(Out &o, const BevelTexture &v) {
  record(o, "BevelTexture", "name", v.name, "id", v.id, "scale", v.scale, "depth", v.depth,
         "invert", v.invert, "link", v.link, "phase", v.phase);
}
void put(Out &o, const Bevel &v) {
  record(o, "Bevel", "enabled", v.enabled, "style", v.style, "technique", v.technique, "depth",
         v.depth, "up", v.up, "size", v.size, "soften", v.soften, "angle", v.angle, "altitude",
         v.altitude, "use_global_light", v.use_global_light, "gloss_contour", v.gloss_contour,
         "highlight", v.highlight, "highlight_color", v.highlight_color, "shadow", v.shadow,
         "shadow_color", v.shadow_color, "contour", v.contour, "texture", v.texture);
}

// ---- the kinds of the three variants ----

void put(Out &o, const BrightnessContrast &v) {
  record(o, "BrightnessContrast", "brightness", v.brightness, "contrast", v.contrast, "legacy",
         v.legacy);
}
void put(Out &o, const Levels &v) {
  record(o, "Levels", "master", v.master, "per_channel", v.per_channel, "space", v.space, "black",
         v.black);
}
void put(Out &o, const Curves &v) {
  record(o, "Curves", "master", v.master, "per_channel", v.per_channel, "space", v.space, "black",
         v.black, "pencil", v.pencil);
}
void put(Out &o, const Exposure &v) {
  record(o, "Exposure", "exposure", v.exposure, "offset", v.offset, "gamma", v.gamma);
}
void put(Out &o, const Vibrance &v) {
  record(o, "Vibrance", "vibrance", v.vibrance, "saturation", v.saturation);
}
void put(Out &o, const HueSaturation &v) {
  record(o, "HueSaturation", "hue", v.hue, "saturation", v.saturation, "lightness", v.lightness,
         "colorize", v.colorize, "ranges", v.ranges);
}
void put(Out &o, const ColorBalance &v) {
  record(o, "ColorBalance", "shadows", v.shadows, "midtones", v.midtones, "highlights",
         v.highlights, "preserve_luminosity", v.preserve_luminosity);
}
void put(Out &o, const BlackWhite &v) {
  record(o, "BlackWhite", "weights", v.weights, "tint", v.tint);
}
void put(Out &o, const PhotoFilter &v) {
  record(o, "PhotoFilter", "color", v.color, "density", v.density, "preserve_luminosity",
         v.preserve_luminosity);
}
void put(Out &o, const ChannelMixer &v) {
  record(o, "ChannelMixer", "matrix", v.matrix, "monochrome", v.monochrome);
}
void put(Out &o, const ColorLookup &v) {
  record(o, "ColorLookup", "name", v.name, "lut", v.lut, "size", v.size, "tetrahedral",
         v.tetrahedral, "dither", v.dither);
}
void put(Out &o, const Invert &) { record(o, "Invert"); }
void put(Out &o, const Posterize &v) { record(o, "Posterize", "levels", v.levels); }
void put(Out &o, const Threshold &v) { record(o, "Threshold", "level", v.level); }
void put(Out &o, const GradientMap &v) {
  record(o, "GradientMap", "stops", v.stops, "reverse", v.reverse, "dither", v.dither);
}
void put(Out &o, const SelectiveColor &v) {
  record(o, "SelectiveColor", "relative", v.relative, "adjustments", v.adjustments);
}
void put(Out &o, const UnsupportedAdjustment &v) {
  record(o, "Unsupported", "psd_key", v.psd_key, "raw", v.raw);
}

void put(Out &o, const SolidFill &v) { wrapped(o, "Solid", v.color); }
void put(Out &o, const GradientFill &v) {
  record(o, "Gradient", "stops", v.stops, "angle", v.angle, "scale", v.scale, "style", v.style,
         "reverse", v.reverse, "opacity_stops", v.opacity_stops, "midpoints", v.midpoints, "offset",
         v.offset, "dither", v.dither, "align", v.align);
}
void put(Out &o, const PatternFill &v) {
  record(o, "Pattern", "name", v.name, "scale", v.scale, "id", v.id, "angle", v.angle, "link",
         v.link, "phase", v.phase);
}

void put(Out &o, const DropShadow &v) { wrapped(o, "DropShadow", v.fx); }
void put(Out &o, const InnerShadow &v) { wrapped(o, "InnerShadow", v.fx); }
void put(Out &o, const OuterGlow &v) { wrapped(o, "OuterGlow", v.fx); }
void put(Out &o, const InnerGlow &v) { wrapped(o, "InnerGlow", v.fx); }
void put(Out &o, const Stroke &v) { wrapped(o, "Stroke", v.fx); }
void put(Out &o, const SatinFx &v) { wrapped(o, "Satin", v.fx); }
void put(Out &o, const BevelEmboss &v) { wrapped(o, "BevelEmboss", v.fx); }
void put(Out &o, const ColorOverlay &v) {
  record(o, "ColorOverlay", "common", v.common, "color", v.color);
}
void put(Out &o, const GradientOverlay &v) {
  record(o, "GradientOverlay", "common", v.common, "gradient", v.gradient, "dither", v.dither);
}
void put(Out &o, const PatternOverlay &v) {
  record(o, "PatternOverlay", "common", v.common, "name", v.name, "id", v.id, "scale", v.scale,
         "angle", v.angle, "link", v.link, "phase", v.phase);
}

template <class T> std::string text_of(const T &value) {
  Out o;
  put(o, value);
  return o;
}

} // namespace

std::string debug_text(const Adjustment &adjustment) { return text_of(adjustment); }
std::string debug_text(const Fill &fill) { return text_of(fill); }
std::string debug_text(const Gradient &gradient) { return text_of(gradient); }
std::string debug_text(const Duotone &duotone) {
  Out o;
  record(o, "Duotone", "inks", duotone.inks, "psd_raw", duotone.psd_raw);
  return o;
}
std::string debug_text(const Pattern &pattern) {
  Out o;
  record(o, "Pattern", "id", pattern.id, "name", pattern.name, "width", pattern.width, "height",
         pattern.height);
  o.insert(o.size() - 2, fmt::format(", surface: <{} tiles>", pattern.surface.tiles.size()));
  return o;
}
std::string debug_text(const Effect &effect) { return text_of(effect); }
std::string debug_text(const Effects &effects) {
  Out o;
  record(o, "Effects", "enabled", effects.enabled, "items", effects.items, "psd_raw",
         effects.psd_raw, "reference", effects.reference);
  return o;
}

} // namespace doc
