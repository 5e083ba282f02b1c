/*
 * Turns pointer and wheel input into slider and dial values using plain arithmetic. Inside the
 * range, value-at-position and position-of-value are inverses because both bend through the same
 * optional power. Nothing is kept between calls except the wheel remainder, which the caller owns.
 */
#include "editor_ui/slider.hpp"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

// A zero, negative, NaN or infinite power counts as no curve, so the 1 / power taken for the
// inverse never divides by zero.
std::optional<float> usable_power(const SliderOptions &o) {
  if (o.power && *o.power > 0 && std::isfinite(*o.power))
    return *o.power;
  return std::nullopt;
}

} // namespace

float slider_value_at(float t, SliderRange range, const SliderOptions &options) noexcept {
  t = std::clamp(t, 0.0f, 1.0f);
  if (const auto p = usable_power(options))
    t = std::pow(t, *p);
  return range.min + (range.max - range.min) * t;
}

float slider_display_fraction(float value, SliderRange range,
                              const SliderOptions &options) noexcept {
  float d = (value - range.min) / (range.max - range.min);
  // An empty range with the value at its minimum gives 0 / 0.
  if (std::isnan(d))
    return 0.0f;
  d = std::clamp(d, 0.0f, 1.0f);
  if (const auto p = usable_power(options))
    d = std::pow(d, 1.0f / *p);
  return std::isfinite(d) ? d : 0.0f;
}

float wheel_notches(const std::vector<WheelEvent> &events, float &remainder, bool hovered,
                    float fast_factor, float line_distance) {
  if (!hovered)
    return 0.0f;
  const float distance = line_distance > 0 ? line_distance : 40.0f;
  float total = 0;
  for (const WheelEvent &e : events) {
    float d = e.dy != 0 ? e.dy : e.dx;
    if (e.in_points)
      d /= distance;
    // Part notches carry over: with distance 40, two 30-point events give 0.75, then 1.5, so one
    // notch counts and 0.5 stays. The fast factor scales whole notches only, keeping the remainder
    // in plain notches.
    const float a = remainder + d;
    const float whole = std::trunc(a);
    remainder = a - whole;
    total += e.shift ? whole * fast_factor : whole;
  }
  if (!std::isfinite(remainder))
    remainder = 0;
  return std::isfinite(total) ? total : 0.0f;
}

bool is_double_click(const std::optional<LastClick> &last, double now, float x, float y,
                     float max_distance) noexcept {
  if (!last)
    return false;
  return now - last->time < 0.5 && std::hypot(x - last->x, y - last->y) < max_distance;
}

std::optional<float> dial_angle(float cx, float cy, float px, float py) noexcept {
  const float dx = px - cx, dy = py - cy;
  if (dx * dx + dy * dy <= 1.0f)
    return std::nullopt;
  // Screen y grows downwards, so dy is negated to make a point straight above the centre 90
  // degrees.
  return std::round(std::atan2(-dy, dx) * 180.0f / 3.14159265358979f);
}

float dial_step(float angle, int steps, SliderRange range) noexcept {
  float next = angle + static_cast<float>(steps);
  if (range.min >= -180.0f && range.max <= 180.0f) {
    // Stepping past the end wraps: 179 + 2 becomes 361, then 1, then -179. fmod keeps the sign,
    // hence the correction for negatives.
    float wrapped = std::fmod(next + 180.0f, 360.0f);
    if (wrapped < 0)
      wrapped += 360.0f;
    next = wrapped - 180.0f;
  }
  return std::clamp(next, range.min, range.max);
}

} // namespace ui
