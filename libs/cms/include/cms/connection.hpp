#pragma once
// Profile connection: the stage list that takes a source profile's device values through the
// connection space to a destination profile's device values, for a rendering intent (0
// perceptual, 1 relative colorimetric, 2 saturation, 3 absolute colorimetric) with or without
// black-point compensation. Profiles are only read; every call builds new lists; a pair that
// cannot be joined is an IccError and nothing is half returned. The source side is always
// tested first.

#include "cms/icc_error.hpp"
#include "cms/pipeline.hpp"
#include "cms/profile.hpp"
#include "cms/rendering_intent.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace cms {

struct PcsStages {
  std::vector<Stage> stages;
  bool pcs_is_lab = false; // the connection values are real Lab, else XYZ
};

[[nodiscard]] std::expected<std::vector<Stage>, IccError>
build_stages(const IccProfile &source, const IccProfile &destination, std::uint8_t intent,
             bool black_point_compensation);

// Device values in, connection values in real units out.
[[nodiscard]] std::expected<PcsStages, IccError> device_to_pcs_stages(const IccProfile &profile,
                                                                      std::uint8_t intent);

// Connection values in real units in, device values out.
[[nodiscard]] std::expected<PcsStages, IccError> pcs_to_device_stages(const IccProfile &profile,
                                                                      std::uint8_t intent);

// The luminance Y (0..0.5) of the profile's black for the intent.
[[nodiscard]] std::expected<double, IccError> detect_black_point(const IccProfile &profile,
                                                                 std::uint8_t intent);

// Y of the source list evaluated at the device values, clamped to 0..0.5.
double black_point_y(const IccProfile &profile, const std::vector<Stage> &source_stages,
                     bool pcs_is_lab, std::span<const float> device_values);

// A 64-bit float as the shortest text that reads back to it: whole numbers keep one zero after
// the point, magnitudes from 1e16 up or below 1e-4 use exponent form ("1e16", "1.5e-5").
std::string format_shortest(double value);

} // namespace cms
