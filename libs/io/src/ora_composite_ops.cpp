/*
 * Translates between blend modes and the composite-op names of OpenRaster's stack.xml. Writing
 * indexes one table by the mode's numeric value; reading searches two others by name, one for svg
 * names and one for Krita ids, and returns a verdict along with the mode. The two directions are
 * not mirror images: Xor is written as svg:src-over yet can be read from krita:xor, and SoftLight
 * is written as svg:soft-light, which reads back as SoftLight with the verdict Approximated.
 */
#include "io/ora_composite_ops.hpp"

#include <array>
#include <utility>

namespace io {
namespace {

using doc::BlendMode;

// In BlendMode order.
constexpr std::array<std::string_view, color::kBlendModeCount> kWritten = {
    "svg:src-over",
    "svg:src-over",
    "krita:dissolve",
    "svg:darken",
    "svg:multiply",
    "svg:color-burn",
    "krita:linear_burn",
    "krita:darker color",
    "svg:lighten",
    "svg:screen",
    "svg:color-dodge",
    "svg:plus",
    "krita:lighter color",
    "svg:overlay",
    "svg:soft-light",
    "svg:hard-light",
    "krita:vivid_light",
    "krita:linear light",
    "krita:pin_light",
    "krita:hard_mix_photoshop",
    "svg:difference",
    "krita:exclusion",
    "krita:subtract",
    "krita:divide",
    "svg:hue",
    "svg:saturation",
    "svg:color",
    "svg:luminosity",
    "krita:reflect",
    "krita:glow",
    "krita:negation",
    "svg:src-over",
    "svg:src-over",
    "svg:src-over",
};

// One row of a reading table. A row that gives no verdict counts as Exact, so an imperfect match
// has to say Approximated itself.
struct Named {
  std::string_view name;
  BlendMode mode;
  BlendVerdict verdict = BlendVerdict::Exact;
};

// Names with their prefix, since ora_blend_mode passes them on uncut.
constexpr std::array kSvg = {
    Named{"svg:src-over", BlendMode::Normal},
    Named{"svg:multiply", BlendMode::Multiply},
    Named{"svg:screen", BlendMode::Screen},
    Named{"svg:overlay", BlendMode::Overlay},
    Named{"svg:darken", BlendMode::Darken},
    Named{"svg:lighten", BlendMode::Lighten},
    Named{"svg:color-dodge", BlendMode::ColorDodge},
    Named{"svg:color-burn", BlendMode::ColorBurn},
    Named{"svg:hard-light", BlendMode::HardLight},
    Named{"svg:soft-light", BlendMode::SoftLight, BlendVerdict::Approximated},
    Named{"svg:difference", BlendMode::Difference},
    Named{"svg:exclusion", BlendMode::Exclusion},
    Named{"svg:plus", BlendMode::LinearDodge},
    Named{"svg:color", BlendMode::Color},
    Named{"svg:luminosity", BlendMode::Luminosity},
    Named{"svg:hue", BlendMode::Hue},
    Named{"svg:saturation", BlendMode::Saturation},
};

// Ids as they follow the krita: prefix. Spaces and underscores are part of the spelling: "linear
// light" matches, "linear_light" does not.
constexpr std::array kKrita = {
    Named{"normal", BlendMode::Normal},
    Named{"dissolve", BlendMode::Dissolve},
    Named{"darken", BlendMode::Darken},
    Named{"multiply", BlendMode::Multiply},
    Named{"burn", BlendMode::ColorBurn},
    Named{"linear_burn", BlendMode::LinearBurn},
    Named{"darker color", BlendMode::DarkerColor},
    Named{"lighten", BlendMode::Lighten},
    Named{"screen", BlendMode::Screen},
    Named{"dodge", BlendMode::ColorDodge},
    Named{"add", BlendMode::LinearDodge},
    Named{"linear_dodge", BlendMode::LinearDodge},
    Named{"lighter color", BlendMode::LighterColor},
    Named{"overlay", BlendMode::Overlay},
    Named{"soft_light", BlendMode::SoftLight},
    Named{"soft_light_svg", BlendMode::SoftLight, BlendVerdict::Approximated},
    Named{"hard_light", BlendMode::HardLight},
    Named{"vivid_light", BlendMode::VividLight},
    Named{"linear light", BlendMode::LinearLight},
    Named{"pin_light", BlendMode::PinLight},
    Named{"hard_mix_photoshop", BlendMode::HardMix},
    Named{"hard mix", BlendMode::HardMix, BlendVerdict::Approximated},
    Named{"diff", BlendMode::Difference},
    Named{"exclusion", BlendMode::Exclusion},
    Named{"subtract", BlendMode::Subtract},
    Named{"divide", BlendMode::Divide},
    Named{"hue", BlendMode::Hue},
    Named{"saturation", BlendMode::Saturation},
    Named{"color", BlendMode::Color},
    Named{"luminize", BlendMode::Luminosity},
    Named{"reflect", BlendMode::Reflect},
    Named{"glow", BlendMode::Glow},
    Named{"negation", BlendMode::Negation},
    Named{"xor", BlendMode::Xor, BlendVerdict::Approximated},
};

template <std::size_t N>
ReadBlend look_up(const std::array<Named, N> &table, std::string_view name) noexcept {
  for (const Named &row : table)
    if (row.name == name)
      return {row.mode, row.verdict};
  // No row matched, which includes an empty name. Normal alone would look like a real
  // svg:src-over, so the Unsupported verdict carries the difference.
  return {BlendMode::Normal, BlendVerdict::Unsupported};
}

} // namespace

std::string_view ora_composite_op(BlendMode mode) noexcept {
  const auto index = static_cast<std::size_t>(mode);
  // A value past the table's end falls back to entry 1, svg:src-over, instead of reading out of
  // bounds.
  return index < kWritten.size() ? kWritten[index] : kWritten[1];
}

// PassThrough also goes out as svg:src-over but is not listed, because write_group keeps it in the
// isolation attribute.
bool ora_mode_is_unwritable(BlendMode mode) noexcept {
  return mode == BlendMode::Xor || mode == BlendMode::PaintNetColorBurn ||
         mode == BlendMode::PaintNetColorDodge;
}

ReadBlend krita_blend_mode(std::string_view id) noexcept { return look_up(kKrita, id); }

ReadBlend ora_blend_mode(std::string_view composite_op) noexcept {
  constexpr std::string_view krita = "krita:";
  // "krita:linear light" is cut to "linear light" and found as LinearLight. Other names are
  // searched whole, so a bare "multiply" ends as Unsupported.
  if (composite_op.starts_with(krita))
    return krita_blend_mode(composite_op.substr(krita.size()));
  return look_up(kSvg, composite_op);
}

} // namespace io
