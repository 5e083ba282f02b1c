/*
 * Reads the blur or sharpen settings from a request, then derives from them the function that
 * filters one dab and the margin of pixels it needs. Both take the same tool and brush size, so
 * the margin matches the filter that will run.
 */
#include "paint_cmds/dab_tool.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace engine {

EngineResult<DabTool> parse_dab_tool(std::string_view command, const nlohmann::json &params,
                                     float brush_size) {
  if (command != "paint.blur" && command != "paint.sharpen")
    return std::unexpected(invalid_params_error(std::string(command), "not a sequential-dab tool"));
  DabTool tool;
  tool.sharpen = command == "paint.sharpen";
  tool.step_name = blur_sharpen_step_name(tool.sharpen);
  tool.brush_size = brush_size;
  // A strength of 0 becomes 1 and 250 becomes 100, while the text "80" is ignored and leaves the
  // default.
  if (const auto it = params.find("strength"); it != params.end() && it->is_number())
    tool.strength_percent = std::clamp(it->get<float>(), 1.0f, 100.0f);
  if (const auto it = params.find("protectDetail"); it != params.end() && it->is_boolean())
    tool.protect_detail = it->get<bool>();
  return tool;
}

DabProcessor make_dab_processor(const DabTool &tool, const color::PixelFormat &format,
                                float spacing) {
  const BlurSharpenSettings settings =
      blur_sharpen_settings(tool.sharpen, tool.brush_size, tool.strength_percent, spacing * 100,
                            tool.protect_detail, format.alpha, format.color_channels());
  // The settings are captured by value, so the processor may outlive the tool and format it was
  // made from.
  return [settings](WorkBlock block, const Dab &dab) { blur_sharpen_dab(settings, block, dab); };
}

std::int32_t dab_filter_margin(const DabTool &tool) noexcept {
  // Sharpening blurs with sigma 1, within the reach of the smallest tool sigma.
  const float sigma =
      blur_sharpen_settings(tool.sharpen, tool.brush_size, 50, 25, true, false, 1).sigma;
  // Three sigmas rounded up, plus one spare pixel: blur with a brush of 100 has sigma 3 and a
  // margin of 10. The fixed arguments above do not depend on the request, as only sigma is used.
  return static_cast<std::int32_t>(std::ceil(3 * sigma)) + 1;
}

} // namespace engine
