#pragma once
// The colour parameter of "layer.fill.solidColor.set", also read by the canvas and the Layers
// panel to show a pending Solid Color choice live. Three forms: "#rrggbb" or "#rrggbbaa" text
// (one optional "#"), an array [r, g, b, a?] of numbers within 0..1, or a stored colour object
// {mode, c, alpha}. Text and array forms are RGB colours converted to the document's mode and
// keep the current colour's alpha when they carry none; a stored colour is used as it is, mode
// included. Every error is InvalidParams of "layer.fill.solidColor.set", whoever calls it.

#include "engine/engine_error.hpp"

#include "color/color_value.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string_view>

namespace engine {

inline constexpr std::string_view kSolidColorSet = "layer.fill.solidColor.set";

// InvalidParams of "layer.fill.solidColor.set" with `message`.
EngineError solid_color_invalid_params(std::string_view message);

[[nodiscard]] EngineResult<color::Color> parse_color_param(const nlohmann::json &value,
                                                           const color::Color &current,
                                                           color::ColorMode target);

} // namespace engine
