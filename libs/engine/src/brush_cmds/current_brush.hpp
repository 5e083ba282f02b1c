#pragma once
// The engine's current brush and its preset list, as the brush commands and the painting
// commands read and change them.

#include "engine/engine.hpp"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

namespace engine {

// The brush settings record with every field at its default.
const nlohmann::json &default_brush_record();

// The current brush (the defaults until one is set).
const nlohmann::json &current_brush(const Engine &engine);

// Makes `brush` the current brush and raises the brush revision.
void set_current_brush(Engine &engine, nlohmann::json brush);

// The net change of the current brush-change group: what the current brush changes relative to
// the brush from before the group's first edit; none without a group.
std::optional<nlohmann::json> brush_group_change(const Engine &engine);

// The engine's brush presets, [BrushPreset] in display order (empty without a preset record).
const nlohmann::json &brush_preset_list(const Engine &engine);
// The list to change; its change counter is raised, so the preset store saves it.
nlohmann::json &edit_brush_preset_list(Engine &engine);
// Puts the preset in place of the first of its name (ASCII case ignored), or at the end.
void upsert_brush_preset(Engine &engine, nlohmann::json preset);

} // namespace engine
