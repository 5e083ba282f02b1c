#pragma once
// Adjustment records: the content of an adjustment layer and the parameters of the image
// adjustments. Plain values, copied and stored whole. Levels and curve values are fractions of
// full scale (0..1); the other values keep the adjustment commands' units.
//
// The lookup-table helpers that turn these records into tables are in doc/adjustment_tables.hpp.

#include "color/levels.hpp"
#include "doc/curve_point.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace doc {

// One Levels record is the same value the Levels kernel takes.
using color::LevelsChannel;

// Names the three channels of `per_channel`: RGB, CMY (black kept apart), or L, a, b.
enum class AdjustmentSpace : std::uint8_t { Rgb, Cmyk, Lab };

struct HueRange {
  float hue = 0;
  float saturation = 0;
  float lightness = 0;
  // Outer start, inner start, inner end, outer end, in degrees.
  std::array<float, 4> bounds{-45, -15, 15, 45};
  friend bool operator==(const HueRange &, const HueRange &) = default;
};

using Rgb3 = std::array<float, 3>;

struct BrightnessContrast {
  float brightness = 0;
  float contrast = 0;
  bool legacy = false;
  friend bool operator==(const BrightnessContrast &, const BrightnessContrast &) = default;
};

struct Levels {
  LevelsChannel master;
  std::array<LevelsChannel, 3> per_channel{};
  AdjustmentSpace space = AdjustmentSpace::Rgb;
  LevelsChannel black; // the black channel of a Cmyk adjustment
  friend bool operator==(const Levels &, const Levels &) = default;
};

struct Curves {
  std::vector<CurvePoint> master;
  std::array<std::vector<CurvePoint>, 3> per_channel;
  AdjustmentSpace space = AdjustmentSpace::Rgb;
  std::vector<CurvePoint> black;
  bool pencil = false; // drawn curves of 256 points each
  friend bool operator==(const Curves &, const Curves &) = default;
};

struct Exposure {
  float exposure = 0;
  float offset = 0;
  float gamma = 1;
  friend bool operator==(const Exposure &, const Exposure &) = default;
};

struct Vibrance {
  float vibrance = 0;
  float saturation = 0;
  friend bool operator==(const Vibrance &, const Vibrance &) = default;
};

// Reds, yellows, greens, cyans, blues, magentas.
std::array<HueRange, 6> default_hue_ranges();

struct HueSaturation {
  float hue = 0;        // shift -180..180, or the colourising hue 0..360
  float saturation = 0; // -100..100, or 0..100 when colourising
  float lightness = 0;
  bool colorize = false;
  std::array<HueRange, 6> ranges = default_hue_ranges();
  friend bool operator==(const HueSaturation &, const HueSaturation &) = default;
};

struct ColorBalance {
  // Cyan-red, magenta-green, yellow-blue, each -100..100.
  Rgb3 shadows{};
  Rgb3 midtones{};
  Rgb3 highlights{};
  bool preserve_luminosity = true;
  friend bool operator==(const ColorBalance &, const ColorBalance &) = default;
};

struct BlackWhite {
  // Percent of reds, yellows, greens, cyans, blues, magentas.
  std::array<float, 6> weights{40, 60, 40, 60, 20, 80};
  std::optional<Rgb3> tint;
  friend bool operator==(const BlackWhite &, const BlackWhite &) = default;
};

// The tint offered when tinting is switched on.
inline constexpr Rgb3 kBlackWhiteDefaultTint{225.0f / 255, 211.0f / 255, 179.0f / 255};

struct PhotoFilter {
  Rgb3 color{236.0f / 255, 138.0f / 255, 0};
  float density = 0.25f;
  bool preserve_luminosity = true;
  friend bool operator==(const PhotoFilter &, const PhotoFilter &) = default;
};

struct ChannelMixer {
  // Rows: red, green, blue outputs; columns: red, green, blue, constant, as fractions.
  std::array<std::array<float, 4>, 3> matrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
  bool monochrome = false;
  friend bool operator==(const ChannelMixer &, const ChannelMixer &) = default;
};

// The grey mix set when monochrome is switched on without one.
inline constexpr std::array<float, 4> kChannelMixerDefaultGrey{0.4f, 0.4f, 0.2f, 0};

struct ColorLookup {
  std::string name;
  std::shared_ptr<const std::vector<float>> lut; // samples, when a table is loaded
  std::uint32_t size = 0;                        // grid points per axis
  bool tetrahedral = false;
  bool dither = false;
  friend bool operator==(const ColorLookup &, const ColorLookup &) = default;
};

struct Invert {
  friend bool operator==(const Invert &, const Invert &) = default;
};

struct Posterize {
  std::uint32_t levels = 4;
  friend bool operator==(const Posterize &, const Posterize &) = default;
};

struct Threshold {
  float level = 128.0f / 255;
  friend bool operator==(const Threshold &, const Threshold &) = default;
};

struct GradientMapStop {
  float position = 0;
  Rgb3 color{};
  friend bool operator==(const GradientMapStop &, const GradientMapStop &) = default;
};

struct GradientMap {
  std::vector<GradientMapStop> stops{{0, {0, 0, 0}}, {1, {1, 1, 1}}};
  bool reverse = false;
  bool dither = false;
  friend bool operator==(const GradientMap &, const GradientMap &) = default;
};

struct SelectiveColor {
  bool relative = true;
  // Reds, yellows, greens, cyans, blues, magentas, whites, neutrals, blacks; each cyan, magenta,
  // yellow and black in percent.
  std::array<std::array<float, 4>, 9> adjustments{};
  friend bool operator==(const SelectiveColor &, const SelectiveColor &) = default;
};

// A PSD adjustment without a record of its own, written back unchanged.
struct UnsupportedAdjustment {
  std::string psd_key;
  std::vector<std::uint8_t> raw;
  friend bool operator==(const UnsupportedAdjustment &, const UnsupportedAdjustment &) = default;
};

// The alternative index is the stored kind value 0..16. Default-constructed alternatives hold
// the values the adjustment commands start a new adjustment from.
using Adjustment =
    std::variant<BrightnessContrast, Levels, Curves, Exposure, Vibrance, HueSaturation,
                 ColorBalance, BlackWhite, PhotoFilter, ChannelMixer, ColorLookup, Invert,
                 Posterize, Threshold, GradientMap, SelectiveColor, UnsupportedAdjustment>;

} // namespace doc
