/*
 * Holds the arithmetic behind a colour picker whose state is a JSON form. read_color_picker_form
 * turns the form into RGB, HSV and Lab values. The field, slider and number functions turn a
 * position or a typed number into a new colour plus its origin, meaning the HSV or Lab numbers it
 * was made from, and color_picker_form_state stores both. The origin is kept because the form's
 * colour is 8-bit hexadecimal text, from which the hue or the exact Lab numbers cannot always be
 * recovered.
 */
#include "editor_ui/color_picker_model.hpp"

#include <base/hex.hpp>
#include <color/mode_conversion.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// std::clamp passes NaN through, so non-finite values are turned into 0 first; infinity becomes 0
// as well, not 1.
float clamp01(float x) { return std::isfinite(x) ? std::clamp(x, 0.0f, 1.0f) : 0.0f; }

PickerRgb clamped(const color::Rgb &rgb) {
  return {clamp01(rgb[0]), clamp01(rgb[1]), clamp01(rgb[2])};
}

PickerRgb from_lab(float l, float a, float b) { return clamped(color::lab_to_rgb(l, a, b)); }

// Hue is in degrees, saturation and brightness run from 0 to 1. A grey has no hue and gets 0. For
// (1, 0, 0.5) red is largest, (0 - 0.5) / 1 gives -30 degrees, and adding 360 makes it 330.
std::array<float, 3> rgb_to_hsv(const PickerRgb &c) {
  const float max = std::max({c[0], c[1], c[2]}), min = std::min({c[0], c[1], c[2]});
  const float d = max - min;
  float hue = 0;
  if (d > 0) {
    if (max == c[0])
      hue = 60 * std::fmod((c[1] - c[2]) / d, 6.0f);
    else if (max == c[1])
      hue = 60 * ((c[2] - c[0]) / d + 2);
    else
      hue = 60 * ((c[0] - c[1]) / d + 4);
    if (hue < 0)
      hue += 360;
  }
  return {hue, max > 0 ? d / max : 0.0f, max};
}

std::optional<std::array<float, 3>> three_numbers(const nlohmann::json &form, const char *key) {
  const auto it = form.find(key);
  if (it == form.end() || !it->is_array() || it->size() != 3)
    return std::nullopt;
  std::array<float, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    if (!(*it)[i].is_number())
      return std::nullopt;
    out[i] = (*it)[i].get<float>();
  }
  return out;
}

// Web colours have six levels per channel, 0.2 apart: 0.33 becomes 1.65, rounds to 2 and gives
// 0.4.
float snap_web(float x) { return std::round(clamp01(x) * 5) / 5; }

} // namespace

// Accepts only # and six digits: #ff8000 gives 1, 128 / 255 and 0. Short forms such as #f80 are
// refused.
std::optional<PickerRgb> parse_hex_color(std::string_view text) {
  if (text.size() != 7 || text[0] != '#')
    return std::nullopt;
  PickerRgb out{};
  for (std::size_t i = 0; i < 3; ++i) {
    const int hi = base::hex_digit_value(text[1 + 2 * i]),
              lo = base::hex_digit_value(text[2 + 2 * i]);
    if (hi < 0 || lo < 0)
      return std::nullopt;
    out[i] = static_cast<float>(hi * 16 + lo) / 255;
  }
  return out;
}

std::string hex_color_text(const PickerRgb &rgb) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "#";
  for (const float c : rgb) {
    const int v = static_cast<int>(std::lround(clamp01(c) * 255));
    out += kDigits[v / 16];
    out += kDigits[v % 16];
  }
  return out;
}

// Hue wraps, so -30 equals 330. c is the spread between the largest and smallest channel, x the
// middle channel before m, the smallest, is added. Hue 210, saturation 0.5, brightness 0.8 gives h
// 3.5, c 0.4, x 0.2 and m 0.4, hence (0.4, 0.6, 0.8).
PickerRgb hsb_to_rgb(float hue, float saturation, float brightness) noexcept {
  float h = std::fmod(hue, 360.0f);
  if (h < 0)
    h += 360;
  h /= 60;
  const float c = saturation * brightness;
  const float x = c * (1 - std::fabs(std::fmod(h, 2.0f) - 1));
  PickerRgb rgb{};
  switch (static_cast<int>(h)) {
  case 0:
    rgb = {c, x, 0};
    break;
  case 1:
    rgb = {x, c, 0};
    break;
  case 2:
    rgb = {0, c, x};
    break;
  case 3:
    rgb = {0, x, c};
    break;
  case 4:
    rgb = {x, 0, c};
    break;
  default:
    rgb = {c, 0, x};
    break;
  }
  const float m = brightness - c;
  return {rgb[0] + m, rgb[1] + m, rgb[2] + m};
}

ColorPickerValues read_color_picker_form(const nlohmann::json &form) {
  ColorPickerValues values;
  const auto it = form.find("color");
  if (it != form.end() && it->is_string())
    values.rgb = parse_hex_color(it->get_ref<const std::string &>()).value_or(PickerRgb{0, 0, 0});
  const std::string text = hex_color_text(values.rgb);
  // Kept values stand only while they still give the same 8-bit colour.
  const auto hsv = three_numbers(form, "__hsv");
  values.hsv = hsv && hex_color_text(hsb_to_rgb((*hsv)[0], (*hsv)[1], (*hsv)[2])) == text
                   ? *hsv
                   : rgb_to_hsv(values.rgb);
  const auto lab = three_numbers(form, "__lab");
  if (lab && hex_color_text(from_lab((*lab)[0], (*lab)[1], (*lab)[2])) == text)
    values.lab = *lab;
  else
    values.lab = color::rgb_to_lab(values.rgb[0], values.rgb[1], values.rgb[2]);
  return values;
}

// Old kept numbers, including __cmyk, are dropped before new ones are written, so at most one of
// __hsv and __lab is present afterwards.
void color_picker_form_state(nlohmann::json &form, PickerRgb rgb, const ColorOrigin &origin) {
  const auto web = form.find("__webOnly");
  const bool web_only = web != form.end() && web->is_boolean() && web->get<bool>();
  if (web_only)
    rgb = {snap_web(rgb[0]), snap_web(rgb[1]), snap_web(rgb[2])};
  form["color"] = hex_color_text(rgb);
  form.erase("__hsv");
  form.erase("__lab");
  form.erase("__cmyk");
  // The snapped colour need not match the origin numbers any more, so none are kept.
  if (web_only)
    return;
  if (const auto *hsv = std::get_if<HsvOrigin>(&origin))
    form["__hsv"] = {hsv->h, hsv->s, hsv->v};
  else if (const auto *lab = std::get_if<LabOrigin>(&origin))
    form["__lab"] = {lab->l, lab->a, lab->b};
}

std::string picker_mode(const nlohmann::json &form) {
  const auto it = form.find("__mode");
  return it != form.end() && it->is_string() ? it->get<std::string>() : std::string("h");
}

// The inverse of field_pick: returns x, y and the slider value t, with y turned over because it
// grows downwards. For Lab a and b, -128 to 127 maps to 0 to 1, so a neutral 0 lies at 128 / 255.
MarkerPosition field_marker_position(std::string_view mode,
                                     const ColorPickerValues &values) noexcept {
  const auto &[r, g, b] = values.rgb;
  const auto &[hue, sat, bri] = values.hsv;
  const float la = clamp01((values.lab[1] + 128) / 255), lb = clamp01((values.lab[2] + 128) / 255);
  const float ll = clamp01(values.lab[0] / 100);
  if (mode == "s")
    return {hue / 360, 1 - bri, sat};
  if (mode == "v")
    return {hue / 360, 1 - sat, bri};
  if (mode == "r")
    return {b, 1 - g, r};
  if (mode == "g")
    return {b, 1 - r, g};
  if (mode == "b")
    return {r, 1 - g, b};
  if (mode == "lab_l")
    return {la, 1 - lb, ll};
  if (mode == "lab_a")
    return {lb, 1 - ll, la};
  if (mode == "lab_b")
    return {la, 1 - ll, lb};
  return {sat, 1 - bri, hue / 360};
}

// Painting uses the same function as picking, so before any web snapping the colour under the
// pointer is the colour a press gives.
PickerRgb field_color_at(std::string_view mode, float t, float u, float v) {
  return field_pick(mode, t, u, v).first;
}

// t is the slider's component, u runs rightwards and v downwards. In hue mode t 0.5, u 1, v 0
// gives hue 180 at full saturation and brightness, which is cyan. RGB modes return no origin
// because the stored colour already holds their numbers.
std::pair<PickerRgb, ColorOrigin> field_pick(std::string_view mode, float t, float u, float v) {
  if (mode == "s")
    return {hsb_to_rgb(360 * u, t, 1 - v), HsvOrigin{360 * u, t, 1 - v}};
  if (mode == "v")
    return {hsb_to_rgb(360 * u, 1 - v, t), HsvOrigin{360 * u, 1 - v, t}};
  if (mode == "r")
    return {{t, 1 - v, u}, std::monostate{}};
  if (mode == "g")
    return {{1 - v, t, u}, std::monostate{}};
  if (mode == "b")
    return {{u, 1 - v, t}, std::monostate{}};
  if (mode == "lab_l") {
    // The origin holds the Lab numbers before clamping to RGB, so a colour outside the RGB range
    // can keep its place in the field.
    const LabOrigin lab{100 * t, 255 * u - 128, 255 * (1 - v) - 128};
    return {from_lab(lab.l, lab.a, lab.b), lab};
  }
  if (mode == "lab_a") {
    const LabOrigin lab{100 * (1 - v), 255 * t - 128, 255 * u - 128};
    return {from_lab(lab.l, lab.a, lab.b), lab};
  }
  if (mode == "lab_b") {
    const LabOrigin lab{100 * (1 - v), 255 * u - 128, 255 * t - 128};
    return {from_lab(lab.l, lab.a, lab.b), lab};
  }
  return {hsb_to_rgb(360 * t, u, 1 - v), HsvOrigin{360 * t, u, 1 - v}};
}

PickerRgb slider_color_at(std::string_view mode, float t, const ColorPickerValues &values) {
  const auto &[r, g, b] = values.rgb;
  const auto &[hue, sat, bri] = values.hsv;
  const auto &[l, la, lb] = values.lab;
  if (mode == "r")
    return {t, g, b};
  if (mode == "g")
    return {r, t, b};
  if (mode == "b")
    return {r, g, t};
  if (mode == "s")
    return hsb_to_rgb(hue, t, bri);
  if (mode == "v")
    return hsb_to_rgb(hue, sat, t);
  if (mode == "lab_l")
    return from_lab(100 * t, la, lb);
  if (mode == "lab_a")
    return from_lab(l, 255 * t - 128, lb);
  if (mode == "lab_b")
    return from_lab(l, la, 255 * t - 128);
  // The hue slider shows pure hues whatever the present saturation and brightness, whereas
  // slider_pick keeps both.
  return hsb_to_rgb(360 * t, 1, 1);
}

std::pair<PickerRgb, ColorOrigin> slider_pick(std::string_view mode, float t,
                                              const ColorPickerValues &values) {
  auto hsv = values.hsv;
  auto lab = values.lab;
  if (mode == "h" || mode == "s" || mode == "v" ||
      !(mode == "r" || mode == "g" || mode == "b" || mode.starts_with("lab_"))) {
    const std::size_t k = mode == "s" ? 1 : mode == "v" ? 2 : 0;
    hsv[k] = k == 0 ? 360 * t : t;
    return {hsb_to_rgb(hsv[0], hsv[1], hsv[2]), HsvOrigin{hsv[0], hsv[1], hsv[2]}};
  }
  if (mode.starts_with("lab_")) {
    const std::size_t k = mode == "lab_a" ? 1 : mode == "lab_b" ? 2 : 0;
    lab[k] = k == 0 ? 100 * t : 255 * t - 128;
    return {from_lab(lab[0], lab[1], lab[2]), LabOrigin{lab[0], lab[1], lab[2]}};
  }
  return {slider_color_at(mode, t, values), std::monostate{}};
}

namespace {

// The component's place: 0..2 in hsv, rgb or lab.
struct ComponentSlot {
  char model; // 'h' hsv, 'r' rgb, 'l' lab
  std::size_t index;
  float scale; // shown value = stored value x scale
};

ComponentSlot slot_of(std::string_view mode) {
  if (mode == "s")
    return {'h', 1, 100};
  if (mode == "v")
    return {'h', 2, 100};
  if (mode == "r")
    return {'r', 0, 255};
  if (mode == "g")
    return {'r', 1, 255};
  if (mode == "b")
    return {'r', 2, 255};
  if (mode == "lab_l")
    return {'l', 0, 1};
  if (mode == "lab_a")
    return {'l', 1, 1};
  if (mode == "lab_b")
    return {'l', 2, 1};
  return {'h', 0, 1};
}

} // namespace

float component_value(std::string_view mode, const ColorPickerValues &values) {
  const ComponentSlot slot = slot_of(mode);
  const auto &model = slot.model == 'h' ? values.hsv : slot.model == 'r' ? values.rgb : values.lab;
  return model[slot.index] * slot.scale;
}

ComponentRange component_range(std::string_view mode) noexcept {
  const ComponentSlot slot = slot_of(mode);
  if (slot.model == 'l')
    return slot.index == 0 ? ComponentRange{0, 100} : ComponentRange{-128, 127};
  if (slot.model == 'h' && slot.index == 0)
    return {0, 360};
  return {0, slot.scale};
}

std::pair<PickerRgb, ColorOrigin> with_component(std::string_view mode, float value,
                                                 const ColorPickerValues &values) {
  const ComponentSlot slot = slot_of(mode);
  const ComponentRange range = component_range(mode);
  // Typing 300 for red is clamped to 255 and stored as 1; NaN or infinity becomes the lower limit.
  const float v = std::isfinite(value) ? std::clamp(value, range.min, range.max) : range.min;
  if (slot.model == 'r') {
    PickerRgb rgb = values.rgb;
    rgb[slot.index] = v / slot.scale;
    return {rgb, std::monostate{}};
  }
  if (slot.model == 'l') {
    auto lab = values.lab;
    lab[slot.index] = v;
    return {from_lab(lab[0], lab[1], lab[2]), LabOrigin{lab[0], lab[1], lab[2]}};
  }
  auto hsv = values.hsv;
  hsv[slot.index] = v / slot.scale;
  return {hsb_to_rgb(hsv[0], hsv[1], hsv[2]), HsvOrigin{hsv[0], hsv[1], hsv[2]}};
}

std::optional<PickerRgb> nearest_web_color(const PickerRgb &rgb) {
  const PickerRgb web{snap_web(rgb[0]), snap_web(rgb[1]), snap_web(rgb[2])};
  // Compares 8-bit text, so float differences too small to be stored raise no warning: #336699 is
  // a web colour, while #346699 suggests #336699.
  if (hex_color_text(web) == hex_color_text(rgb))
    return std::nullopt;
  return web;
}

// Sends the colour to CMYK and back and measures the distance in Lab; up to 3 counts as printable
// and gives no suggestion. The negated test treats a NaN distance the same way.
std::optional<PickerRgb> nearest_printable_color(const PickerRgb &rgb) {
  const PickerRgb back =
      clamped(color::cmyk_to_rgb_cached(color::rgb_to_cmyk_thread(rgb[0], rgb[1], rgb[2])));
  const auto a = color::rgb_to_lab(rgb[0], rgb[1], rgb[2]);
  const auto b = color::rgb_to_lab(back[0], back[1], back[2]);
  const float d = std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
  if (!(d > 3))
    return std::nullopt;
  return back;
}

} // namespace ui
