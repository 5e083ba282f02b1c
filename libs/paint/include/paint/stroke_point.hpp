#pragma once
// The values a stroke is made of: the input point of the pen, the sample the stepper places on
// the path, and the dab the dynamics make of a sample. Directions are radians counter-clockwise
// with y pointing up (atan2(-dy, dx)).

#include "paint/brush.hpp"

#include <cstdint>

namespace paint {

struct StrokePoint {
  double x = 0;
  double y = 0;
  double time_ms = 0;
  float pressure = 1;
  float tilt_x = 0;
  float tilt_y = 0;
  float rotation = 0;
  float wheel = 1;
  friend bool operator==(const StrokePoint &, const StrokePoint &) = default;
};

struct StrokeSample {
  StrokePoint point;
  std::uint64_t index = 0;
  float direction = 0;
  float initial_direction = 0;
};

struct Dab {
  double x = 0;
  double y = 0;
  Rgba color{0, 0, 0, 1};
  std::uint64_t index = 0;
  float radius = 0.5f;
  float flow = 1;
  float angle = 0; // radians
  float roundness = 1;
  float opacity = 1;        // the coverage this dab may raise the stroke to
  float tilt_direction = 0; // radians, direction of the tilt projection
  float projection = 1;     // 0.05..1, squash of the tilt projection (1 = none)
  float wetness = 1;
  float mix = 1;
  bool flip_x = false;
  bool flip_y = false;
  friend bool operator==(const Dab &, const Dab &) = default;
};

} // namespace paint
