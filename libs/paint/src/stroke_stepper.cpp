/*
 * Turns raw input points into dabs. Points are smoothed into a scratch list, then each segment is
 * walked by distance, by time or pixel by pixel, with build-up samples added on top, and
 * dab_dynamics makes dabs from every sample. The first point is held back until the next one can
 * give it a direction, so end_stroke has to run for a single tap to appear. Leftover distance and
 * time stay in the stepper, which lets a stroke arrive over many calls with even spacing.
 */
#include "paint/stroke_stepper.hpp"

#include "paint/dab_dynamics.hpp"

#include <algorithm>
#include <cmath>

namespace paint {
namespace {

constexpr double kMinSegment = 1e-9;
constexpr double kSpacingOffIntervalMs = 8.0;
constexpr int kMaxSmoothingSteps = 64;
constexpr int kMaxBuildUpSamples = 512;

double wrap360(double v) {
  // fmod keeps the sign of its input, so -30 has to be lifted to 330.
  const double w = std::fmod(v, 360.0);
  return w < 0 ? w + 360.0 : w;
}

float blend_rotation(float from, float to, double f) {
  // Turns the shorter way round: from 350 to 10 the inner term is 200 - 180 = 20, so half way is
  // 360, wrapped to 0.
  return static_cast<float>(wrap360(from + (wrap360(to - from + 540.0) - 180.0) * f));
}

float lerp_f(float a, float b, double f) { return static_cast<float>(a + (b - a) * f); }

// Moves every value of `s` the fraction f towards r; the time becomes r's.
void move_towards(StrokePoint &s, const StrokePoint &r, double f) {
  s.x += (r.x - s.x) * f;
  s.y += (r.y - s.y) * f;
  s.pressure = lerp_f(s.pressure, r.pressure, f);
  s.tilt_x = lerp_f(s.tilt_x, r.tilt_x, f);
  s.tilt_y = lerp_f(s.tilt_y, r.tilt_y, f);
  s.wheel = lerp_f(s.wheel, r.wheel, f);
  s.rotation = blend_rotation(s.rotation, r.rotation, f);
  s.time_ms = r.time_ms;
}

void smooth_point(StrokeStepper &st, const StrokePoint &r) {
  const std::optional<StrokePoint> previous_raw = st.last_raw;
  st.last_raw = r;
  const BrushSmoothing &a = st.smoothing;
  if (!a.enabled || !(a.amount > 0)) {
    st.scratch.push_back(r);
    return;
  }
  if (!st.smoothed) {
    st.smoothed = r;
    st.scratch.push_back(r);
    return;
  }
  const double amount = std::min(a.amount, 1.0f);
  StrokePoint &s = *st.smoothed;
  if (a.pulled_string) {
    // The brush trails the pen by at most this length. Amount 0.5 at zoom 2, adjusted, gives 25; a
    // pen 40 away pulls the brush (40 - 25) / 40 = 0.375 of the way, leaving exactly 25. Inside
    // that length no point is produced.
    const double length = amount * 100 / (a.adjust_for_zoom ? st.zoom : 1.0);
    const double d = std::hypot(r.x - s.x, r.y - s.y);
    if (d > length) {
      move_towards(s, r, (d - length) / d);
      st.scratch.push_back(s);
    }
    return;
  }
  const double dt = previous_raw ? r.time_ms - previous_raw->time_ms : 0.0;
  // A resting pen draws the brush closer only with catch_up. last_raw is already updated, so the
  // time spent resting does not count in the next dt.
  if (previous_raw && previous_raw->x == r.x && previous_raw->y == r.y && !a.catch_up)
    return;
  // Capped below 1, since keeping everything would leave the brush standing still.
  const double keep = std::min(amount, 0.95);
  double v = 1 - keep;
  int n = 1;
  if (std::isfinite(dt) && dt > 0) {
    n = static_cast<int>(std::clamp(std::ceil(dt / 16), 1.0, double{kMaxSmoothingSteps}));
    // keep applies per 16 ms, so the smoothing follows time and not the event rate. With keep 0.5
    // and dt 32 there are two steps of v = 0.5, leaving a quarter of the gap. All steps carry r's
    // time, so step_point sees the elapsed time on the first one only.
    v = 1 - std::pow(keep, std::min(dt / 16, double{kMaxSmoothingSteps}) / n);
  }
  for (int i = 0; i < n; ++i) {
    move_towards(s, r, v);
    st.scratch.push_back(s);
  }
}

StrokePoint point_at(const StrokePoint &q, const StrokePoint &p, double f) {
  StrokePoint out;
  out.x = q.x + (p.x - q.x) * f;
  out.y = q.y + (p.y - q.y) * f;
  out.time_ms = q.time_ms + (p.time_ms - q.time_ms) * f;
  out.pressure = lerp_f(q.pressure, p.pressure, f);
  out.tilt_x = lerp_f(q.tilt_x, p.tilt_x, f);
  out.tilt_y = lerp_f(q.tilt_y, p.tilt_y, f);
  out.rotation = lerp_f(q.rotation, p.rotation, f);
  out.wheel = lerp_f(q.wheel, p.wheel, f);
  return out;
}

// Shared end of the stepping functions: numbers each sample, adds the stroke's current directions
// and appends the resulting dabs.
struct Emitter {
  StrokeStepper &st;
  std::vector<Dab> &dabs;

  void emit(const StrokePoint &point) {
    SubStepper &m = st.main;
    StrokeSample sample;
    sample.point = point;
    sample.index = m.sample_counter++;
    sample.direction = m.direction;
    sample.initial_direction = m.initial_direction.value_or(m.direction);
    dab_dynamics(st.settings, st.dynamics, sample, dabs);
  }
  void place(const StrokePoint &q, const StrokePoint &p, double f) { emit(point_at(q, p, f)); }
};

// Gives the index of the pixel position for v, to which callers add h. With h = 0.5, v = 3.7 gives
// 3, so centre 3.5. Values within 1e-7 of an integer are rounded, so floating-point noise cannot
// shift a pixel.
double snap(double v, double h) {
  const double t = v - h + 0.5;
  const double nearest = std::round(t);
  if (std::abs(t - nearest) < 1e-7)
    return nearest;
  return std::floor(t);
}

// One sample per pixel centre along the major axis; false when the segment is degenerate.
bool step_pixels(Emitter &e, const StrokePoint &q, const StrokePoint &p) {
  const double h = e.st.pixel_offset;
  const double dx = p.x - q.x;
  const double dy = p.y - q.y;
  const bool major_y = std::abs(dy) > std::abs(dx) * 1.000000001;
  const double a0 = major_y ? q.y : q.x;
  const double a1 = major_y ? p.y : p.x;
  const double b0 = major_y ? q.x : q.y;
  const double b1 = major_y ? p.x : p.y;
  const double s = snap(a0, h) + h;
  const double k_total = snap(a1, h) + h - s;
  // Tested before the cast to an integer, which is undefined for values out of range. On false,
  // step_point falls back to step_distance.
  if (a1 - a0 == 0 || std::abs(k_total) > 1e7 || !std::isfinite(k_total) || !std::isfinite(b1 - b0))
    return false;
  const double sign = k_total < 0 ? -1.0 : 1.0;
  const auto count = static_cast<std::int64_t>(std::abs(k_total));
  // Starts at 1 because the starting pixel belongs to the previous segment or to the held first
  // sample. From 0.5 to 3.5 with h = 0.5 the samples fall at 1.5, 2.5 and 3.5.
  for (std::int64_t k = 1; k <= count; ++k) {
    const double major = s + static_cast<double>(k) * sign;
    const double f = (major - a0) / (a1 - a0);
    const double minor = snap(b0 + (b1 - b0) * f, h) + h;
    StrokePoint point = point_at(q, p, std::clamp(f, 0.0, 1.0));
    (major_y ? point.y : point.x) = major;
    (major_y ? point.x : point.y) = minor;
    e.emit(point);
  }
  return true;
}

// Places dabs at next and onward, and carries the rest over: with next 4, spacing 10 and length 25
// they fall at 4, 14 and 24, leaving 9. Spacing is worked out again at each dab, as pressure may
// change it. Its minimum of 0.5 ensures that the loop ends.
void step_distance(Emitter &e, const StrokePoint &q, const StrokePoint &p, double length) {
  double next = e.st.main.next_dab_distance;
  while (next <= length + kMinSegment) {
    const double f = std::min(next / length, 1.0);
    const StrokePoint point = point_at(q, p, f);
    e.emit(point);
    next += spacing_distance(e.st.settings, point);
  }
  e.st.main.next_dab_distance = next - length;
}

void step_by_time(Emitter &e, const StrokePoint &q, const StrokePoint &p, double length,
                  double dt) {
  double &t = e.st.main.spacing_off_time;
  t += dt;
  // Allows about two dabs per unit of length and at least one, so a slow short move does not pile
  // up dabs.
  const double cap = std::max(std::ceil(2 * length), 1.0);
  double placed = 0;
  while (t >= kSpacingOffIntervalMs && placed < cap) {
    t -= kSpacingOffIntervalMs;
    // t counts back from p. With 3 ms carried and dt 20, t goes from 23 to 15 and then 7, so dabs
    // land at fractions 0.25 and 0.65, and 7 ms remain.
    e.place(q, p, std::clamp((dt - t) / dt, 0.0, 1.0));
    ++placed;
  }
  // Time beyond the cap is dropped down to less than one interval, so it cannot burst out in the
  // next segment.
  if (placed >= cap) {
    t = std::fmod(t, kSpacingOffIntervalMs);
    if (t < 0)
      t += kSpacingOffIntervalMs;
  }
}

void step_build_up(Emitter &e, const StrokePoint &q, const StrokePoint &p, double dt) {
  const double interval = e.st.build_up_interval_ms;
  double &b = e.st.main.build_up_time;
  // After a very long gap one dab at p stands in for the flood. At an interval of 10 ms that means
  // more than 5120 ms.
  if (dt > kMaxBuildUpSamples * interval) {
    b = 0;
    e.emit(p);
    return;
  }
  b += dt;
  for (int i = 0; b >= interval && i < kMaxBuildUpSamples; ++i) {
    b -= interval;
    e.place(q, p, std::clamp((dt - b) / dt, 0.0, 1.0));
  }
}

StrokePoint posed(const BrushPose &pose, StrokePoint p) {
  if (!pose.enabled)
    return p;
  if (pose.override_rotation)
    p.rotation = pose.rotation;
  if (pose.override_tilt) {
    p.tilt_x = pose.tilt_x;
    p.tilt_y = pose.tilt_y;
  }
  if (pose.override_pressure)
    p.pressure = pose.pressure;
  return p;
}

void step_point(Emitter &e, const StrokePoint &raw) {
  StrokeStepper &st = e.st;
  SubStepper &m = st.main;
  const StrokePoint p = posed(st.settings.pose, raw);
  // Nothing is emitted yet. The held point counts as the dab at distance zero, so the next one is
  // due a full spacing later.
  if (!m.previous) {
    m.previous = p;
    m.held_first = p;
    m.next_dab_distance = spacing_distance(st.settings, p);
    return;
  }
  const StrokePoint q = *m.previous;
  const double dx = p.x - q.x;
  const double dy = p.y - q.y;
  const double length = std::sqrt(dx * dx + dy * dy);
  const double dt = p.time_ms - q.time_ms;
  const bool timed = std::isfinite(dt) && dt > 0;
  if (length > kMinSegment) {
    // Negating dy makes a move towards smaller y a positive angle.
    m.direction = static_cast<float>(std::atan2(-dy, dx));
    if (!m.initial_direction)
      m.initial_direction = m.direction;
  }
  // Comes after the direction update, so the first dab already has the direction of the stroke,
  // and before the stepping, so dabs stay in order.
  if (m.held_first) {
    e.emit(*m.held_first);
    m.held_first.reset();
  }
  if (length > kMinSegment) {
    if (st.spacing_off && timed)
      step_by_time(e, q, p, length, dt);
    else if (!st.pixel_stepping || !step_pixels(e, q, p))
      step_distance(e, q, p, length);
  }
  // Outside the length test, so a pen held still keeps building up.
  if (st.build_up && timed)
    step_build_up(e, q, p, dt);
  m.previous = p;
}

} // namespace

// Distance to the next dab, based on the size the brush has at this point. A size of 20 at factor
// 0.5 with spacing 0.25 gives 10 * 0.25 = 2.5; the result is at least 0.5.
double spacing_distance(const BrushSettings &settings, const StrokePoint &point) noexcept {
  float factor = settings.pressure_size ? std::clamp(point.pressure, 0.0f, 1.0f) : 1.0f;
  const Dynamic &size = settings.shape_dynamics.size;
  if (settings.shape_dynamics.enabled && size.control != DynamicControl::Off &&
      size.control != DynamicControl::InitialDirection &&
      size.control != DynamicControl::Direction) {
    // The fade is taken at its start; size jitter does not change the spacing.
    StrokeSample at_point;
    at_point.point = point;
    const float m = std::clamp(size.minimum, 0.0f, 1.0f);
    factor = m + (1 - m) * control_value(size, at_point);
  } else if (settings.shape_dynamics.enabled && size.control != DynamicControl::Off) {
    // Both direction controls count as full size, since at_point holds no direction to evaluate;
    // this also replaces the pressure factor.
    factor = 1;
  }
  const double diameter = std::max(double{settings.size} * factor, 1.0);
  return std::max(0.5, std::max(double{settings.spacing}, 0.01) * diameter);
}

StrokeStepper stroke_stepper_new(const BrushSettings &settings, float zoom) {
  StrokeStepper st;
  st.settings = clamped_brush(settings);
  st.zoom = std::max(double{zoom}, 0.01);
  st.smoothing = settings.smoothing;
  st.build_up = settings.build_up;
  st.build_up_interval_ms = 1000.0 / std::clamp(double{settings.build_up_rate}, 0.1, 1000.0);
  st.spacing_off = !settings.spacing_enabled;
  const double size = st.settings.size;
  st.pixel_stepping = settings.aliased && std::max(double{settings.spacing}, 0.01) * size <= 1.0;
  // Odd sizes centre on pixel centres and even sizes on pixel edges: size 3 gives 0.5, size 4
  // gives 0.
  st.pixel_offset = static_cast<std::int64_t>(std::max(std::round(size), 1.0)) % 2 == 1 ? 0.5 : 0;
  return st;
}

void feed_stroke_points(StrokeStepper &stepper, std::span<const StrokePoint> points,
                        std::vector<Dab> &dabs) {
  for (const StrokePoint &raw : points)
    smooth_point(stepper, raw);
  Emitter e{stepper, dabs};
  for (const StrokePoint &p : stepper.scratch)
    step_point(e, p);
  stepper.scratch.clear();
}

void end_stroke(StrokeStepper &stepper, std::vector<Dab> &dabs) {
  Emitter e{stepper, dabs};
  const BrushSmoothing &a = stepper.smoothing;
  if (a.enabled && a.amount > 0 && a.catch_up_on_end && stepper.smoothed && stepper.last_raw &&
      (stepper.smoothed->x != stepper.last_raw->x || stepper.smoothed->y != stepper.last_raw->y)) {
    // Goes straight to the last raw point, because another smoothing step could fall short of it
    // again.
    stepper.smoothed = stepper.last_raw;
    step_point(e, *stepper.last_raw);
  }
  release_held_sample(stepper, dabs);
}

// Emits the held first sample once; the reset makes a further call do nothing.
void release_held_sample(StrokeStepper &stepper, std::vector<Dab> &dabs) {
  if (!stepper.main.held_first)
    return;
  Emitter e{stepper, dabs};
  e.emit(*stepper.main.held_first);
  stepper.main.held_first.reset();
}

std::vector<Dab> stroke_dabs(std::span<const StrokePoint> points, const BrushSettings &settings) {
  StrokeStepper stepper = stroke_stepper_new(settings, 1.0f);
  std::vector<Dab> dabs;
  feed_stroke_points(stepper, points, dabs);
  end_stroke(stepper, dabs);
  return dabs;
}

} // namespace paint
