/*
 * Checks the parameters of "file.new" strictly, before a document is built from them.
 * validate_new_document_params walks the keys, lets key_failure judge all but "backgroundColor",
 * and stops at the first error. parse_color_mode_name and param_background_color serve both this
 * check and the builder, so the two accept the same modes and colours.
 */
#include "engine/new_document.hpp"

#include "engine/param_color.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace engine {
namespace {

using nlohmann::json;

constexpr std::string_view kFileNew = "file.new";
// The builder clamps to the same two limits with its own literals, and the command's signature
// text states them again; keep all three in step.
constexpr double kMaxSide = 300000;
constexpr double kMaxResolution = 30000;

// Tests the value before any rounding, both ends included: 0.6 is refused although it would round
// to 1, and so is 300000.4.
bool number_within(const json &value, double max) {
  if (!value.is_number())
    return false;
  const double number = value.get<double>();
  return std::isfinite(number) && number >= 1 && number <= max;
}

bool is_depth(const json &value) {
  // Negative integers are turned away before the unsigned read, where they would wrap to huge
  // values. A depth written as 8.0 is refused because it is not stored as an integer.
  if (!value.is_number_integer() || (!value.is_number_unsigned() && value.get<std::int64_t>() < 0))
    return false;
  const auto depth = value.get<std::uint64_t>();
  return depth == 8 || depth == 16 || depth == 32;
}

// One '#' may lead; the rest must be six or eight hexadecimal digits.
bool is_background(const json &value) {
  if (!value.is_string())
    return false;
  std::string_view text = value.get_ref<const std::string &>();
  // The named kinds must match exactly, in this case.
  if (text == "white" || text == "black" || text == "transparent" || text == "backgroundColor")
    return true;
  if (text.starts_with('#'))
    text.remove_prefix(1);
  if (text.starts_with('#') || (text.size() != 6 && text.size() != 8))
    return false;
  // A fallback outside 0..1 serves as a marker: getting it back means the text was not read as a
  // colour.
  const Rgba unread{-1, -1, -1, -1};
  const auto colour = param_color(kFileNew, json{{"c", std::string(text)}}, "c", unread);
  return colour && *colour != unread;
}

EngineError new_invalid(std::string text) {
  return invalid_params_error(std::string(kFileNew), std::move(text));
}

// The expected text of a known key whose value fails, or none when it passes; `known` is false
// for a key "file.new" does not take.
std::optional<std::string> key_failure(std::string_view key, const json &value, bool &known) {
  // Set first and cleared only after every key has been tried. A result of none therefore means
  // "passed" or "unknown key", and the caller must look at `known` to tell them apart.
  known = true;
  if (key == "mode")
    return value.is_string() && parse_color_mode_name(value.get_ref<const std::string &>())
               ? std::nullopt
               : std::optional<std::string>("rgb, gray, grayscale, cmyk or lab");
  if (key == "name")
    return value.is_string() ? std::nullopt : std::optional<std::string>("a string");
  if (key == "depth")
    return is_depth(value) ? std::nullopt : std::optional<std::string>("8, 16 or 32");
  if (key == "width" || key == "height")
    return number_within(value, kMaxSide)
               ? std::nullopt
               : std::optional(fmt::format("a number within 1..={}", kMaxSide));
  if (key == "resolution")
    return number_within(value, kMaxResolution)
               ? std::nullopt
               : std::optional(fmt::format("a number within 1..={}", kMaxResolution));
  if (key == "background")
    return is_background(value)
               ? std::nullopt
               : std::optional<std::string>(
                     "white, black, transparent, backgroundColor or a valid hex colour");
  known = false;
  return std::nullopt;
}

// Both ends count as inside; NaN and the infinities do not.
bool is_unit_float(double v) { return std::isfinite(v) && v >= 0 && v <= 1; }

} // namespace

// Matches lower-case names exactly. None leaves the decision to the caller: the validator reports
// an error, the builder falls back to RGB.
std::optional<color::ColorMode> parse_color_mode_name(std::string_view text) noexcept {
  if (text == "rgb")
    return color::ColorMode::Rgb;
  if (text == "gray" || text == "grayscale")
    return color::ColorMode::Grayscale;
  if (text == "cmyk")
    return color::ColorMode::Cmyk;
  if (text == "lab")
    return color::ColorMode::Lab;
  return std::nullopt;
}

EngineResult<std::array<float, 3>> param_background_color(const json &params, const Rgba &fallback,
                                                          std::string_view command_id) {
  // Stays in force when the key is absent; the fallback's alpha is not used.
  std::array<float, 3> rgb{fallback[0], fallback[1], fallback[2]};
  if (params.is_object())
    if (const auto it = params.find("backgroundColor"); it != params.end()) {
      const bool triple = it->is_array() && it->size() == 3;
      // A component that is not a number becomes -1, as does the whole triple when the shape is
      // wrong, so the one range check below catches every case. [0.2,"x",1] reads as 0.2, -1, 1
      // and is refused.
      for (std::size_t i = 0; triple && i < 3; ++i)
        rgb[i] = (*it)[i].is_number() ? static_cast<float>((*it)[i].get<double>()) : -1.0f;
      if (!triple)
        rgb = {-1, -1, -1};
    }
  for (const float component : rgb)
    if (!is_unit_float(component))
      return std::unexpected(invalid_params_error(std::string(command_id),
                                                  "`backgroundColor` must be [r,g,b] in 0..1"));
  return rgb;
}

EngineResult<void> validate_new_document_params(const json &params, const Engine &engine) {
  // No parameters at all is a valid request for the defaults.
  if (params.is_null())
    return {};
  if (!params.is_object())
    return std::unexpected(new_invalid("params must be a JSON object"));
  for (const auto &[key, value] : params.items()) {
    // Handled apart from the other keys because its reader takes the whole object and the engine's
    // colour. It is checked even when "background" does not ask for it.
    if (key == "backgroundColor") {
      if (auto colour = param_background_color(params, engine.background, kFileNew); !colour)
        return std::unexpected(std::move(colour.error()));
      continue;
    }
    bool known = false;
    // The failure is tested before `known`, which is safe in this order because an unknown key
    // yields no expected text.
    if (const auto expected = key_failure(key, value, known))
      return std::unexpected(new_invalid(fmt::format("`{}` must be {}", key, *expected)));
    if (!known)
      return std::unexpected(new_invalid(fmt::format("unknown parameter `{}`", key)));
  }
  // With "backgroundColor" named but not given, the loop has not looked at the engine's own
  // colour, so it is checked here before the builder uses it.
  const auto background = params.find("background");
  if (background != params.end() && *background == "backgroundColor")
    if (auto colour = param_background_color(params, engine.background, kFileNew); !colour)
      return std::unexpected(std::move(colour.error()));
  return {};
}

} // namespace engine
