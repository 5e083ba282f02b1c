#pragma once
// A layer's blending options: blend mode, blend-if ranges and the advanced options, with their
// defaults and stored names. What the modes and options compute belongs to the compositors.

#include "color/blend_mode.hpp"
#include "color/blend_mode_names.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace doc {

using color::BlendMode;

// The stored names, kept with the modes themselves.
using color::blend_mode_name;
using color::parse_blend_mode_name;

// A (low, high) pair on 0..255.
using BlendLimit = std::pair<std::uint8_t, std::uint8_t>;

struct BlendRange {
  BlendLimit black{0, 0};
  BlendLimit white{255, 255};
  friend bool operator==(const BlendRange &, const BlendRange &) = default;
};

// This layer's range and the underlying layers' range of one channel.
struct BlendIfChannel {
  BlendRange this_layer;
  BlendRange underlying;
  friend bool operator==(const BlendIfChannel &, const BlendIfChannel &) = default;
};

// Entry 0 is the composite, entry i >= 1 colour channel i. Missing entries are the full range;
// edits through set_blend_if_channel keep no trailing default entries.
struct BlendIf {
  std::vector<BlendIfChannel> ranges;
  friend bool operator==(const BlendIf &, const BlendIf &) = default;
};

enum class Knockout : std::uint8_t { None = 0, Shallow = 1, Deep = 2 };

inline constexpr std::array<std::string_view, 3> knockout_names{"none", "shallow", "deep"};

struct AdvancedBlending {
  Knockout knockout = Knockout::None;
  bool blendInterior = false;
  bool blendClipped = true;
  bool transparencyShapes = true;
  bool layerMaskHidesEffects = false;
  bool vectorMaskHidesEffects = false;
  friend bool operator==(const AdvancedBlending &, const AdvancedBlending &) = default;
};

// Stores the entry at `index`, first padding with defaults, then drops trailing defaults.
void set_blend_if_channel(std::vector<BlendIfChannel> &ranges, std::size_t index,
                          const BlendIfChannel &entry);

// True when every entry (and so an empty list) is the full range for both layers.
bool blend_if_is_default(const BlendIf &blend_if) noexcept;

// "none", "shallow" or "deep" in any ASCII case; anything else is none.
[[nodiscard]] std::optional<Knockout> parse_knockout(std::string_view text) noexcept;

} // namespace doc
