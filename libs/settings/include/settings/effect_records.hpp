#pragma once
// The JSON forms of the layer-effect records and the values they are built from: the 34 blend
// modes and 8 colour modes, `Color`, `Gradient`, the gradient preset stops, `FxCommon`, contours
// and effect paints, and `Effect` itself (ten kinds, each a one-member object {kind: body}).
// The overlay kinds take only an object body; the others an object or an array.

#include "settings/json_error.hpp"
#include "settings/schema.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>

namespace settings {

// The blend modes as an object, for the tables of other records.
extern const Type blend_mode_record;
extern const Type color_record;
extern const Type effect_list_record;
extern const Type gradient_preset_record;

const Type &blend_mode_type() noexcept;
const Type &color_mode_type() noexcept;
const Type &color_type() noexcept;
const Type &gradient_type() noexcept;
const Type &preset_stops_type() noexcept;
// {name, stops, opacity}: colour stops that may stand for the foreground or background colour.
const Type &gradient_preset_type() noexcept;
const Type &fx_common_type() noexcept;
const Type &contour_type() noexcept;
const Type &fx_paint_type() noexcept;
const Type &effect_type() noexcept;
const Type &effect_list_type() noexcept;

[[nodiscard]] std::expected<nlohmann::json, JsonError> deserialize_effect(const nlohmann::json &v);
nlohmann::json serialize_effect(const nlohmann::json &effect);

} // namespace settings
