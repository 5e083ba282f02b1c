#pragma once
// "Clear Brush Controls" of the Brush Settings panel menu, on the JSON form of the brush
// settings record (settings/brush_settings.hpp, every key present).
//
// Each section whose lock is clear goes back to the default record's values: the dynamics,
// scattering, texture (with the default procedural pattern), dual brush (round second tip),
// colour dynamics, transfer and pose records, and the switches noise, wet edges, build-up (with
// its rate back to 20) and protect texture. A locked section keeps its values; smoothing, the
// tip and its shape, the paint settings, the colours, the mixer, the locks and the seed never
// change. A value that is not an object (null stands for the default brush) comes back as it
// is. Never fails.

#include <nlohmann/json_fwd.hpp>

namespace ui {

[[nodiscard]] nlohmann::json clear_brush_controls(const nlohmann::json &brush);

} // namespace ui
