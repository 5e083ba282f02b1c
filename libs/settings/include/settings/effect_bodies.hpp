#pragma once
// The named readers and writers of the layer-effect bodies and the records they are built from
// (shadow, glow, FxCommon, Color, Gradient, Contour, FxPaint, the bevel's optional contour and
// texture sections, a custom shape's path), over the tables of effect_records.hpp: one reader
// and one writer per record, whatever name a caller reaches it by.
//
// Each reader takes a parsed JSON value and gives the record's canonical value or the first
// error. The writers give or add what the record writer gives: every key of the record (a custom
// contour's "corners" only when it holds flags), held in ascending byte order, floats widened
// from 32 bits, a non-finite one as null. The values they are given are records as read, so
// writing cannot fail.

#include "settings/json_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <string_view>

namespace settings {

using BodyResult = std::expected<nlohmann::json, JsonError>;

[[nodiscard]] BodyResult deserialize_shadow(const nlohmann::json &value);
[[nodiscard]] BodyResult deserialize_glow(const nlohmann::json &value);
[[nodiscard]] BodyResult deserialize_fx_common(const nlohmann::json &value);
[[nodiscard]] BodyResult deserialize_color(const nlohmann::json &value);
[[nodiscard]] BodyResult deserialize_gradient(const nlohmann::json &value);
[[nodiscard]] BodyResult deserialize_contour(const nlohmann::json &value);
[[nodiscard]] BodyResult deserialize_fx_paint(const nlohmann::json &value);
// null gives null (a bevel without the section).
[[nodiscard]] BodyResult deserialize_bevel_contour(const nlohmann::json &value);
[[nodiscard]] BodyResult deserialize_bevel_texture(const nlohmann::json &value);
// An array of exactly two numbers, each held as a 32-bit float.
[[nodiscard]] BodyResult deserialize_float_pair(const nlohmann::json &value);

// The effect entry {kind: body}; `kind` is "DropShadow" or "InnerShadow" for a shadow,
// "OuterGlow" or "InnerGlow" for a glow.
nlohmann::json shadow_variant_to_json(std::string_view kind, const nlohmann::json &shadow);
nlohmann::json glow_variant_to_json(std::string_view kind, const nlohmann::json &glow);

nlohmann::json color_to_json_value(const nlohmann::json &color);
nlohmann::json gradient_to_json(const nlohmann::json &gradient);
nlohmann::json fx_common_to_json(const nlohmann::json &common);

// A contour under `key` ("contour" for shadows, glows and bevel contours).
void write_contour_field(nlohmann::json &object, std::string_view key,
                         const nlohmann::json &contour);
// An effect paint under "paint".
void write_fx_paint_field(nlohmann::json &object, const nlohmann::json &paint);
// A bevel's "contour" and "texture": the section, or null when the bevel has none.
void write_bevel_contour_field(nlohmann::json &object, const nlohmann::json &bevel_contour);
void write_bevel_texture_field(nlohmann::json &object, const nlohmann::json &bevel_texture);
// A custom shape preset's "path".
void write_shape_path_field(nlohmann::json &object, const nlohmann::json &path);

} // namespace settings
