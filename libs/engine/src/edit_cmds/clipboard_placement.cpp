/*
 * Works out how far a paste moves the clipboard's pixels and applies that shift to a surface.
 * paste_offset compares the clipboard's bounds with the canvas, picks the point to centre on and
 * rounds the distance to whole pixels. The arithmetic is done in double and narrowed to int32 only
 * at the end, so extreme coordinates saturate instead of wrapping.
 */
#include "edit_cmds/clipboard_placement.hpp"

#include "raster/surface_bounds.hpp"
#include "raster/tile.hpp"
#include "raster/translate.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <optional>

namespace engine {
namespace {

using nlohmann::json;

struct Centre {
  double x = 0;
  double y = 0;
};

// A non-number counts as 0 without spoiling the other coordinate: ["a", 40] gives (0, 40).
double number_or_zero(const json &value) { return value.is_number() ? value.get<double>() : 0.0; }

std::optional<Centre> given_centre(const json &params) {
  if (!params.is_object())
    return std::nullopt;
  const auto centre = params.find("center");
  // Fewer than two elements count as no centre; elements after the second are ignored.
  if (centre == params.end() || !centre->is_array() || centre->size() < 2)
    return std::nullopt;
  return Centre{number_or_zero((*centre)[0]), number_or_zero((*centre)[1])};
}

double midpoint(std::int32_t a, std::int32_t b) {
  return (static_cast<double>(a) + static_cast<double>(b)) / 2.0;
}

std::int32_t whole_pixels(double value) {
  // NaN has to go first: it fails both range comparisons below and would reach the cast, which is
  // undefined for it.
  if (std::isnan(value))
    return 0;
  const double rounded = std::round(value);
  if (rounded <= std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  if (rounded >= std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(rounded);
}

} // namespace

PasteOffset paste_offset(const ClipboardContent &clipboard, const geom::IntRect &canvas,
                         const json &params, bool in_place) {
  if (in_place)
    return {};
  const geom::IntRect &bounds = clipboard.bounds;
  geom::IntRect inside = raster::intersect(bounds, canvas);
  // Gives every empty intersection the same default form before it is compared with the bounds.
  if (inside.empty())
    inside = {};
  const bool names_centre = params.is_object() && params.contains("center");
  if (inside == bounds && !names_centre)
    return {};
  const Centre target = given_centre(params).value_or(
      Centre{midpoint(canvas.x0, canvas.x1), midpoint(canvas.y0, canvas.y1)});
  // On a canvas from 0 to 100, bounds from 80 to 120 stick out; their midpoint 100 moves to 50, so
  // dx is -50 and the pixels land on 30 to 70.
  return {whole_pixels(target.x - midpoint(bounds.x0, bounds.x1)),
          whole_pixels(target.y - midpoint(bounds.y0, bounds.y1))};
}

raster::Surface shift_surface(const raster::Surface &surface, std::int32_t dx, std::int32_t dy) {
  if (dx == 0 && dy == 0)
    return surface;
  return raster::translate_surface(surface, dx, dy, raster::content_bounds(surface));
}

} // namespace engine
