/*
 * Supplies the built-in tool presets as JSON and checks names given to presets. The preset list is
 * assembled from small helpers on first use and then shared by reference, while name checking
 * trims first and applies its limits to what remains.
 */
#include "presets/tool_presets.hpp"

#include "settings/unicode_text.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace engine {
namespace {

using json = nlohmann::json;

constexpr std::size_t kMaxPresetName = 255;

// The brush options of a built-in preset: 32-bit values widened, as the brush writer gives them.
json brush_options(float size, float hardness) {
  // The float is widened without rounding to a neat decimal, so a hardness of 0.2f is held as
  // about 0.200000003.
  return {{"brush",
           {{"size", static_cast<double>(size)}, {"hardness", static_cast<double>(hardness)}}}};
}

json tool_preset(const char *name, const char *tool, json options) {
  return {{"name", name}, {"tool", tool}, {"options", std::move(options)}};
}

} // namespace

const json &builtin_tool_presets() {
  // A function-local static is initialised once even when threads race to it. Callers get a
  // reference to that one list and must copy it to change anything.
  static const json presets = json::array({
      tool_preset("Soft Round 100 px", "brush", brush_options(100, 0)),
      tool_preset("Hard Round 12 px", "brush", brush_options(12, 1)),
      tool_preset("Soft Eraser 60 px", "eraser", brush_options(60, 0)),
      tool_preset("Radial Gradient", "gradient", {{"toolOptions", {{"gradient_style", "radial"}}}}),
      tool_preset("Clone Soft 40 px", "cloneStamp", brush_options(40, 0.2f)),
  });
  return presets;
}

EngineResult<std::string> validate_preset_name(std::string_view name, std::string_view command) {
  const std::string_view trimmed = settings::trim_unicode_space(name);
  if (trimmed.empty())
    return std::unexpected(
        EngineError::invalid_params(std::string(command), "the preset name is empty"));
  // Surrounding space does not count towards the limit, and neither do extra UTF-8 bytes: 255
  // two-byte characters take 510 bytes and still pass.
  if (settings::code_point_count(trimmed) > kMaxPresetName)
    return std::unexpected(EngineError::invalid_params(
        std::string(command),
        fmt::format("preset names are at most {} characters", kMaxPresetName)));
  return std::string(trimmed);
}

} // namespace engine
