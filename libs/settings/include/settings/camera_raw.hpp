#pragma once
// The camera raw develop settings (`CameraRaw`, 51 members, every one optional) that
// "filter.cameraRaw" takes as its parameters and camera raw smart filters keep, with its colour
// grading wheels (`Wheel` {hue, sat, lum}); and the constraint lines of the adaptive wide angle
// filter (`Constraint` {a, b, orientation}). The readers check kinds only: the filter command
// and the develop step apply the ranges.

#include "settings/json_error.hpp"
#include "settings/schema.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <string>

namespace settings {

const Type &camera_raw_type() noexcept;
const Type &wheel_type() noexcept;
const Type &constraint_type() noexcept;

[[nodiscard]] std::expected<nlohmann::json, JsonError>
deserialize_camera_raw(const nlohmann::json &value);
[[nodiscard]] std::expected<nlohmann::json, JsonError> deserialize_wheel(const nlohmann::json &v);
// The "constraints" list of the wide angle parameters, in array order.
[[nodiscard]] std::expected<nlohmann::json, JsonError>
deserialize_constraints(const nlohmann::json &value);

// All 51 members; non-finite floats as null.
nlohmann::json serialize_camera_raw(const nlohmann::json &settings);

// The stricter "curveSplits" that the PSD mapping of camera raw smart filters needs of a
// parameter object: exactly three finite percentages 0..100, strictly increasing ("curveSplits
// must contain three numbers", "curve splits must be finite percentages", "curve splits must be
// strictly increasing").
[[nodiscard]] std::expected<void, std::string> check_curve_splits(const nlohmann::json &params);

} // namespace settings
