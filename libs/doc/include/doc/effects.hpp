#pragma once
// Layer effect records: a layer style is a master switch and an ordered list of effects. Plain
// values; angles in degrees (light direction, y down), lengths in document pixels, percentages
// stored as fractions. Among effects of one kind the first listed is drawn on top.
// The records hold neutral values by default; the layer style commands fill in the values a
// new effect starts from.

#include "doc/blending.hpp"
#include "doc/color.hpp"
#include "doc/curve_point.hpp"
#include "doc/gradient.hpp"
#include "doc/shared_bytes.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace doc {

struct FxCommon {
  bool enabled = true;
  BlendMode blend = BlendMode::Normal;
  float opacity = 1; // a factor 0..1
  friend bool operator==(const FxCommon &, const FxCommon &) = default;
};

struct FxPatternPaint {
  std::string name;
  std::string id;
  float scale = 1;
  friend bool operator==(const FxPatternPaint &, const FxPatternPaint &) = default;
};

// What a glow or stroke paints with.
using FxPaint = std::variant<Color, Gradient, FxPatternPaint>;

struct LinearContour {
  friend bool operator==(const LinearContour &, const LinearContour &) = default;
};

struct CustomContour {
  std::string name; // the preset it came from
  std::vector<CurvePoint> points;
  std::vector<bool> corners; // one per point: a corner rather than a smooth pass
  friend bool operator==(const CustomContour &, const CustomContour &) = default;
};

using Contour = std::variant<LinearContour, CustomContour>;

enum class GlowTechnique : std::uint8_t { Softer, Precise };
enum class GlowSource : std::uint8_t { Center, Edge };
enum class StrokePosition : std::uint8_t { Outside, Inside, Center };
enum class BevelStyle : std::uint8_t { OuterBevel, InnerBevel, Emboss, PillowEmboss, StrokeEmboss };
enum class BevelTechnique : std::uint8_t { Smooth, ChiselHard, ChiselSoft };

struct Shadow {
  FxCommon common;
  Color color;
  float angle = 0;
  bool use_global_light = false;
  float distance = 0;
  float spread = 0; // the inner shadow's choke
  float size = 0;
  Contour contour;
  bool anti_alias = false;
  float noise = 0;
  bool knocks_out = false; // drop shadow only
  friend bool operator==(const Shadow &, const Shadow &) = default;
};

struct Glow {
  FxCommon common;
  FxPaint paint;
  GlowTechnique technique = GlowTechnique::Softer;
  float spread = 0; // the inner glow's choke
  float size = 0;
  Contour contour;
  bool anti_alias = false;
  float range = 0.5f;
  float jitter = 0;
  float noise = 0;
  GlowSource source = GlowSource::Edge; // inner glow only
  friend bool operator==(const Glow &, const Glow &) = default;
};

struct StrokeFx {
  FxCommon common;
  float size = 0;
  StrokePosition position = StrokePosition::Outside;
  FxPaint paint;
  friend bool operator==(const StrokeFx &, const StrokeFx &) = default;
};

struct Satin {
  FxCommon common;
  Color color;
  float angle = 0;
  float distance = 0;
  float size = 0;
  Contour contour;
  bool anti_alias = false;
  bool invert = false;
  friend bool operator==(const Satin &, const Satin &) = default;
};

struct BevelContour {
  Contour contour;
  float range = 0.5f;
  bool anti_alias = false;
  friend bool operator==(const BevelContour &, const BevelContour &) = default;
};

struct BevelTexture {
  std::string name;
  std::string id;
  float scale = 1; // 0.01..10
  float depth = 1; // -10..10, negative inverts the relief
  bool invert = false;
  bool link = true; // the texture moves with the layer
  std::pair<float, float> phase{0, 0};
  friend bool operator==(const BevelTexture &, const BevelTexture &) = default;
};

struct Bevel {
  bool enabled = true;
  BevelStyle style = BevelStyle::InnerBevel;
  BevelTechnique technique = BevelTechnique::Smooth;
  float depth = 1; // 1 = 100 %
  bool up = true;
  float size = 0;
  float soften = 0;
  float angle = 0;
  float altitude = 0;
  bool use_global_light = false;
  Contour gloss_contour;
  FxCommon highlight;
  Color highlight_color;
  FxCommon shadow;
  Color shadow_color;
  std::optional<BevelContour> contour;
  std::optional<BevelTexture> texture;
  friend bool operator==(const Bevel &, const Bevel &) = default;
};

struct ColorOverlay {
  FxCommon common;
  Color color;
  friend bool operator==(const ColorOverlay &, const ColorOverlay &) = default;
};

struct GradientOverlay {
  FxCommon common;
  Gradient gradient;
  bool dither = false;
  friend bool operator==(const GradientOverlay &, const GradientOverlay &) = default;
};

struct PatternOverlay {
  FxCommon common;
  std::string name;
  std::string id;
  float scale = 1; // 0.01..10
  float angle = 0;
  bool link = true;
  std::pair<float, float> phase{0, 0};
  friend bool operator==(const PatternOverlay &, const PatternOverlay &) = default;
};

// Kinds that share a payload type are told apart by a tag type around it.
template <class Payload, int Kind> struct Tagged {
  Payload fx;
  friend bool operator==(const Tagged &, const Tagged &) = default;
};

using DropShadow = Tagged<Shadow, 0>;
using InnerShadow = Tagged<Shadow, 1>;
using OuterGlow = Tagged<Glow, 2>;
using InnerGlow = Tagged<Glow, 3>;
using Stroke = Tagged<StrokeFx, 4>;
using SatinFx = Tagged<Satin, 8>;
using BevelEmboss = Tagged<Bevel, 9>;

// The alternative index is the stored kind index 0..9.
using Effect = std::variant<DropShadow, InnerShadow, OuterGlow, InnerGlow, Stroke, ColorOverlay,
                            GradientOverlay, PatternOverlay, SatinFx, BevelEmboss>;

struct Effects {
  bool enabled = true; // master switch; the list is kept when off
  std::vector<Effect> items;
  SharedBytes psd_raw;
  std::optional<std::pair<double, double>> reference; // anchor of linked patterns and textures
  friend bool operator==(const Effects &, const Effects &) = default;
};

// Whether an effect is switched on: its common part's flag, or the bevel's own.
bool effect_enabled(const Effect &effect) noexcept;

} // namespace doc
