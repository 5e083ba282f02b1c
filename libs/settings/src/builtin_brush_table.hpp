#pragma once
// The rows of the built-in brush table: group, name, the changes a row makes to the base brush
// (a JSON object merged over it) and the generated image of its tip or dual-brush tip.

#include <cstdint>
#include <span>
#include <string_view>

namespace settings {

enum class TipImage : std::uint8_t {
  none, // the round tip
  chalk,
  charcoal,
  bristle,
  rake,
  sponge,
  dot_cluster,
  grass,
  leaf,
  sparkle,
};

struct GeneratedTipSpec {
  TipImage image = TipImage::none;
  std::uint32_t side = 0;
  std::uint32_t seed = 0;
  std::uint32_t count = 0; // tines, dots or blades
  bool dual = false;       // the dual brush's tip rather than the main tip
};

struct BuiltinBrushRow {
  std::string_view group;
  std::string_view name;
  std::string_view changes;
  GeneratedTipSpec tip{};
};

std::span<const BuiltinBrushRow> builtin_brush_rows() noexcept;

} // namespace settings
