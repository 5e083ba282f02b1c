// The tables of the layer-effect records and of the colour and gradient values inside them.

#include "settings/effect_records.hpp"

#include "settings/record_reader.hpp"
#include "settings/record_writer.hpp"

#include <nlohmann/json.hpp>

namespace settings {
namespace {

using namespace types;

// These are the spellings used in the JSON, so a brush's "mode" holds "Normal". The brush texture
// modes are a separate list with camel case names: "ColorBurn" here is "colorBurn" there.
constexpr Variant blend_mode_names[] = {{"PassThrough"},
                                        {"Normal"},
                                        {"Dissolve"},
                                        {"Darken"},
                                        {"Multiply"},
                                        {"ColorBurn"},
                                        {"LinearBurn"},
                                        {"DarkerColor"},
                                        {"Lighten"},
                                        {"Screen"},
                                        {"ColorDodge"},
                                        {"LinearDodge"},
                                        {"LighterColor"},
                                        {"Overlay"},
                                        {"SoftLight"},
                                        {"HardLight"},
                                        {"VividLight"},
                                        {"LinearLight"},
                                        {"PinLight"},
                                        {"HardMix"},
                                        {"Difference"},
                                        {"Exclusion"},
                                        {"Subtract"},
                                        {"Divide"},
                                        {"Hue"},
                                        {"Saturation"},
                                        {"Color"},
                                        {"Luminosity"},
                                        {"Reflect"},
                                        {"Glow"},
                                        {"Negation"},
                                        {"Xor"},
                                        {"PaintNetColorBurn"},
                                        {"PaintNetColorDodge"}};
constexpr Variant color_mode_names[] = {{"Bitmap"}, {"Grayscale"}, {"Indexed"},      {"Rgb"},
                                        {"Cmyk"},   {"Lab"},       {"Multichannel"}, {"Duotone"}};
} // namespace
// The unnamed namespace is closed around this constant so that tables in other files can point to
// it, as brush_fields does for the brush's "mode".
constexpr Type blend_mode_record = enumeration(blend_mode_names);
namespace {
// A reference rather than a copy, so `&blend_mode` in the tables below is the address of
// blend_mode_record itself.
constexpr const Type &blend_mode = blend_mode_record;
constexpr Type color_mode = enumeration(color_mode_names);

// The length is the same for all color modes, so a Grayscale color stores four numbers just as a
// Cmyk one does.
constexpr Type four_floats = fixed_array(f32, 4, "an array of length 4");
constexpr Field color_fields[] = {
    {"mode", &color_mode, "", true},
    {"c", &four_floats, "", true},
    {"alpha", &f32, "", true},
};
} // namespace
// Lies between two unnamed namespace blocks for the same reason as blend_mode_record: it can be
// pointed to from outside, and the tables below use it through the reference `color`.
constexpr Type color_record = record("Color", color_fields);
namespace {
constexpr const Type &color = color_record;

constexpr Field color_stop_fields[] = {{"position", &f32}, {"color", &color}};
// A tuple rather than a record, so a stop is a position followed by a color and the order of the
// two entries is part of the format.
constexpr Type color_stop = tuple_of(color_stop_fields);
constexpr Type color_stops = list_of(color_stop);
// Pairs of plain numbers, kept apart from the color stops, so the two lists may differ in length.
// Gradients and gradient presets share this type.
constexpr Type opacity_stops = list_of(f32_pair);
constexpr Variant gradient_style_names[] = {
    {"Linear"}, {"Radial"}, {"Angle"}, {"Reflected"}, {"Diamond"}};
constexpr Type gradient_style = enumeration(gradient_style_names);
// No field has a default text, unlike most fields of the brush tables. The opacity list is called
// "opacity_stops" here but "opacity" in gradient_preset_fields, though its type is the same.
constexpr Field gradient_fields[] = {
    {"stops", &color_stops, "", true},
    {"opacity_stops", &opacity_stops, "", true},
    {"style", &gradient_style, "", true},
    {"angle", &f32, "", true},
    {"scale", &f32, "", true},
    {"reverse", &boolean, "", true},
    {"align", &boolean, "", true},
    {"offset", &f32_pair, "", true},
};
constexpr Type gradient = record("Gradient", gradient_fields);

constexpr Type three_floats = fixed_array(f32, 3, "an array of length 3");
// A preset stop can refer to the foreground or background by name or give its own color, as in
// {"rgb": [1.0, 0.0, 0.0]}. There is no fourth number for alpha, since a preset keeps opacity in a
// list of its own.
constexpr Variant stop_color_names[] = {{"foreground"}, {"background"}, {"rgb", &three_floats}};
constexpr Type stop_color = enumeration(stop_color_names);
constexpr Field preset_stop_fields[] = {{"position", &f32}, {"color", &stop_color}};
constexpr Type preset_stop = tuple_of(preset_stop_fields);
constexpr Type preset_stops = list_of(preset_stop);
constexpr Field gradient_preset_fields[] = {
    {"name", &text, "", true},
    {"stops", &preset_stops, "", true},
    {"opacity", &opacity_stops},
};
constexpr Type gradient_preset = record("GradientPreset", gradient_preset_fields);

// The part that effects have in common. Most bodies hold it once under "common", while the bevel
// holds it twice, for its highlight and its shadow.
constexpr Field fx_common_fields[] = {
    {"enabled", &boolean, "", true},
    {"blend", &blend_mode, "", true},
    {"opacity", &f32, "", true},
};
constexpr Type fx_common = record("FxCommon", fx_common_fields);

// Contour points are objects with named members, {"input": 0.0, "output": 0.0}, unlike the brush
// response curve, whose points are two-number arrays.
constexpr Field curve_point_fields[] = {{"input", &f32, "", true}, {"output", &f32, "", true}};
constexpr Type curve_point = record("CurvePoint", curve_point_fields);
constexpr Type curve_points = list_of(curve_point);
constexpr Type flags = list_of(boolean);
// The corner flags form a list beside the points rather than a member of each point, so code that
// adds or removes a point has to look after both lists.
constexpr Field custom_contour_fields[] = {
    {"name", &text, "", true},
    {"points", &curve_points, "", true},
    {"corners", &flags, "", false, "", false, true},
};
constexpr Type custom_contour = record("Custom", custom_contour_fields);
// "Linear" stands alone as a name, while a custom contour is an object that carries its points:
// {"Custom": {"name": ..., "points": [...]}}.
constexpr Variant contour_variants[] = {{"Linear"}, {"Custom", &custom_contour, true}};
constexpr Type contour = enumeration(contour_variants);

constexpr Field paint_pattern_fields[] = {
    {"name", &text, "", true}, {"id", &text, "", true}, {"scale", &f32, "", true}};
constexpr Type paint_pattern = record("Pattern", paint_pattern_fields);
// A pattern is given by name, id and scale and holds no pixels, whereas a color or gradient is
// stored here in full.
constexpr Variant fx_paint_variants[] = {
    {"Color", &color}, {"Gradient", &gradient}, {"Pattern", &paint_pattern, true}};
constexpr Type fx_paint = enumeration(fx_paint_variants);

constexpr Variant glow_technique_names[] = {{"Softer"}, {"Precise"}};
// "Center" is also a stroke position, but the two lists are separate types, so a glow source
// cannot be "Outside".
constexpr Variant glow_source_names[] = {{"Center"}, {"Edge"}};
constexpr Variant stroke_position_names[] = {{"Outside"}, {"Inside"}, {"Center"}};
constexpr Variant bevel_style_names[] = {
    {"OuterBevel"}, {"InnerBevel"}, {"Emboss"}, {"PillowEmboss"}, {"StrokeEmboss"}};
constexpr Variant bevel_technique_names[] = {{"Smooth"}, {"ChiselHard"}, {"ChiselSoft"}};
constexpr Type glow_technique = enumeration(glow_technique_names);
constexpr Type glow_source = enumeration(glow_source_names);
constexpr Type stroke_position = enumeration(stroke_position_names);
constexpr Type bevel_style = enumeration(bevel_style_names);
constexpr Type bevel_technique = enumeration(bevel_technique_names);

// The body of both DropShadow and InnerShadow. A field added here, knocks_out for example, becomes
// part of both.
constexpr Field shadow_fields[] = {
    {"common", &fx_common, "", true},   {"color", &color, "", true},
    {"angle", &f32, "", true},          {"use_global_light", &boolean, "", true},
    {"distance", &f32, "", true},       {"spread", &f32, "", true},
    {"size", &f32, "", true},           {"contour", &contour, "", true},
    {"anti_alias", &boolean, "", true}, {"noise", &f32, "", true},
    {"knocks_out", &boolean, "", true},
};
constexpr Type shadow = record("Shadow", shadow_fields);

// The body of both OuterGlow and InnerGlow. It takes a paint where a shadow takes a color, so a
// glow can also be filled with a gradient or a pattern.
constexpr Field glow_fields[] = {
    {"common", &fx_common, "", true},
    {"paint", &fx_paint, "", true},
    {"technique", &glow_technique, "", true},
    {"spread", &f32, "", true},
    {"size", &f32, "", true},
    {"contour", &contour, "", true},
    {"anti_alias", &boolean, "", true},
    {"range", &f32, "", true},
    {"jitter", &f32, "", true},
    {"noise", &f32, "", true},
    {"source", &glow_source, "", true},
};
constexpr Type glow = record("Glow", glow_fields);

constexpr Field stroke_fields[] = {
    {"common", &fx_common, "", true},
    {"size", &f32, "", true},
    {"position", &stroke_position, "", true},
    {"paint", &fx_paint, "", true},
};
// The record's name differs from the effect's: in the JSON a stroke is keyed "Stroke", the name
// given in effect_variants.
constexpr Type stroke = record("StrokeFx", stroke_fields);

constexpr Field color_overlay_fields[] = {
    {"common", &fx_common, "", true},
    {"color", &color, "", true},
};
constexpr Type color_overlay = record("ColorOverlay", color_overlay_fields);
constexpr Field gradient_overlay_fields[] = {
    {"common", &fx_common, "", true},
    {"gradient", &gradient, "", true},
    {"dither", &boolean, "", true},
};
constexpr Type gradient_overlay = record("GradientOverlay", gradient_overlay_fields);
// Angle, link and phase have defaults, 0.0, true and [0.0, 0.0], while the other fields have none.
// The bevel texture has link and phase too, but without defaults.
constexpr Field pattern_overlay_fields[] = {
    {"common", &fx_common, "", true},   {"name", &text, "", true}, {"id", &text, "", true},
    {"scale", &f32, "", true},          {"angle", &f32, "0.0"},    {"link", &boolean, "true"},
    {"phase", &f32_pair, "[0.0, 0.0]"},
};
constexpr Type pattern_overlay = record("PatternOverlay", pattern_overlay_fields);

constexpr Field satin_fields[] = {
    {"common", &fx_common, "", true},   {"color", &color, "", true},
    {"angle", &f32, "", true},          {"distance", &f32, "", true},
    {"size", &f32, "", true},           {"contour", &contour, "", true},
    {"anti_alias", &boolean, "", true}, {"invert", &boolean, "", true},
};
constexpr Type satin = record("Satin", satin_fields);

// This record sits under "contour" in the bevel and has a "contour" member of its own, so the
// curve itself is found at contour.contour.
constexpr Field bevel_contour_fields[] = {
    {"contour", &contour, "", true},
    {"range", &f32, "", true},
    {"anti_alias", &boolean, "", true},
};
constexpr Type bevel_contour = record("BevelContour", bevel_contour_fields);
// A named constant because bevel_fields needs its address. The wrapper is what lets a bevel hold
// null in place of a contour; the texture below is wrapped the same way.
constexpr Type optional_bevel_contour = optional(bevel_contour);
constexpr Field bevel_texture_fields[] = {
    {"name", &text, "", true},      {"id", &text, "", true},        {"scale", &f32, "", true},
    {"depth", &f32, "", true},      {"invert", &boolean, "", true}, {"link", &boolean, "", true},
    {"phase", &f32_pair, "", true},
};
constexpr Type bevel_texture = record("BevelTexture", bevel_texture_fields);
constexpr Type optional_bevel_texture = optional(bevel_texture);

// Unlike the other effects, a bevel has no "common" member. Its own "enabled" is at the top level,
// while blend and opacity come in two sets, under "highlight" and "shadow", each with an "enabled"
// of its own. The keys "contour" and "texture" are looked up by name in effect_bodies.cpp, so
// renaming one here means renaming it there.
constexpr Field bevel_fields[] = {
    {"enabled", &boolean, "", true},
    {"style", &bevel_style, "", true},
    {"technique", &bevel_technique, "", true},
    {"depth", &f32, "", true},
    {"up", &boolean, "", true},
    {"size", &f32, "", true},
    {"soften", &f32, "", true},
    {"angle", &f32, "", true},
    {"altitude", &f32, "", true},
    {"use_global_light", &boolean, "", true},
    {"gloss_contour", &contour, "", true},
    {"highlight", &fx_common, "", true},
    {"highlight_color", &color, "", true},
    {"shadow", &fx_common, "", true},
    {"shadow_color", &color, "", true},
    {"contour", &optional_bevel_contour, "null"},
    {"texture", &optional_bevel_texture, "null"},
};
constexpr Type bevel = record("Bevel", bevel_fields);

// Each name is the key under which the effect's body is stored. effect_bodies.cpp finds
// "DropShadow", "OuterGlow" and "BevelEmboss" by these names and dereferences their payloads, so
// those entries must keep both name and payload.
constexpr Variant effect_variants[] = {
    {"DropShadow", &shadow},
    {"InnerShadow", &shadow},
    {"OuterGlow", &glow},
    {"InnerGlow", &glow},
    {"Stroke", &stroke},
    {"ColorOverlay", &color_overlay, true},
    {"GradientOverlay", &gradient_overlay, true},
    {"PatternOverlay", &pattern_overlay, true},
    {"Satin", &satin},
    {"BevelEmboss", &bevel},
};
constexpr Type effect = enumeration(effect_variants);
// The list type sets no limit on repeats, so two DropShadow entries can stand in one list, and
// their order is kept as in the array.
constexpr Type effect_list = list_of(effect);

} // namespace

// Copies placed outside the unnamed namespace, for constexpr tables that need an address and
// cannot call the accessors below.
constexpr Type effect_list_record = effect_list;
constexpr Type gradient_preset_record = gradient_preset;

// Since blend_mode is a reference, this returns blend_mode_record itself. effect_list_type() and
// gradient_preset_type() return the inner constants instead, not the *_record copies, so types
// should not be compared by address.
const Type &blend_mode_type() noexcept { return blend_mode; }
const Type &color_mode_type() noexcept { return color_mode; }
const Type &color_type() noexcept { return color; }
const Type &gradient_type() noexcept { return gradient; }
const Type &preset_stops_type() noexcept { return preset_stops; }
const Type &gradient_preset_type() noexcept { return gradient_preset; }
const Type &fx_common_type() noexcept { return fx_common; }
const Type &contour_type() noexcept { return contour; }
const Type &fx_paint_type() noexcept { return fx_paint; }
const Type &effect_type() noexcept { return effect; }
const Type &effect_list_type() noexcept { return effect_list; }

// Takes one effect keyed by its kind, such as {"Satin": {...}}, not a list; lists go through
// effect_list_type().
std::expected<nlohmann::json, JsonError> deserialize_effect(const nlohmann::json &value) {
  return read_value(effect, value);
}

nlohmann::json serialize_effect(const nlohmann::json &value) { return write_value(effect, value); }

} // namespace settings
