#pragma once
// The live stroke of the Color Replacement tool ("paint.colorReplacement"): its parameters, its
// opening and its batches. The stroke always paints the layer's pixels; every error but "no
// active layer", "no active document" and the locked-layer refusals is InvalidParams of
// "paint.colorReplacement".

#include "paint_cmds/live_stroke.hpp"

#include "paint/brush.hpp"
#include "paint/color_replacement.hpp"
#include "paint/stroke_point.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <span>
#include <vector>

namespace engine {

inline constexpr std::string_view kColorReplacementCommand = "paint.colorReplacement";

struct ColorReplacementParams {
  paint::BrushSettings brush;
  std::vector<paint::StrokePoint> points;
  paint::ColorReplacementOptions options; // tolerance already 0..1
  std::uint64_t layer = 0;
};

[[nodiscard]] EngineResult<ColorReplacementParams>
parse_color_replacement_params(const Engine &engine, const nlohmann::json &params);

// Opens the live stroke and paints its first batch.
[[nodiscard]] EngineResult<LiveStroke> begin_color_replacement_stroke(Engine &engine,
                                                                      const nlohmann::json &params);

// Steps the points into dabs and replaces colours under them in the working document's layer;
// gives the changed rectangle. On the first batch's follow-up call (no points) a single click's
// held dab is painted at once.
[[nodiscard]] EngineResult<geom::IntRect>
advance_special_stroke(LiveStroke &stroke, std::span<const paint::StrokePoint> points);

} // namespace engine
