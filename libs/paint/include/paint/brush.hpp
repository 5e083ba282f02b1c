#pragma once
// The brush as the stroke renderer reads it: the typed copy of the fields of the brush settings
// record (settings/brush_settings.hpp, whose JSON reader fills in defaults and checks types) that
// stepping, dabs, stamping and compositing use. A renderer takes its own copy when it is made
// and never writes back. Angles are degrees, lengths document pixels, amounts 0..1.

#include "color/blend_mode.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace paint {

using Rgba = std::array<float, 4>;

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
  float angle = 0;
  float roundness = 1;
  bool flip_x = false;
  bool flip_y = false;
  bool aliased = false;
  bool square = false;
  BrushPose pose;
  bool noise = false;
  bool build_up = false;
  float build_up_rate = 20;
  BrushSmoothing smoothing;
  std::uint64_t seed = 0;
  std::optional<CmykInks> cmyk_inks;
};

inline constexpr float kMinBrushSize = 0.5f;
inline constexpr float kMaxBrushSize = 5000.0f;

// `size` held to 0.5..5000, a non-finite size becoming 0.5: what every renderer works with.
BrushSettings clamped_brush(const BrushSettings &brush) noexcept;

} // namespace paint
