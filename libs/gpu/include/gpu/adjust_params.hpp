#pragma once
// An adjustment layer's `Adjustment` in the form the "fs_adjust" kernel takes: an adjustment code,
// four parameter vectors and optional lookup rows, and the gate that sends the kinds the kernel
// cannot evaluate in a colour mode to the CPU compositor. Pure; built without a device.

#include "gpu/pass_plan.hpp"

#include "doc/adjustment.hpp"

#include <optional>
#include <span>
#include <string>

namespace gpu {

struct AdjustParams {
  std::array<Vec4, 4> p{};
  std::uint32_t op_kind = 0;
  std::optional<LutRows> lut;
};

namespace plan {

// The kind's name in messages ("Levels", "Hue/Saturation", ...).
[[nodiscard]] std::string_view adjustment_name(const doc::Adjustment &adjustment);

// A reason when the kernel cannot evaluate the adjustment in `mode` / `sample`; none otherwise.
[[nodiscard]] std::optional<std::string> adjustment_cpu_reason(const doc::Adjustment &adjustment,
                                                               color::ColorMode mode,
                                                               color::SampleFormat sample);

[[nodiscard]] AdjustParams adjust_params(const doc::Adjustment &adjustment,
                                         bool one_channel_or_float, float transfer_gamma,
                                         color::SampleFormat sample);

// Values cut into rows of 4096, the last zero-padded; none for no values.
[[nodiscard]] LutRows lut_rows_from_floats(std::span<const float> values);

} // namespace plan
} // namespace gpu
