/*
 * Reads the blending parameters into one record, starting from Multiply, scale 1 and offset 0.
 * Missing or wrongly typed values keep these defaults and numbers out of range are clamped; only
 * an unusable blending name is an error.
 */
#include "channel_cmds/channel_blend.hpp"

#include "engine/blend_mode_param.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

namespace engine {
namespace {

using color::BlendMode;

// Refuses modes that cannot be computed from one channel's base and source values alone.
bool per_channel(BlendMode mode) {
  return mode != BlendMode::PassThrough && mode != BlendMode::Dissolve &&
         !color::is_whole_colour_mode(mode);
}

double number_or(const nlohmann::json &params, const char *key, double fallback) {
  const auto it = params.find(key);
  return it != params.end() && it->is_number() ? it->get<double>() : fallback;
}

std::string ascii_lower(std::string text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return text;
}

} // namespace

std::expected<ChannelBlend, std::string> parse_channel_blending(const nlohmann::json &params) {
  ChannelBlend blend;
  if (!params.is_object())
    return blend;
  blend.scale = static_cast<float>(std::clamp(number_or(params, "scale", 1), 1.0, 2.0));
  // Offset arrives in 8-bit levels and is stored in plane units: 51 becomes 0.2.
  blend.offset =
      static_cast<float>(std::clamp(number_or(params, "offset", 0), -255.0, 255.0)) / 255.0f;
  const auto it = params.find("blending");
  if (it == params.end() || !it->is_string())
    return blend;
  const std::string name = ascii_lower(it->get<std::string>());
  // The arithmetic pair comes before any blend-mode name: "subtract" is not the Subtract mode.
  if (name == "subtract") {
    blend.kind = ChannelBlendKind::Subtract;
    return blend;
  }
  if (name == "add") {
    blend.kind = ChannelBlendKind::Add;
    return blend;
  }
  // The name is already lower case here, so the error text shows it that way.
  const auto mode = parse_blend_mode(name);
  if (!mode || !per_channel(*mode))
    return std::unexpected(fmt::format("unsupported blending `{}`", name));
  blend.mode = *mode;
  return blend;
}

} // namespace engine
