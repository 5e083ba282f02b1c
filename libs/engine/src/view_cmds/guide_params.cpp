/*
 * Turns the `position` and `color` values of a guide command's JSON into document pixels and an
 * 8-bit colour, with three outcomes: a value, none, or an error. A plain number is taken as pixels
 * without looking at a document. Text goes through parse_length_text and then to_pixels, which
 * needs the active document and the points per inch from the preferences. Both forms meet at the
 * same range check, so a converted length is bounded like a typed number.
 */
#include "view_cmds/guide_params.hpp"

#include "prefs_cmds/preference_paths.hpp"
#include "view_cmds/length_text.hpp"

#include "engine/document_entry.hpp"
#include "engine/engine.hpp"

#include "base/ascii.hpp"
#include "doc/document.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace engine::view_cmds {
namespace {

using nlohmann::json;

struct NamedGuideColor {
  std::string_view name;
  doc::Rgb8 rgb;
};

// The order here is also the order in which guide_color_names lists the names in the refusal
// message.
constexpr NamedGuideColor guide_colors[] = {
    {"lightBlue", {51, 102, 255}}, {"lightRed", {255, 51, 51}},    {"green", {51, 255, 51}},
    {"mediumBlue", {51, 51, 255}}, {"yellow", {255, 204, 0}},      {"magenta", {255, 0, 255}},
    {"cyan", {74, 255, 255}},      {"lightGray", {231, 231, 231}}, {"black", {0, 0, 0}},
};

std::string guide_color_names() {
  std::string names;
  for (const NamedGuideColor &color : guide_colors)
    names += (names.empty() ? "" : ", ") + std::string(color.name);
  return names;
}

// 72.27 for traditional points, 72 for PostScript points (the default).
double points_per_inch(const Engine &engine) {
  // Each level is tested before the next is read, so a missing section, a missing key or any other
  // value ends at the default of 72.
  const json &record = engine.preference_record.json();
  if (record.is_object()) {
    const auto section = record.find("unitsAndRulers");
    if (section != record.end() && section->is_object()) {
      const auto size = section->find("pointSize");
      if (size != section->end() && *size == "traditional")
        return 72.27;
    }
  }
  return 72;
}

double to_pixels(const Length &length, const doc::Document &document, double points,
                 bool vertical) {
  // A zero or negative resolution is raised to 0.000001, so a physical length keeps its sign and
  // does not collapse to zero.
  const double r = std::max(static_cast<double>(document.resolution_dpi), 0.000001);
  const double v = length.value;
  switch (length.unit.value_or(LengthUnit::Pixels)) {
  case LengthUnit::Pixels:
    return v;
  case LengthUnit::Inches:
    return v * r;
  case LengthUnit::Centimeters:
    // Physical units go through inches: 2.54 cm at 300 dpi is 1 inch, so 300 px.
    return v / 2.54 * r;
  case LengthUnit::Millimeters:
    return v / 25.4 * r;
  case LengthUnit::Points:
    // 36 pt at 144 dpi gives 72 px with 72 points per inch, and about 71.73 px with 72.27.
    return v / points * r;
  case LengthUnit::Picas:
    return v * 12 / points * r;
  case LengthUnit::Percent:
    // A vertical guide is placed along x, so its percentage is of the width: 50% on a canvas 1920
    // px wide is 960.
    return v * (vertical ? document.size.width : document.size.height) / 100;
  }
  return v;
}

} // namespace

EngineResult<std::optional<double>> parse_guide_position(const Engine &engine, const json &params,
                                                         bool vertical) {
  if (!params.is_object())
    return std::nullopt;
  const auto it = params.find("position");
  if (it == params.end())
    return std::nullopt;
  double pixels = 0;
  if (it->is_number()) {
    pixels = it->get<double>();
  } else if (it->is_string()) {
    const std::string &text = it->get_ref<const std::string &>();
    const std::optional<Length> length = parse_length_text(text);
    if (!length)
      return std::unexpected(EngineError::message(
          fmt::format("`position` {} is not a length: give a number of pixels, or a number with "
                      "px, in, cm, mm, pt, pc or %",
                      json(text).dump())));
    const DocumentEntry *entry = active_entry(engine);
    // Looked up after the text has parsed, so malformed text is reported as such even with no
    // document open. Text in px needs a document too, because the unit is not examined here.
    if (!entry)
      return std::unexpected(EngineError::no_document());
    pixels = to_pixels(*length, *entry->state, points_per_inch(engine), vertical);
  } else {
    return std::unexpected(
        EngineError::message("`position` must be a number of pixels or text with a unit"));
  }
  // The finite test is needed beside the limit because NaN compares false with everything and
  // would pass the second test alone. A position exactly at the limit is accepted, on either side
  // of the origin.
  if (!std::isfinite(pixels) || std::abs(pixels) > guide_position_limit)
    return std::unexpected(EngineError::message(
        fmt::format("`position` is out of range (at most {} px from the canvas origin)",
                    static_cast<long long>(guide_position_limit))));
  return pixels;
}

EngineResult<std::optional<doc::Rgb8>> parse_guide_color(const json &params) {
  if (!params.is_object())
    return std::nullopt;
  const auto it = params.find("color");
  if (it == params.end())
    return std::nullopt;
  // A null under the key is refused here; leaving the key out is what means no colour.
  if (!it->is_string())
    return std::unexpected(EngineError::message("`color` must be a colour name or \"#rrggbb\""));
  const std::string &text = it->get_ref<const std::string &>();
  for (const NamedGuideColor &color : guide_colors)
    if (base::ascii_iequals(text, color.name))
      return color.rgb;
  if (const auto rgb = prefs::parse_hex_rgb(text))
    return *rgb;
  return std::unexpected(EngineError::message(
      fmt::format("`color` {} is not a guide colour: use \"#rrggbb\" or one of {}",
                  json(text).dump(), guide_color_names())));
}

} // namespace engine::view_cmds
