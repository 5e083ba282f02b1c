#pragma once
// The sequential-dab tools of the painting commands, as far as this build has them: Blur and
// Sharpen. A tool's settings are read once from the command's parameters; the dab processor
// made from them serves every dab of one stroke, in stroke order, each call changing one work
// block in place (a block sees what the previous dabs left in it).
//
// Tool keys: "strength" a number clamped to 1..100, used as 0.01..1 (anything else counts as
// 50); "protectDetail" a boolean (anything else counts as true). The blur sigma is 0.03 x the
// stroke's brush size, limited to 1..4.

#include "channel_cmds/blur_sharpen_dab.hpp"
#include "engine/engine_error.hpp"

#include "pixel/pixel_format.hpp"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <string_view>

namespace engine {

struct DabTool {
  std::string_view step_name;
  bool sharpen = false;
  float brush_size = 1;
  float strength_percent = 50;
  bool protect_detail = true;
};

using DabProcessor = std::function<void(WorkBlock, const Dab &)>;

// Fails with InvalidParams "not a sequential-dab tool" for an id other than "paint.blur" and
// "paint.sharpen".
[[nodiscard]] EngineResult<DabTool> parse_dab_tool(std::string_view command,
                                                   const nlohmann::json &params, float brush_size);

// `spacing` is the brush spacing as a fraction of its size.
DabProcessor make_dab_processor(const DabTool &tool, const color::PixelFormat &format,
                                float spacing);

// How far a dab's filter reads around the dab, in pixels.
std::int32_t dab_filter_margin(const DabTool &tool) noexcept;

} // namespace engine
