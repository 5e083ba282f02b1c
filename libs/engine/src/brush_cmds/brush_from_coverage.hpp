#pragma once
// A sampled brush made from a coverage image (0 no paint, 1 full paint): the tip is the
// smallest rectangle holding paint, as 16-bit samples.

#include "engine/engine_error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <span>
#include <string_view>

namespace engine {

inline constexpr std::uint32_t kMaxBrushTipSide = 2500;

// The brush settings record of a new sampled brush whose tip ({"sampled": tile}) is the painted
// part of `coverage`, width × height values row by row (missing values count as 0). Fails with
// InvalidParams of `command`: "the pixels contain no paint (all white or transparent)" or "too
// large for a brush tip ({}×{}; max {} px)".
[[nodiscard]] EngineResult<nlohmann::json> brush_from_coverage(std::string_view command,
                                                               std::span<const float> coverage,
                                                               std::uint32_t width,
                                                               std::uint32_t height);

} // namespace engine
