/*
 * Reads dialog values out of a JSON form and converts edited values into what may be stored,
 * without drawing anything. The readers substitute a fallback when the form is not an object or a
 * member is missing or has another type. The converters return an empty optional for input that
 * should not be stored, so the caller keeps the old value. The rest builds captions and translates
 * the duplicate dialog's destination between JSON and text.
 */
#include "editor_ui/dialog_bodies.hpp"

#include "editor_ui/translate.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cmath>

namespace ui {
namespace {

// Has to list the same keys as the menu in guide_color_menu. A color offered there but missing
// here would turn back to cyan at the next read.
constexpr std::array<std::string_view, 10> kGuideColors = {
    "cyan",    "green",    "black",     "custom",    "yellow",
    "magenta", "lightRed", "lightBlue", "lightGray", "mediumBlue"};

struct NeutralMode {
  std::string_view mode;
  std::string_view colour;
};
// Modes absent from this table have no neutral color. The caption code tests for "white" and
// "black" and treats any other colour text as 50% gray.
constexpr std::array<NeutralMode, 20> kNeutral = {{
    {"Darken", "white"},       {"Multiply", "white"},      {"ColorBurn", "white"},
    {"LinearBurn", "white"},   {"DarkerColor", "white"},   {"Lighten", "black"},
    {"Screen", "black"},       {"ColorDodge", "black"},    {"LinearDodge", "black"},
    {"LighterColor", "black"}, {"Overlay", "50% gray"},    {"SoftLight", "50% gray"},
    {"HardLight", "50% gray"}, {"VividLight", "50% gray"}, {"LinearLight", "50% gray"},
    {"PinLight", "50% gray"},  {"Difference", "black"},    {"Exclusion", "black"},
    {"Subtract", "black"},     {"Divide", "white"},
}};

// "ColorBurn" -> "Color Burn".
std::string mode_display_name(std::string_view mode) {
  std::string out;
  for (std::size_t i = 0; i < mode.size(); ++i) {
    if (i > 0 && mode[i] >= 'A' && mode[i] <= 'Z')
      out += ' ';
    out += mode[i];
  }
  return out;
}

} // namespace

double form_number(const nlohmann::json &form, std::string_view key, double fallback) {
  if (!form.is_object())
    return fallback;
  const auto it = form.find(key);
  return it != form.end() && it->is_number() ? it->get<double>() : fallback;
}

bool form_bool(const nlohmann::json &form, std::string_view key, bool fallback) {
  if (!form.is_object())
    return fallback;
  const auto it = form.find(key);
  return it != form.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

std::string form_text(const nlohmann::json &form, std::string_view key, std::string_view fallback) {
  if (!form.is_object())
    return std::string(fallback);
  const auto it = form.find(key);
  return it != form.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

// Only the color is checked against a known list; orientation and position pass through as text.
NewGuideForm read_new_guide_form(const nlohmann::json &form) {
  NewGuideForm f{form_text(form, "orientation", "horizontal"), form_text(form, "position", ""),
                 form_text(form, "color", "cyan")};
  bool known = false;
  for (const std::string_view c : kGuideColors)
    known = known || f.color == c;
  if (!known)
    f.color = "cyan";
  return f;
}

void write_new_guide_form(nlohmann::json &form, const NewGuideForm &f) {
  form["orientation"] = f.orientation;
  form["position"] = f.position;
  form["color"] = f.color;
}

// Anything but "inside" or "outside", including a missing member, becomes "center".
std::string stroke_location(const nlohmann::json &form) {
  std::string location = form_text(form, "location", "center");
  return location == "inside" || location == "outside" ? location : std::string("center");
}

// Rounds to a whole number with halves away from zero, so 2.5 is stored as 3. No range is applied
// here.
std::optional<double> stroke_width_to_store(double edited) {
  if (!std::isfinite(edited))
    return std::nullopt;
  return std::round(edited);
}

std::optional<double> clamped_to_store(double edited, double lo, double hi) {
  // The test has to precede the clamp: NaN compares false with both bounds and would pass through
  // it unchanged. Infinity is refused as well, not pulled to a bound.
  if (!std::isfinite(edited))
    return std::nullopt;
  return std::clamp(edited, lo, hi);
}

bool has_neutral_fill(std::string_view mode) {
  for (const NeutralMode &m : kNeutral)
    if (m.mode == mode)
      return true;
  return false;
}

// The template is translated before the mode is filled in, so the lookup key stays constant.
// "ColorBurn" gives "Fill with Color Burn-neutral color (white)" in English.
std::string neutral_fill_caption(std::string_view mode) {
  for (const NeutralMode &m : kNeutral)
    if (m.mode == mode)
      return fill_placeholders(tr(m.colour == "white" ? "Fill with {mode}-neutral color (white)"
                                  : m.colour == "black"
                                      ? "Fill with {mode}-neutral color (black)"
                                      : "Fill with {mode}-neutral color (50% gray)"),
                               {{"mode", mode_display_name(mode)}});
  return fill_placeholders(tr("(No neutral color exists for {mode} mode.)"),
                           {{"mode", mode_display_name(mode)}});
}

std::string duplicate_destination_text(const nlohmann::json &form) {
  if (!form.is_object() || !form.contains("destination"))
    return {};
  const nlohmann::json &d = form["destination"];
  // A non-negative integer may be held as signed or unsigned in the JSON value, so both are
  // accepted: 3 gives "3", while -1 ends up as empty text.
  if (d.is_number_unsigned() || (d.is_number_integer() && d.get<long long>() >= 0))
    return std::to_string(d.get<unsigned long long>());
  if (d.is_number_float())
    return d.dump(); // "2.0": matches no document, so nothing is selected
  if (d.is_string() && d.get<std::string>() == "new")
    return "new";
  return {};
}

// Reverse of duplicate_destination_text for "new" and whole numbers.
std::optional<nlohmann::json> duplicate_destination_value(std::string_view text) {
  if (text == "new")
    return nlohmann::json("new");
  std::string_view digits = text;
  // from_chars does not accept a plus sign, so one is removed first: "+7" gives 7, but "++7" is
  // refused.
  if (!digits.empty() && digits.front() == '+')
    digits.remove_prefix(1);
  if (digits.empty())
    return std::nullopt;
  unsigned long long value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Both tests are needed. The error code catches overflow and text without leading digits, and
  // the end pointer catches trailing characters, as in "12a".
  if (ec != std::errc{} || end != digits.data() + digits.size())
    return std::nullopt;
  return nlohmann::json(value);
}

std::string rasterize_message(const nlohmann::json &form) {
  return form_text(form, "message", "This layer must be rasterized before proceeding.");
}

void normalise_insert_stop_form(nlohmann::json &form) {
  form["message"] = form_text(form, "message", "");
  form["allowContinue"] = form_bool(form, "allowContinue", false);
}

} // namespace ui
