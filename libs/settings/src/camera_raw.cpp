// The tables of the camera raw settings, the grading wheel and the wide angle constraint.

#include "settings/camera_raw.hpp"

#include "settings/record_reader.hpp"
#include "settings/record_writer.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace settings {
namespace {

using namespace types;
using json = nlohmann::json;

// One wheel record serves the shadows, midtones, highlights and global grade, so a field added
// here appears in all four.
constexpr Field wheel_fields[] = {
    {"hue", &f32, "0.0"},
    {"sat", &f32, "0.0"},
    {"lum", &f32, "0.0"},
};
constexpr Type wheel = record("Wheel", wheel_fields);

// Fixes the count and the number type only. Range and order are left to check_curve_splits, so
// [75, 50, 25] fits this type but fails there.
constexpr Type splits = fixed_array(f32, 3, "an array of length 3");
constexpr Type curve_point = fixed_array(f32, 2, "an array of length 2");
constexpr Type point_curve = list_of(curve_point);
constexpr Type bands = fixed_array(f32, 8, "an array of length 8");
// Must hold as many zeros as `bands` has entries; changing the length of one means changing the
// other.
constexpr std::string_view kZeroBands = "[0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0]";

// Most defaults are zero, but not all: the detail fields, for example, start at 25 or 50 and
// pixelScale at 1. vignetteStyle is plain text rather than an enumeration, so this table does not
// restrict it to known style names.
constexpr Field camera_raw_fields[] = {
    {"temperature", &f32, "0.0"},
    {"tint", &f32, "0.0"},
    {"exposure", &f32, "0.0"},
    {"contrast", &f32, "0.0"},
    {"highlights", &f32, "0.0"},
    {"shadows", &f32, "0.0"},
    {"whites", &f32, "0.0"},
    {"blacks", &f32, "0.0"},
    {"texture", &f32, "0.0"},
    {"clarity", &f32, "0.0"},
    {"dehaze", &f32, "0.0"},
    {"vibrance", &f32, "0.0"},
    {"saturation", &f32, "0.0"},
    {"curveHighlights", &f32, "0.0"},
    {"curveLights", &f32, "0.0"},
    {"curveDarks", &f32, "0.0"},
    {"curveShadows", &f32, "0.0"},
    {"curveSplits", &splits, "[25.0, 50.0, 75.0]"},
    {"pointCurve", &point_curve},
    {"pointCurveRed", &point_curve},
    {"pointCurveGreen", &point_curve},
    {"pointCurveBlue", &point_curve},
    {"hslHue", &bands, kZeroBands},
    {"hslSat", &bands, kZeroBands},
    {"hslLum", &bands, kZeroBands},
    {"gradeShadows", &wheel},
    {"gradeMidtones", &wheel},
    {"gradeHighlights", &wheel},
    {"gradeGlobal", &wheel},
    {"gradeBlending", &f32, "50.0"},
    {"gradeBalance", &f32, "0.0"},
    {"sharpenAmount", &f32, "0.0"},
    {"sharpenRadius", &f32, "1.0"},
    {"sharpenDetail", &f32, "25.0"},
    {"sharpenMasking", &f32, "0.0"},
    {"noiseLuminance", &f32, "0.0"},
    {"noiseLuminanceDetail", &f32, "50.0"},
    {"noiseColor", &f32, "0.0"},
    {"noiseColorDetail", &f32, "50.0"},
    {"grainAmount", &f32, "0.0"},
    {"grainSize", &f32, "25.0"},
    {"grainRoughness", &f32, "50.0"},
    {"vignetteAmount", &f32, "0.0"},
    {"vignetteMidpoint", &f32, "50.0"},
    {"vignetteRoundness", &f32, "0.0"},
    {"vignetteFeather", &f32, "50.0"},
    {"vignetteHighlights", &f32, "0.0"},
    {"vignetteStyle", &text, R"("highlightPriority")"},
    {"seed", &u32, "0"},
    {"pixelScale", &f32, "1.0"},
    {"encodingGamma", &f32, "0.0"},
};
constexpr Type camera_raw = record("CameraRaw", camera_raw_fields);
// Stops the build when a field is added or dropped without updating the number. A renamed key or a
// changed default gets past it.
static_assert(std::size(camera_raw_fields) == 51);

// The end points are f64, whereas the camera raw numbers are f32, so coordinates keep double
// precision.
constexpr Type end_point = fixed_array(f64, 2, "an array of length 2");
constexpr Variant orientation_names[] = {{"free"}, {"horizontal"}, {"vertical"}};
constexpr Type orientation = enumeration(orientation_names);
constexpr Field constraint_fields[] = {
    {"a", &end_point, "", true},
    {"b", &end_point, "", true},
    {"orientation", &orientation, R"("free")"},
};
constexpr Type constraint = record("Constraint", constraint_fields);
constexpr Type constraint_list = list_of(constraint);

} // namespace

const Type &camera_raw_type() noexcept { return camera_raw; }
const Type &wheel_type() noexcept { return wheel; }
const Type &constraint_type() noexcept { return constraint; }

std::expected<json, JsonError> deserialize_camera_raw(const json &value) {
  return read_value(camera_raw, value);
}

std::expected<json, JsonError> deserialize_wheel(const json &value) {
  return read_value(wheel, value);
}

// Takes the whole list at once; constraint_type() describes a single item of it.
std::expected<json, JsonError> deserialize_constraints(const json &value) {
  return read_value(constraint_list, value);
}

json serialize_camera_raw(const json &settings) { return write_value(camera_raw, settings); }

// Checks in three stages, each relying on the one before: three numbers, then range, then order.
// [25, 50, 75] passes, [0, 50, 101] fails on range, and [25, 25, 75] fails on order. The message
// returned is that of the first stage to fail.
std::expected<void, std::string> check_curve_splits(const json &params) {
  // Params that are not an object and params without the key both leave a null pointer, and so get
  // the same message as a malformed array. The table's default is not used in its place.
  const json *splits =
      params.is_object() && params.contains("curveSplits") ? &params.at("curveSplits") : nullptr;
  // The order of the tests matters: the pointer is checked before it is used, and the size and
  // items only count once the value is known to be an array. Integers pass as numbers too.
  if (splits == nullptr || !splits->is_array() || splits->size() != 3 ||
      !std::all_of(splits->begin(), splits->end(), [](const json &v) { return v.is_number(); }))
    return std::unexpected(std::string("curveSplits must contain three numbers"));
  const std::array values = {(*splits)[0].get<double>(), (*splits)[1].get<double>(),
                             (*splits)[2].get<double>()};
  // Both ends are allowed, so [0, 50, 100] is valid. The finite test matters for values built in
  // code, since JSON text has no way to write NaN or infinity.
  if (!std::all_of(values.begin(), values.end(),
                   [](double v) { return std::isfinite(v) && v >= 0.0 && v <= 100.0; }))
    return std::unexpected(std::string("curve splits must be finite percentages"));
  // Neighbours may not be equal, so the stretch between two splits always has some width.
  // Comparing neighbours is enough, as the first is then below the last as well.
  if (!(values[0] < values[1] && values[1] < values[2]))
    return std::unexpected(std::string("curve splits must be strictly increasing"));
  return {};
}

} // namespace settings
