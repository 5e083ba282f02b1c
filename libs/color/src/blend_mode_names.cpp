#include "color/blend_mode_names.hpp"

#include <algorithm>
#include <array>

namespace color {
namespace {

struct BlendModeNames {
  std::string_view stored;
  std::string_view display;
};

constexpr std::array<BlendModeNames, kBlendModeCount> kBlendModeNames{{
    {"PassThrough", "Pass Through"},
    {"Normal", "Normal"},
    {"Dissolve", "Dissolve"},
    {"Darken", "Darken"},
    {"Multiply", "Multiply"},
    {"ColorBurn", "Color Burn"},
    {"LinearBurn", "Linear Burn"},
    {"DarkerColor", "Darker Color"},
    {"Lighten", "Lighten"},
    {"Screen", "Screen"},
    {"ColorDodge", "Color Dodge"},
    {"LinearDodge", "Linear Dodge (Add)"},
    {"LighterColor", "Lighter Color"},
    {"Overlay", "Overlay"},
    {"SoftLight", "Soft Light"},
    {"HardLight", "Hard Light"},
    {"VividLight", "Vivid Light"},
    {"LinearLight", "Linear Light"},
    {"PinLight", "Pin Light"},
    {"HardMix", "Hard Mix"},
    {"Difference", "Difference"},
    {"Exclusion", "Exclusion"},
    {"Subtract", "Subtract"},
    {"Divide", "Divide"},
    {"Hue", "Hue"},
    {"Saturation", "Saturation"},
    {"Color", "Color"},
    {"Luminosity", "Luminosity"},
    {"Reflect", "Reflect"},
    {"Glow", "Glow"},
    {"Negation", "Negation"},
    {"Xor", "XOR"},
    {"PaintNetColorBurn", "Color Burn (Paint.NET)"},
    {"PaintNetColorDodge", "Color Dodge (Paint.NET)"},
}};

const BlendModeNames &names_of(BlendMode mode) noexcept {
  const auto index = static_cast<std::size_t>(mode);
  return kBlendModeNames[index < kBlendModeNames.size() ? index : 1];
}

} // namespace

std::string_view blend_mode_name(BlendMode mode) noexcept { return names_of(mode).stored; }

std::string_view blend_mode_display_name(BlendMode mode) noexcept { return names_of(mode).display; }

std::optional<BlendMode> parse_blend_mode_name(std::string_view name) noexcept {
  const auto it = std::ranges::find(kBlendModeNames, name, &BlendModeNames::stored);
  if (it == kBlendModeNames.end())
    return std::nullopt;
  return static_cast<BlendMode>(it - kBlendModeNames.begin());
}

} // namespace color
