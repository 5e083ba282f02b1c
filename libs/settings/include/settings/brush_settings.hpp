#pragma once
// The brush settings record the painting commands take as "brush" and brush presets keep: 35
// fields with the option sections (shape dynamics, scattering, texture, dual brush, colour
// dynamics, transfer, pose, smoothing, section locks, mixer) and the `Dynamic` control of each
// varying property. Every key is optional; "pressure_size" and "pressure_opacity" are second
// spellings of "pressureSize" and "pressureOpacity".
//
// A response curve is held as the points the curve builder keeps: finite points clamped to
// 0..1, sorted by x, near-equal x merged, at most 16, y never falling; fewer than two points
// give the identity curve.

#include "settings/json_error.hpp"
#include "settings/schema.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <string>
#include <string_view>

namespace settings {

// The record as an object, for the tables of other records.
extern const Type brush_settings_record;

const Type &brush_settings_type() noexcept;
const Type &dynamic_type() noexcept;
const Type &brush_pattern_type() noexcept;
const Type &paint_sampling_type() noexcept;

[[nodiscard]] std::expected<nlohmann::json, JsonError>
deserialize_brush_settings(const nlohmann::json &value);
nlohmann::json serialize_brush_settings(const nlohmann::json &brush);
// The same writer under the name the painting commands use.
nlohmann::json brush_to_json(const nlohmann::json &brush);

// The brush read straight from JSON text (json_text_reader.hpp).
[[nodiscard]] std::expected<nlohmann::json, JsonError>
deserialize_brush_settings_stream(std::string_view text);
// The brush as compact JSON text: keys in declaration order, "square" only when true.
std::string write_brush_settings_text(const nlohmann::json &brush);

} // namespace settings
