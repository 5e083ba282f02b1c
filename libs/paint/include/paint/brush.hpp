#pragma once
// The brush as the stroke renderer reads it: the typed copy of the fields of the brush settings
// record (settings/brush_settings.hpp, whose JSON reader fills in defaults and checks types) that
// stepping, dabs, stamping and compositing use. A renderer takes its own copy when it is made
// and never writes back. Angles are degrees, lengths document pixels, amounts 0..1.

#include "paint/gray_tile.hpp"
#include "paint/response_curve.hpp"

#include "color/blend_mode.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace paint {

using Rgba = std::array<float, 4>;

enum class DynamicControl : std::uint8_t {
  Off,
  Fade,
  PenPressure,
  PenTilt,
  StylusWheel,
  Rotation,
  InitialDirection,
  Direction,
};

// One varying property: random jitter, the input that drives it, and the floor it keeps.
struct Dynamic {
  float jitter = 0;
  DynamicControl control = DynamicControl::Off;
  std::uint32_t fade_steps = 25; // 0 counts as 1
  float minimum = 0;
  ResponseCurve curve;
};

struct ShapeDynamics {
  bool enabled = false;
  Dynamic size;
  float tilt_scale = 0; // roundness lost at full tilt when size follows pen tilt, 0..2
  Dynamic angle;
  Dynamic roundness;
  bool flip_x_jitter = false;
  bool flip_y_jitter = false;
  bool brush_projection = false;
};

struct Scattering {
  bool enabled = false;
  Dynamic scatter; // jitter in dab radii, 0..10
  bool both_axes = false;
  std::uint32_t count = 1; // dabs per spacing step, 1..16; 0 counts as 1
  Dynamic count_jitter;
};

struct ColorDynamics {
  bool enabled = false;
  bool per_tip = true;
  Dynamic fg_bg;
  float hue_jitter = 0;
  float saturation_jitter = 0;
  float brightness_jitter = 0;
  float purity = 0; // -1..1
};

struct Transfer {
  bool enabled = false;
  Dynamic opacity;
  Dynamic flow;
  Dynamic wetness;
  Dynamic mix;
};

struct BrushSmoothing {
  bool enabled = true;
  float amount = 0;
  bool pulled_string = false;
  bool catch_up = true;
  bool catch_up_on_end = true;
  bool adjust_for_zoom = true;
};

struct BrushPose {
  bool enabled = false;
  float tilt_x = 0;
  float tilt_y = 0;
  float rotation = 0;
  float pressure = 1;
  bool override_tilt = false;
  bool override_rotation = false;
  bool override_pressure = false;
};

// Inks picked for a colour in a CMYK document, used unchanged when the paint colour is `rgb`.
struct CmykInks {
  std::array<float, 3> rgb{};
  std::array<float, 4> inks{};
};

struct BrushSettings {
  float size = 20;
  float hardness = 1;
  float spacing = 0.1f;
  bool spacing_enabled = true;
  float opacity = 1;
  float flow = 1;
  bool pressure_size = true;
  bool pressure_opacity = false;
  Rgba color{0, 0, 0, 1};
  Rgba background{1, 1, 1, 1};
  bool erase = false;
  color::BlendMode mode = color::BlendMode::Normal;
  std::optional<GrayTile> tip_image; // a sampled tip's image; none for the round tip
  float angle = 0;
  float roundness = 1;
  bool flip_x = false;
  bool flip_y = false;
  bool aliased = false;
  bool square = false;
  ShapeDynamics shape_dynamics;
  Scattering scattering;
  ColorDynamics color_dynamics;
  Transfer transfer;
  BrushPose pose;
  bool noise = false;
  bool wet_edges = false;
  bool build_up = false;
  float build_up_rate = 20;
  BrushSmoothing smoothing;
  std::uint64_t seed = 0;
  std::optional<CmykInks> cmyk_inks;
};

inline constexpr float kMinBrushSize = 0.5f;
inline constexpr float kMaxBrushSize = 5000.0f;

// `size` held to 0.5..5000 (a non-finite size becoming 0.5) and the scatter jitter to 0..10
// (NaN becoming 0): what every renderer works with.
BrushSettings clamped_brush(const BrushSettings &brush) noexcept;

} // namespace paint
