#pragma once
// The Levels kernel of the compositor. Kernels work in place on display RGBA pixels in 32-bit
// floats (four floats per pixel: red, green, blue, alpha, straight alpha). Alpha is never
// written, and pixels whose alpha is 0 or less keep their colour. A buffer whose length is not
// a whole number of pixels is a broken precondition of the caller and stops the program.

#include <array>
#include <span>

namespace color {

// One Levels record; the default is the identity.
struct LevelsChannel {
  float in_black = 0;
  float in_white = 1;
  float gamma = 1;
  float out_black = 0;
  float out_white = 1;
  friend bool operator==(const LevelsChannel &, const LevelsChannel &) = default;
};

struct LevelsParams {
  LevelsChannel master;
  std::array<LevelsChannel, 3> channels; // red, green, blue
  bool master_identity = true;           // true: skip the master record
  std::array<bool, 3> channel_identity{true, true, true};
};

// Which of the records are the identity (exact float comparison).
std::array<bool, 3> levels_identity_flags(const std::array<LevelsChannel, 3> &records) noexcept;

// One record applied to one value; nothing is clamped, values outside the input range
// extrapolate.
float levels_map(const LevelsChannel &record, float v) noexcept;

// Per colour channel: its own record first, then the master, each unless flagged identity.
void apply_levels_rgba(std::span<float> pixels, const LevelsParams &params);

} // namespace color
