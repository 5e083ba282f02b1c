#pragma once
// What varies across the Blur Gallery's blurs: a blur radius per pixel (sharp inside the focus
// band or the iris, a smoothstep transition, the full radius outside) and, per spin spot, the
// sines and cosines of the sample angles for every sample count from 2 to 64. Pixels are taken
// at their centres; radius maps cover pixel indices first .. end - 1 of a target rect of
// positive width, row-major.

#include "geom/rect.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <variant>
#include <vector>

namespace algo {

struct FocusLine {
  float cx = 0, cy = 0, sin_angle = 0, cos_angle = 1, scale = 1, max_radius = 0, focus = 0,
        outer = 0;
};

struct IrisSpot {
  float center_x = 0, center_y = 0, radius_x = 0, radius_y = 0, angle = 0, roundness = 0,
        feather = 0, blur = 0;
};

struct IrisShape {
  float cx = 0, cy = 0, rx = 0, ry = 0, sin_angle = 0, cos_angle = 1, exponent = 2, feather = 0,
        max_radius = 0;
};

// 2079 (sine, cosine) pairs; the run for n samples starts at pair n (n - 1) / 2 - 1.
using SpinAngleTable = std::vector<std::array<float, 2>>;

std::vector<float> tilt_shift_radius_map(const geom::IntRect &rect, std::size_t first,
                                         std::size_t end, const FocusLine &line, float cap);

// Prepared irises, or raw ones with the image bounds they are measured against.
struct RawIrises {
  std::vector<IrisSpot> spots;
  geom::IntRect bounds;
};
using Irises = std::variant<std::vector<IrisShape>, RawIrises>;

std::vector<float> iris_radius_map(const geom::IntRect &rect, std::size_t first, std::size_t end,
                                   const Irises &irises, float cap);

IrisShape prepare_iris(const IrisSpot &spot, const geom::IntRect &bounds);

// Blur angles in degrees, one per spot; none for more than 120 spots.
std::optional<std::vector<SpinAngleTable>> spin_angle_tables(const std::vector<float> &blur_angles);

} // namespace algo
