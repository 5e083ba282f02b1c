/*
 * Makes a pen sample finite and in range, then stores it under the mutex as the current state and
 * in a ring of the latest samples.
 */
#include "app/pen_state.hpp"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

float finite_or(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

float turn_of(float degrees) {
  if (!std::isfinite(degrees))
    return 0;
  // fmod keeps the sign, so -30 gains 360 and becomes 330; 725 becomes 5.
  const float turned = std::fmod(degrees, 360.0f);
  return turned < 0 ? turned + 360.0f : turned;
}

} // namespace

void pen_state_record(PenState &pen, const PenSample &sample) {
  const std::lock_guard lock(pen.mutex);
  if (sample.source == PenSource::None) {
    // The last pressure, tilt and rotation stay, and the ring gets no entry.
    pen.current.source = PenSource::None;
    return;
  }
  // clamp lets NaN through, so finite_or has to run first.
  const PenSample clamped{std::clamp(finite_or(sample.pressure, 1), 0.0f, 1.0f),
                          std::clamp(finite_or(sample.tilt_x, 0), -90.0f, 90.0f),
                          std::clamp(finite_or(sample.tilt_y, 0), -90.0f, 90.0f),
                          turn_of(sample.rotation), sample.source};
  pen.current = clamped;
  if (pen.recent.size() == kPenRingSize)
    pen.recent.pop_front();
  pen.recent.push_back(clamped);
}

} // namespace app
