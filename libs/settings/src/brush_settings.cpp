// The tables of the brush settings record and its option sections, and the response curve rule.

#include "settings/brush_settings.hpp"

#include "settings/brush_records.hpp"
#include "settings/effect_records.hpp"
#include "settings/json_text_reader.hpp"
#include "settings/json_text_writer.hpp"
#include "settings/record_reader.hpp"
#include "settings/record_writer.hpp"

#include "paint/response_curve.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace settings {
namespace {

using namespace types;
using json = nlohmann::json;

// The points of a "curve" array, as the brush engine's curve builder takes them.
std::vector<std::pair<float, float>> curve_points(const json &points) {
  // Indexes point[0] and point[1] without a check, so the points must already have been read as a
  // list of pairs; read_curve does that before it calls this.
  std::vector<std::pair<float, float>> out;
  for (const json &point : points)
    out.emplace_back(static_cast<float>(point[0].get<double>()),
                     static_cast<float>(point[1].get<double>()));
  return out;
}

// Reads a curve in two steps: the value is first read as a plain list of number pairs, then passed
// through the brush engine's curve builder. What comes back are the points the builder holds, so a
// stored curve can differ from the one supplied. A value that is not a list of pairs returns its
// error before the builder runs.
std::expected<json, JsonError> read_curve(const json &value) {
  static constexpr Type points = list_of(f32_pair);
  auto read = read_value(points, value);
  if (!read)
    return read;
  const paint::ResponseCurve built = paint::transfer_curve_from_points(curve_points(*read));
  json out = json::array();
  // The length comes from the builder, not from the input. Its coordinates are floats widened to
  // double, so a 0.1 that the builder leaves alone comes out as 0.10000000149011612.
  for (std::uint32_t i = 0; i < built.count; ++i)
    out.push_back(
        json::array({static_cast<double>(built.xs[i]), static_cast<double>(built.ys[i])}));
  return out;
}

// These strings are the spellings used in the JSON, as the default "off" in dynamic_fields shows;
// renaming one would leave saved brushes with a name the table no longer has.
constexpr Variant control_names[] = {
    {"off"},         {"fade"},     {"penPressure"},      {"penTilt"},
    {"stylusWheel"}, {"rotation"}, {"initialDirection"}, {"direction"}};
constexpr Type control_source = enumeration(control_names);
// A named constant because `written_as` holds an address, which has to outlive the initializer of
// `curve`.
constexpr Type curve_points_written = list_of(f32_pair);
// The two directions differ: reading runs read_curve, while `written_as` names the plain list of
// pairs for output. The builder is therefore applied on the way in only.
constexpr Type curve{
    .kind = Kind::Custom, .custom = read_curve, .written_as = &curve_points_written};

// Each default is itself a piece of JSON text. That is why "off" has quotes inside the raw string,
// making it a JSON string, while 25 has none and is a number. The default curve runs straight from
// (0, 0) to (1, 1).
constexpr Field dynamic_fields[] = {
    {"jitter", &f32, "0.0"},
    {"control", &control_source, R"("off")"},
    {"fadeSteps", &u32, "25"},
    {"minimum", &f32, "0.0"},
    {"curve", &curve, "[[0.0, 0.0], [1.0, 1.0]]"},
};
// Shared by the shape, scattering, texture, color dynamics and transfer sections, so a field or
// default changed in this record changes in all of them.
constexpr Type dynamic = record("Dynamic", dynamic_fields);

// The Dynamic entries carry no default text; the defaults for what is inside them stand in
// dynamic_fields.
constexpr Field shape_fields[] = {
    {"enabled", &boolean, "false"},
    {"size", &dynamic},
    {"tiltScale", &f32, "0.0"},
    {"angle", &dynamic},
    {"roundness", &dynamic},
    {"flipXJitter", &boolean, "false"},
    {"flipYJitter", &boolean, "false"},
    {"brushProjection", &boolean, "false"},
};
constexpr Type shape_dynamics = record("ShapeDynamics", shape_fields);

constexpr Field scattering_fields[] = {
    {"enabled", &boolean, "false"}, {"scatter", &dynamic},     {"bothAxes", &boolean, "false"},
    {"count", &u32, "1"},           {"countJitter", &dynamic},
};
constexpr Type scattering = record("Scattering", scattering_fields);

// Used by both the texture and the dual brush, so a name added here becomes valid in both. The
// section writers reach this list through the keys "texture" and "mode", which must keep matching.
constexpr Variant texture_mode_names[] = {
    {"multiply"},  {"subtract"},   {"darken"},  {"overlay"},      {"colorDodge"},
    {"colorBurn"}, {"linearBurn"}, {"hardMix"}, {"linearHeight"}, {"height"}};
constexpr Type texture_mode = enumeration(texture_mode_names);
constexpr Variant pattern_style_names[] = {{"noise"}, {"canvas"}, {"paper"}, {"dots"}};
constexpr Type pattern_style = enumeration(pattern_style_names);
// None of these fields has a default text, which is why the default pattern in texture_fields
// spells out style, size and seed.
constexpr Field procedural_fields[] = {
    {"style", &pattern_style, "", true},
    {"size", &u32, "", true},
    {"seed", &u32, "", true},
};
// Named so that a short array form reads "struct variant Pattern::Procedural with 3 elements".
constexpr Type procedural = record("variant Pattern::Procedural", procedural_fields);
// A variant with a payload is stored as an object keyed by its name, as in {"procedural":
// {"style": "paper", "size": 128, "seed": 1}}. The two tile records are shared with other tables
// rather than declared here.
constexpr Variant pattern_variants[] = {{"procedural", &procedural, true},
                                        {"tile", &gray_tile_record},
                                        {"stored", &stored_tile_record}};
constexpr Type pattern = enumeration(pattern_variants);

// The default pattern has a fixed seed of 1, so brushes that leave the pattern out all get the
// same one.
constexpr Field texture_fields[] = {
    {"enabled", &boolean, "false"},
    {"pattern", &pattern, R"({"procedural": {"style": "paper", "size": 128, "seed": 1}})"},
    {"invert", &boolean, "false"},
    {"scale", &f32, "1.0"},
    {"brightness", &f32, "0.0"},
    {"contrast", &f32, "0.0"},
    {"eachTip", &boolean, "false"},
    {"mode", &texture_mode, R"("multiply")"},
    {"depth", &f32, "1.0"},
    {"depthJitter", &dynamic},
};
constexpr Type texture = record("Texture", texture_fields);

// Size, roundness, angle and scatter are plain numbers here, while the shape and scattering
// sections hold dynamics under those same keys. Values cannot be copied between the sections key
// by key.
constexpr Field dual_fields[] = {
    {"enabled", &boolean, "false"},
    {"mode", &texture_mode, R"("multiply")"},
    {"tip", &brush_tip_record, R"("round")"},
    {"size", &f32, "20.0"},
    {"hardness", &f32, "1.0"},
    {"roundness", &f32, "1.0"},
    {"angle", &f32, "0.0"},
    {"spacing", &f32, "0.25"},
    {"scatter", &f32, "0.0"},
    {"bothAxes", &boolean, "false"},
    {"count", &u32, "1"},
    {"flip", &boolean, "false"},
};
constexpr Type dual_brush = record("DualBrush", dual_fields);

// Only fgBg is a full dynamic with its own control and curve; the other jitters are single
// numbers.
constexpr Field color_dynamics_fields[] = {
    {"enabled", &boolean, "false"},
    {"perTip", &boolean, "true"},
    {"fgBg", &dynamic},
    {"hueJitter", &f32, "0.0"},
    {"saturationJitter", &f32, "0.0"},
    {"brightnessJitter", &f32, "0.0"},
    {"purity", &f32, "0.0"},
};
constexpr Type color_dynamics = record("ColorDynamics", color_dynamics_fields);

constexpr Field transfer_fields[] = {
    {"enabled", &boolean, "false"}, {"opacity", &dynamic}, {"flow", &dynamic},
    {"wetness", &dynamic},          {"mix", &dynamic},
};
constexpr Type transfer = record("Transfer", transfer_fields);

// The override flags are stored apart from the values and start as false, so setting tiltX alone
// leaves overrideTilt false.
constexpr Field pose_fields[] = {
    {"enabled", &boolean, "false"},
    {"tiltX", &f32, "0.0"},
    {"tiltY", &f32, "0.0"},
    {"rotation", &f32, "0.0"},
    {"pressure", &f32, "1.0"},
    {"overrideTilt", &boolean, "false"},
    {"overrideRotation", &boolean, "false"},
    {"overridePressure", &boolean, "false"},
};
constexpr Type pose = record("Pose", pose_fields);

// Unlike the other sections with an "enabled" field, this one starts enabled, though with an
// amount of 0.0.
constexpr Field smoothing_fields[] = {
    {"enabled", &boolean, "true"},       {"amount", &f32, "0.0"},
    {"pulledString", &boolean, "false"}, {"catchUp", &boolean, "true"},
    {"catchUpOnEnd", &boolean, "true"},  {"adjustForZoom", &boolean, "true"},
};
constexpr Type smoothing = record("Smoothing", smoothing_fields);

// Each key repeats a key of brush_fields, but the value here is just a flag. A section renamed
// there needs the same change here to keep the two in step.
constexpr Field locks_fields[] = {
    {"shapeDynamics", &boolean, "false"}, {"scattering", &boolean, "false"},
    {"texture", &boolean, "false"},       {"dualBrush", &boolean, "false"},
    {"colorDynamics", &boolean, "false"}, {"transfer", &boolean, "false"},
    {"pose", &boolean, "false"},          {"noise", &boolean, "false"},
    {"wetEdges", &boolean, "false"},      {"buildUp", &boolean, "false"},
    {"smoothing", &boolean, "false"},     {"protectTexture", &boolean, "false"},
};
constexpr Type section_locks = record("SectionLocks", locks_fields);

constexpr Field mixer_fields[] = {
    {"wet", &f32, "0.5"},
    {"load", &f32, "0.5"},
    {"mix", &f32, "0.5"},
    {"flow", &f32, "1.0"},
    {"sampleAllLayers", &boolean, "false"},
};
constexpr Type mixer = record("MixerSettings", mixer_fields);

constexpr Type colour = fixed_array(f32, 4, "an array of length 4");

// The spacing default is the 32-bit 0.1 widened to double, so it equals a spacing that has been
// through a float. pressureSize and pressureOpacity also list a snake_case spelling of their key.
// The section keys double as lookup keys for the section writers, so renaming one means changing
// its writer too.
constexpr Field brush_fields[] = {
    {"size", &f32, "20.0"},
    {"hardness", &f32, "1.0"},
    {"spacing", &f32, "0.10000000149011612"},
    {"spacingEnabled", &boolean, "true"},
    {"opacity", &f32, "1.0"},
    {"flow", &f32, "1.0"},
    {"pressureSize", &boolean, "true", false, "pressure_size"},
    {"pressureOpacity", &boolean, "false", false, "pressure_opacity"},
    {"color", &colour, "[0.0, 0.0, 0.0, 1.0]"},
    {"background", &colour, "[1.0, 1.0, 1.0, 1.0]"},
    {"erase", &boolean, "false"},
    {"mode", &blend_mode_record, R"("Normal")"},
    {"tip", &brush_tip_record, R"("round")"},
    {"angle", &f32, "0.0"},
    {"roundness", &f32, "1.0"},
    {"flipX", &boolean, "false"},
    {"flipY", &boolean, "false"},
    {"aliased", &boolean, "false"},
    {"square", &boolean, "false", false, "", true},
    {"shapeDynamics", &shape_dynamics},
    {"scattering", &scattering},
    {"texture", &texture},
    {"dualBrush", &dual_brush},
    {"colorDynamics", &color_dynamics},
    {"transfer", &transfer},
    {"pose", &pose},
    {"noise", &boolean, "false"},
    {"wetEdges", &boolean, "false"},
    {"buildUp", &boolean, "false"},
    {"buildUpRate", &f32, "20.0"},
    {"smoothing", &smoothing},
    {"protectTexture", &boolean, "false"},
    {"locks", &section_locks},
    {"mixer", &mixer},
    {"seed", &u64, "0"},
};
constexpr Type brush_settings = record("BrushSettings", brush_fields);

// Not a field of the brush record; it is handed out on its own through paint_sampling_type().
constexpr Variant sampling_names[] = {{"continuous"}, {"once"}, {"backgroundSwatch"}};
constexpr Type paint_sampling = enumeration(sampling_names);

} // namespace

// Placed outside the unnamed namespace for use by tables elsewhere. A constexpr table can take the
// address of a constant like this one, but cannot call brush_settings_type(), which is not
// constexpr.
constexpr Type brush_settings_record = brush_settings;

// The four accessors return references to constants with static storage, so a caller may keep them
// for the life of the program.
const Type &brush_settings_type() noexcept { return brush_settings; }
const Type &dynamic_type() noexcept { return dynamic; }
const Type &brush_pattern_type() noexcept { return pattern; }
const Type &paint_sampling_type() noexcept { return paint_sampling; }

std::expected<json, JsonError> deserialize_brush_settings(const json &value) {
  return read_value(brush_settings, value);
}

json serialize_brush_settings(const json &brush) { return write_value(brush_settings, brush); }
// Forwards to serialize_brush_settings, so the two names cannot give different output.
json brush_to_json(const json &brush) { return serialize_brush_settings(brush); }

// Works from the text itself but with the same table as deserialize_brush_settings, so a change to
// a field applies to both.
std::expected<json, JsonError> deserialize_brush_settings_stream(std::string_view text) {
  return read_json_text(brush_settings, text);
}

std::string write_brush_settings_text(const json &brush) {
  return write_json_text(brush_settings, brush);
}

} // namespace settings
