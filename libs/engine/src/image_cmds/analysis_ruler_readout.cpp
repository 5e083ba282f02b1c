/*
 * Turns a ruler record into a JSON readout: its points are read leniently, with the origin
 * standing in for a missing start or end, and the lengths and angle come from their offsets to the
 * start.
 */
#include "image_cmds/analysis_ruler_readout.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>

namespace engine {
namespace {

using nlohmann::json;

constexpr double kDegrees = 57.29577951308232;

struct Point {
  double x = 0;
  double y = 0;
};

// Anything but an array that begins with two numbers gives no point, a missing key and a
// non-object ruler included; further elements are ignored.
std::optional<Point> point_of(const json &ruler, const char *key) {
  const auto it = ruler.is_object() ? ruler.find(key) : ruler.end();
  if (it == ruler.end() || !it->is_array() || it->size() < 2 || !(*it)[0].is_number() ||
      !(*it)[1].is_number())
    return std::nullopt;
  return Point{(*it)[0].get<double>(), (*it)[1].get<double>()};
}

json number(double v) { return std::isfinite(v) ? json(v) : json(); }
json rounded(double v) { return number(std::round(v * 10000.0) / 10000.0); }

} // namespace

json ruler_readout(const json &ruler, const doc::MeasurementScale &scale) {
  const Point start = point_of(ruler, "start").value_or(Point{});
  const Point end = point_of(ruler, "end").value_or(Point{});
  const std::optional<Point> protractor = point_of(ruler, "protractor");
  const double dx = end.x - start.x;
  const double dy = end.y - start.y;
  const double l1 = std::hypot(dx, dy);
  // The document's y axis grows downward; angles count counter-clockwise on screen.
  const double a1 = std::atan2(-dy, dx) * kDegrees;
  // Without a protractor this stays the signed angle of the ruler, between -180 and 180, and l2
  // stays null.
  double angle = a1;
  json l2;
  if (protractor) {
    const double px = protractor->x - start.x;
    const double py = protractor->y - start.y;
    angle = std::fabs(a1 - std::atan2(-py, px) * kDegrees);
    // Two directions can differ by up to 360 degrees: 170 and -170 give 340, which folds to the 20
    // between them.
    if (angle > 180)
      angle = 360 - angle;
    l2 = rounded(std::hypot(px, py));
  }
  // Without a positive pixel length the scale cannot be applied, and the length stays in pixels.
  const double length =
      scale.pixel_length > 0 ? scale.logical_length / scale.pixel_length * l1 : l1;
  return {{"x", number(start.x)},
          {"y", number(start.y)},
          {"w", number(dx)},
          {"h", number(dy)},
          {"angle", rounded(angle)},
          {"l1", rounded(l1)},
          {"l2", l2},
          {"length", rounded(length)},
          {"units", scale.units},
          {"protractor", protractor.has_value()}};
}

} // namespace engine
