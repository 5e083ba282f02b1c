#pragma once
// The pen's current pressure, tilt and rotation and a ring of its recent samples, shared by
// whatever feeds pen input (real or replayed) and whatever paints with it; every access takes
// the mutex.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace app {

enum class PenSource : std::uint8_t { None, Pen };

struct PenSample {
  float pressure = 1;
  float tilt_x = 0;
  float tilt_y = 0;
  float rotation = 0;
  PenSource source = PenSource::None;
};

inline constexpr std::size_t kPenRingSize = 1024;

struct PenState {
  std::mutex mutex;
  PenSample current;
  std::deque<PenSample> recent; // oldest first, at most kPenRingSize
};

// A sample from no pen only ends pen input (the source becomes none). Any other is clamped:
// pressure to 0..1 (not finite: 1), tilts to -90..90 (not finite: 0), rotation reduced into
// 0..360 (not finite: 0); it becomes the current state and joins the ring, the oldest sample
// dropped when the ring is full.
void pen_state_record(PenState &pen, const PenSample &sample);

} // namespace app
