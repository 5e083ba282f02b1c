/*
 * Turns a JSON color parameter into a Color, accepting hexadecimal text, an array of numbers or a
 * stored Color object. parse_color_param picks the reader by JSON type and then runs one final
 * check over whichever result came back. Text and arrays are read as RGB and converted to the
 * target mode, taking the current color's alpha when they give none.
 */
#include "engine/solid_color_param.hpp"

#include "base/hex.hpp"
#include "color/mode_conversion.hpp"
#include "settings/effect_bodies.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace engine {
namespace {

using nlohmann::json;

constexpr std::string_view kFormsText =
    "color must be hexadecimal RGB, [r,g,b,a?], or a stored Color";
constexpr std::string_view kHexLengthText = "color must be #rrggbb or #rrggbbaa";

// Reads two digits as a byte and scales it to 0..1: "80" gives 8 * 16 + 0 = 128, then 128 / 255,
// about 0.502. The caller must have checked that both positions lie inside the text.
std::optional<float> hex_pair(std::string_view text, std::size_t at) {
  const int hi = base::hex_digit_value(text[at]);
  const int lo = base::hex_digit_value(text[at + 1]);
  if (hi < 0 || lo < 0)
    return std::nullopt;
  return static_cast<float>(hi * 16 + lo) / 255.0f;
}

color::Color rgb_in_mode(float r, float g, float b, float alpha, color::ColorMode target) {
  return color::convert_color_mode({color::ColorMode::Rgb, {r, g, b, 0}, alpha}, target);
}

// For "#ff8000" the sign is dropped and the pairs at 0, 2 and 4 give 1, about 0.502 and 0. Only a
// text of eight digits has a pair at 6 for alpha.
EngineResult<color::Color> color_from_text(std::string_view text, const color::Color &current,
                                           color::ColorMode target) {
  if (text.starts_with('#'))
    text.remove_prefix(1);
  if (text.size() != 6 && text.size() != 8)
    return std::unexpected(solid_color_invalid_params(kHexLengthText));
  float rgb[3];
  for (std::size_t i = 0; i < 3; ++i) {
    const auto value = hex_pair(text, 2 * i);
    if (!value)
      return std::unexpected(solid_color_invalid_params("invalid hexadecimal color"));
    rgb[i] = *value;
  }
  float alpha = current.alpha;
  if (text.size() == 8) {
    const auto value = hex_pair(text, 6);
    if (!value)
      return std::unexpected(solid_color_invalid_params("invalid alpha"));
    alpha = *value;
  }
  return rgb_in_mode(rgb[0], rgb[1], rgb[2], alpha, target);
}

// The range is tested in double precision, before narrowing: 1.00000001 is refused here, though as
// a float it would round to 1. The finite test is needed because NaN passes both comparisons.
std::optional<float> unit_number(const json &value) {
  if (!value.is_number())
    return std::nullopt;
  const double v = value.get<double>();
  if (!std::isfinite(v) || v < 0.0 || v > 1.0)
    return std::nullopt;
  return static_cast<float>(v);
}

// Unlike hexadecimal digits, the numbers are already fractions, so 255 is refused instead of being
// scaled.
EngineResult<color::Color> color_from_array(const json &array, const color::Color &current,
                                            color::ColorMode target) {
  if (array.size() != 3 && array.size() != 4)
    return std::unexpected(solid_color_invalid_params(kFormsText));
  float rgb[3];
  for (std::size_t i = 0; i < 3; ++i) {
    const auto value = unit_number(array[i]);
    if (!value)
      return std::unexpected(
          solid_color_invalid_params("RGB components must be finite numbers within 0..1"));
    rgb[i] = *value;
  }
  float alpha = current.alpha;
  if (array.size() == 4) {
    const auto value = unit_number(array[3]);
    if (!value)
      return std::unexpected(
          solid_color_invalid_params("alpha must be a finite number within 0..1"));
    alpha = *value;
  }
  return rgb_in_mode(rgb[0], rgb[1], rgb[2], alpha, target);
}

// The reader writes a component that overflowed 32 bits as null; it stays non-finite here so
// the final check names it.
float stored_number(const json &value) {
  return value.is_number() ? value.get<float>() : std::numeric_limits<float>::quiet_NaN();
}

// Takes no target mode: a stored Color keeps the mode it names, and its components are not
// converted.
EngineResult<color::Color> color_from_stored(const json &object) {
  const auto read = settings::deserialize_color(object);
  if (!read)
    return std::unexpected(solid_color_invalid_params("invalid stored Color"));
  const json &canonical = *read;
  const auto mode = color::parse_color_mode(canonical.at("mode").get_ref<const std::string &>());
  if (!mode)
    return std::unexpected(solid_color_invalid_params("invalid stored Color"));
  // The component array starts at zero and is then filled from the stored list, which must hold at
  // least as many entries, since at throws past the end.
  color::Color out{*mode, {}, stored_number(canonical.at("alpha"))};
  const json &components = canonical.at("c");
  for (std::size_t i = 0; i < out.c.size(); ++i)
    out.c[i] = stored_number(components.at(i));
  return out;
}

// Components need only be finite, with no range test, while alpha must also lie within 0..1. NaN
// from stored_number fails here.
bool usable(const color::Color &color) {
  for (const float component : color.c)
    if (!std::isfinite(component))
      return false;
  return std::isfinite(color.alpha) && color.alpha >= 0.0f && color.alpha <= 1.0f;
}

EngineResult<color::Color> read_any_form(const json &value, const color::Color &current,
                                         color::ColorMode target) {
  if (value.is_string())
    return color_from_text(value.get_ref<const std::string &>(), current, target);
  if (value.is_array())
    return color_from_array(value, current, target);
  if (value.is_object())
    return color_from_stored(value);
  return std::unexpected(solid_color_invalid_params(kFormsText));
}

} // namespace

EngineError solid_color_invalid_params(std::string_view message) {
  return invalid_params_error(std::string(kSolidColorSet), std::string(message));
}

// An error from a reader is passed on unchanged, and the final check runs only on a color that was
// read. For a stored Color, this is where non-finite components and an alpha outside the range are
// refused.
EngineResult<color::Color> parse_color_param(const json &value, const color::Color &current,
                                             color::ColorMode target) {
  auto color = read_any_form(value, current, target);
  if (color && !usable(*color))
    return std::unexpected(
        solid_color_invalid_params("color must be finite and alpha within 0..1"));
  return color;
}

} // namespace engine
