#pragma once
// The stroke stepper: turns input points into dabs. It smooths the input, places samples along
// the path (by distance at the brush spacing, by time when spacing is off, pixel by pixel for
// thin aliased brushes, and by time while the pen rests for build-up), applies the pen pose,
// holds the first sample back until the stroke's direction is known, and turns every sample
// into dabs (dab_dynamics.hpp). It stamps nothing.
//
// Calling order: stroke_stepper_new, feed_stroke_points once per batch (any number), then
// end_stroke. Splitting the same points into other batches gives the same dabs; a copy of a
// stepper may be ended without touching the original. Nothing here fails: degenerate segments
// and time steps place no samples, and the caps (64 smoothing sub-steps a point, ceil(2 D)
// time samples a segment, 512 build-up samples a point) bound the work for any input.

#include "paint/brush.hpp"
#include "paint/dab_dynamics.hpp"
#include "paint/stroke_point.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace paint {

struct SubStepper {
  std::optional<StrokePoint> previous;
  std::optional<StrokePoint> held_first;
  std::optional<float> initial_direction;
  double next_dab_distance = 0;
  std::uint64_t sample_counter = 0;
  double build_up_time = 0;
  double spacing_off_time = 0;
  float direction = 0;
};

struct StrokeStepper {
  std::optional<StrokePoint> smoothed;
  std::optional<StrokePoint> last_raw;
  double zoom = 1;
  BrushSmoothing smoothing;
  SubStepper main;
  bool build_up = false;
  double build_up_interval_ms = 50;
  bool spacing_off = false;
  bool pixel_stepping = false;
  double pixel_offset = 0;
  std::vector<StrokePoint> scratch;
  BrushSettings settings; // clamped
  DynamicsState dynamics;
};

StrokeStepper stroke_stepper_new(const BrushSettings &settings, float zoom);
void feed_stroke_points(StrokeStepper &stepper, std::span<const StrokePoint> points,
                        std::vector<Dab> &dabs);
void end_stroke(StrokeStepper &stepper, std::vector<Dab> &dabs);
// Emits the held first sample now (direction 0), for strokes that paint a single click before
// the pen moves; nothing when no sample is held.
void release_held_sample(StrokeStepper &stepper, std::vector<Dab> &dabs);
// The main dabs of a whole stroke at zoom 1, nothing stamped.
std::vector<Dab> stroke_dabs(std::span<const StrokePoint> points, const BrushSettings &settings);

// The spacing distance at a point: max(0.5, max(spacing, 0.01) × max(size × pressure factor, 1)).
double spacing_distance(const BrushSettings &settings, const StrokePoint &point) noexcept;

} // namespace paint
