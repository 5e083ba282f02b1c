#include "doc/blending.hpp"

#include "ascii.hpp"

#include <algorithm>

namespace doc {
namespace {

constexpr std::array<std::string_view, color::blend_mode_count> blend_mode_names{
    "PassThrough",
    "Normal",
    "Dissolve",
    "Darken",
    "Multiply",
    "ColorBurn",
    "LinearBurn",
    "DarkerColor",
    "Lighten",
    "Screen",
    "ColorDodge",
    "LinearDodge",
    "LighterColor",
    "Overlay",
    "SoftLight",
    "HardLight",
    "VividLight",
    "LinearLight",
    "PinLight",
    "HardMix",
    "Difference",
    "Exclusion",
    "Subtract",
    "Divide",
    "Hue",
    "Saturation",
    "Color",
    "Luminosity",
    "Reflect",
    "Glow",
    "Negation",
    "Xor",
    "PaintNetColorBurn",
    "PaintNetColorDodge"};

} // namespace

std::string_view blend_mode_name(BlendMode mode) noexcept {
  return blend_mode_names[static_cast<std::size_t>(mode)];
}

std::optional<BlendMode> parse_blend_mode_name(std::string_view name) noexcept {
  const auto it = std::ranges::find(blend_mode_names, name);
  if (it == blend_mode_names.end())
    return std::nullopt;
  return static_cast<BlendMode>(it - blend_mode_names.begin());
}

void set_blend_if_channel(std::vector<BlendIfChannel> &ranges, std::size_t index,
                          const BlendIfChannel &entry) {
  if (ranges.size() < index + 1)
    ranges.resize(index + 1);
  ranges[index] = entry;
  while (!ranges.empty() && ranges.back() == BlendIfChannel{})
    ranges.pop_back();
}

bool blend_if_is_default(const BlendIf &blend_if) noexcept {
  return std::ranges::all_of(blend_if.ranges,
                             [](const BlendIfChannel &c) { return c == BlendIfChannel{}; });
}

std::optional<Knockout> parse_knockout(std::string_view text) noexcept {
  for (std::size_t i = 0; i < knockout_names.size(); ++i)
    if (ascii_iequals(text, knockout_names[i]))
      return static_cast<Knockout>(i);
  return std::nullopt;
}

} // namespace doc
