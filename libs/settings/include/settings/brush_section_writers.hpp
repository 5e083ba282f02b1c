#pragma once
// The named writers of the brush option sections, over the brush record's own tables.
//
// The value writers add one member to a JSON object under construction (the brush, or the
// section that holds the value): the section, `Dynamic`, combine mode or tip as the record
// writer gives it (every key, held sorted). The text writers append one member "key":value to a
// JSON object being written as compact text, preceded by a comma unless it is the first, with the
// keys in declaration order. None of them can fail.

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace settings {

void serialize_brush_shape_dynamics(nlohmann::json &object, const nlohmann::json &section);
void serialize_brush_scattering(nlohmann::json &object, const nlohmann::json &section);
void serialize_brush_texture(nlohmann::json &object, const nlohmann::json &section);
void serialize_brush_dual_brush(nlohmann::json &object, const nlohmann::json &section);
void serialize_brush_color_dynamics(nlohmann::json &object, const nlohmann::json &section);
void serialize_brush_transfer(nlohmann::json &object, const nlohmann::json &section);
void serialize_brush_pose(nlohmann::json &object, const nlohmann::json &section);
void serialize_brush_smoothing(nlohmann::json &object, const nlohmann::json &section);
void serialize_brush_locks(nlohmann::json &object, const nlohmann::json &section);
void serialize_brush_mixer(nlohmann::json &object, const nlohmann::json &section);

// A `Dynamic` under `key`.
void serialize_brush_dynamic(nlohmann::json &object, std::string_view key,
                             const nlohmann::json &dynamic);
// A texture or dual brush combine mode under "mode".
void serialize_brush_combine_mode(nlohmann::json &object, const nlohmann::json &mode);
// A brush tip reference under "tip".
void serialize_brush_tip(nlohmann::json &object, const nlohmann::json &tip);

void write_dynamic_field(std::string &out, bool first, std::string_view key,
                         const nlohmann::json &dynamic);
void write_combine_mode_field(std::string &out, bool first, const nlohmann::json &mode);
void write_tip_field(std::string &out, bool first, const nlohmann::json &tip);

} // namespace settings
