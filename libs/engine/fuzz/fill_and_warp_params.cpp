// Outside JSON as the colour of "layer.fill.solidColor.set" and as the warp parameters: every
// colour read is finite with its alpha within 0..1 and every refusal is an InvalidParams error
// of that command; every warp read that carries a mesh carries a usable one, and every refusal
// names the calling command. Nothing may crash.

#include "../src/warp_cmds/warp_params.hpp"

#include "engine/solid_color_param.hpp"

#include "color/color_value.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using nlohmann::json;

void check_colour(const json &value, color::ColorMode mode) {
  const color::Color current{color::ColorMode::Rgb, {0.5f, 0.5f, 0.5f, 0}, 0.5f};
  const auto read = engine::parse_color_param(value, current, mode);
  if (!read) {
    if (read.error().kind != engine::EngineError::Kind::InvalidParams ||
        read.error().id != engine::kSolidColorSet)
      __builtin_trap();
    return;
  }
  for (const float component : read->c)
    if (!std::isfinite(component))
      __builtin_trap();
  if (!(read->alpha >= 0.0f && read->alpha <= 1.0f))
    __builtin_trap();
}

void check_warp(const json &params) {
  constexpr std::string_view command = "edit.transform.warp";
  const auto warp = engine::parse_warp_params(command, params, {0, 0, 64, 32});
  if (!warp) {
    if (warp.error().kind != engine::EngineError::Kind::InvalidParams || warp.error().id != command)
      __builtin_trap();
    return;
  }
  if (warp->mesh && !geom::mesh_is_valid(*warp->mesh))
    __builtin_trap();
  if (warp->style == geom::WarpStyle::Custom && !params.contains("warp") && !warp->mesh)
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const json value = json::parse(data, data + size, nullptr, false);
  if (value.is_discarded())
    return 0;
  for (const auto mode : {color::ColorMode::Rgb, color::ColorMode::Grayscale,
                          color::ColorMode::Cmyk, color::ColorMode::Lab})
    check_colour(value, mode);
  check_warp(value);
  check_warp({{"mesh", value}});
  check_warp({{"warp", value}});
  check_warp({{"style", "custom"}, {"grid", value}});
  return 0;
}
