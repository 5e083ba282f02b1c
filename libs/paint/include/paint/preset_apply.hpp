#pragma once
// Picking a brush preset: the brush settings to paint with after the pick, and finding a preset
// by name.
//
// Both work on the JSON form of the brush settings record (settings/brush_settings.hpp, every
// key present), the form in which the engine keeps its current brush and its preset list. The
// section locks ("locks") of the current settings say which sections survive a change of
// preset; smoothing always stays as the user set it, and protect texture keeps the current
// texture pattern and scale across textured presets. Neither function fails or changes its
// inputs.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>
#include <string_view>

namespace paint {

// The preset's settings with each section that `current` locks taken from `current`; the
// result's "smoothing" and "locks" are always those of `current`.
nlohmann::json apply_preset_to_settings(const nlohmann::json &preset,
                                        const nlohmann::json &current);

// The index of the first preset of the list ([{"name": text, ...}]) whose name equals `name`
// with ASCII letters compared without regard to case; none when there is no such preset.
std::optional<std::size_t> find_preset_by_name(const nlohmann::json &presets,
                                               std::string_view name);

} // namespace paint
