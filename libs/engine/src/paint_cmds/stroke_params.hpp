#pragma once
// The stroke parameters that "paint.stroke", "paint.pencil" and their live strokes share: the
// input points, the brush they paint with, and the paint mode. Every error is InvalidParams of
// the command id given ("invalid parameters for `{}`: {}").
//
// The brush starts from the engine's current brush, or from the "preset" it names picked over
// the current brush; a "brush" object is merged over it and its stored tips are loaded; the
// single keys "size" (at least 0.5), "hardness", "opacity", "flow" (0..1), "spacing" (0.01..10)
// and "smoothing" follow when they are numbers; "color" is the paint colour (default the
// foreground), the background colour is the engine's; "erase" is taken only from the
// parameters; "seed" is the parameter when it is an unsigned integer, else derived from
// the text of "points", so a replayed stroke paints the same pixels.

#include "engine/engine.hpp"
#include "engine/engine_error.hpp"

#include "paint/brush.hpp"
#include "paint/stroke_point.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace engine {

inline constexpr double kMaxPointCoordinate = 1000000;

// One element of "points": [x, y, pressure?, tiltX?, tiltY?, rotation?, timeMs?, wheel?] or an
// object with those keys ("time" for the time); none when it cannot be read.
std::optional<paint::StrokePoint> parse_stroke_point(const nlohmann::json &value);

[[nodiscard]] EngineResult<std::vector<paint::StrokePoint>>
parse_paint_points(const nlohmann::json &params, std::string_view command);

// Every x and y finite and within ±1000000.
[[nodiscard]] EngineResult<void> validate_points(std::span<const paint::StrokePoint> points,
                                                 std::string_view command);

[[nodiscard]] EngineResult<paint::BrushSettings>
stroke_brush_from_params(const Engine &engine, const nlohmann::json &params,
                         std::string_view command);

// "mode" "clear" (any case) erases in Normal; another known blend-mode name sets the mode.
paint::BrushSettings apply_paint_mode_param(paint::BrushSettings brush,
                                            const nlohmann::json &params);

[[nodiscard]] EngineResult<paint::BrushSettings>
pencil_brush_from_params(const Engine &engine, const nlohmann::json &params);

// The seed of a stroke without "seed": FNV-1a of the compact text of "points", mixed.
std::uint64_t derived_stroke_seed(const nlohmann::json &params);

} // namespace engine
