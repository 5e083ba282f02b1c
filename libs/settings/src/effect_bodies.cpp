/*
 * Reads and writes single parts of a layer effect, such as a shadow, a contour or a gradient,
 * without the effect around them. Shadow, glow and the two bevel parts are found by name in the
 * effect table; the other types come from their own accessors. Readers return the value or an
 * error, while writers return JSON or set one member of an object that the caller supplies.
 */
#include "settings/effect_bodies.hpp"

#include "settings/effect_records.hpp"
#include "settings/path_records.hpp"
#include "settings/record_reader.hpp"
#include "settings/record_writer.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

namespace settings {
namespace {

using json = nlohmann::json;

// The body records are declared once, in the effect table; they are found there by the effect
// kind or the bevel key that holds them rather than declared a second time.
const Type &effect_body(std::string_view kind) {
  // The kind must be a variant that has a payload, because both the search result and the payload
  // are dereferenced at once.
  const auto variants = effect_type().variants;
  return *std::ranges::find(variants, kind, &Variant::name)->payload;
}

const Type &bevel_field(std::string_view key) {
  // For "contour" and "texture" this gives the optional type, not the bare record, so null is a
  // value these parts can take.
  const auto fields = effect_body("BevelEmboss").fields;
  return *std::ranges::find(fields, key, &Field::key)->type;
}

// InnerShadow has the same payload as DropShadow, so this one lookup serves both kinds; `glow`
// does the same for OuterGlow and InnerGlow.
const Type &shadow() { return effect_body("DropShadow"); }
const Type &glow() { return effect_body("OuterGlow"); }

// Puts the body under its kind, giving {"DropShadow": {...}}, the form in which the effect table
// holds an effect.
json entry(std::string_view kind, const Type &body, const json &value) {
  json out = json::object();
  out[std::string(kind)] = write_value(body, value);
  return out;
}

} // namespace

BodyResult deserialize_shadow(const json &value) { return read_value(shadow(), value); }
BodyResult deserialize_glow(const json &value) { return read_value(glow(), value); }
BodyResult deserialize_fx_common(const json &value) { return read_value(fx_common_type(), value); }
BodyResult deserialize_color(const json &value) { return read_value(color_type(), value); }
BodyResult deserialize_gradient(const json &value) { return read_value(gradient_type(), value); }
BodyResult deserialize_contour(const json &value) { return read_value(contour_type(), value); }
BodyResult deserialize_fx_paint(const json &value) { return read_value(fx_paint_type(), value); }
BodyResult deserialize_bevel_contour(const json &value) {
  return read_value(bevel_field("contour"), value);
}
BodyResult deserialize_bevel_texture(const json &value) {
  return read_value(bevel_field("texture"), value);
}
BodyResult deserialize_float_pair(const json &value) { return read_value(types::f32_pair, value); }

// The kind only names the member: the body is written as a shadow whatever is passed, so the
// caller must pass a shadow kind.
json shadow_variant_to_json(std::string_view kind, const json &value) {
  return entry(kind, shadow(), value);
}
json glow_variant_to_json(std::string_view kind, const json &value) {
  return entry(kind, glow(), value);
}

json color_to_json_value(const json &color) { return write_value(color_type(), color); }
json gradient_to_json(const json &gradient) { return write_value(gradient_type(), gradient); }
json fx_common_to_json(const json &common) { return write_value(fx_common_type(), common); }

// The caller gives the key because a contour sits under "contour" in a shadow but under
// "gloss_contour" in a bevel.
void write_contour_field(json &object, std::string_view key, const json &contour) {
  object[std::string(key)] = write_value(contour_type(), contour);
}
void write_fx_paint_field(json &object, const json &paint) {
  object["paint"] = write_value(fx_paint_type(), paint);
}
// Writes the bevel's own contour record, which has a range and anti-aliasing, and not the plain
// contour that write_contour_field handles.
void write_bevel_contour_field(json &object, const json &bevel_contour) {
  object["contour"] = write_value(bevel_field("contour"), bevel_contour);
}
void write_bevel_texture_field(json &object, const json &bevel_texture) {
  object["texture"] = write_value(bevel_field("texture"), bevel_texture);
}
void write_shape_path_field(json &object, const json &path) {
  object["path"] = write_value(path_type(), path);
}

} // namespace settings
