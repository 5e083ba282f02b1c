#pragma once
// The Color Picker's colour as its dialog form keeps it: "color" ("#rrggbb"), the field mode
// "__mode", "__webOnly", the opening colour "__orig" and the exact values an edit came from
// ("__hsv" or "__lab", kept while they still give the same 8-bit colour). The field, the slider
// and the marker share one table of modes. Pure functions of the form; nothing fails.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ui {

using PickerRgb = std::array<float, 3>;

struct ColorPickerValues {
  PickerRgb rgb{0, 0, 0};
  std::array<float, 3> hsv{0, 0, 0}; // hue in degrees, saturation, brightness
  std::array<float, 3> lab{0, 0, 0};
};

struct HsvOrigin {
  float h, s, v;
};
struct LabOrigin {
  float l, a, b;
};
// Which model's exact values are stored beside an edited colour.
using ColorOrigin = std::variant<std::monostate, HsvOrigin, LabOrigin>;

// "#rrggbb" -> 0..1 channels, none for anything else.
[[nodiscard]] std::optional<PickerRgb> parse_hex_color(std::string_view text);
// Each channel clamped to 0..1, times 255, rounded; lower-case hexadecimal.
[[nodiscard]] std::string hex_color_text(const PickerRgb &rgb);
[[nodiscard]] PickerRgb hsb_to_rgb(float hue, float saturation, float brightness) noexcept;

[[nodiscard]] ColorPickerValues read_color_picker_form(const nlohmann::json &form);
// Stores a colour (snapped to web colours, origin dropped, when "__webOnly" is true).
void color_picker_form_state(nlohmann::json &form, PickerRgb rgb, const ColorOrigin &origin);

[[nodiscard]] std::string picker_mode(const nlohmann::json &form); // "h" when missing
struct MarkerPosition {
  float x, y, t;
};
[[nodiscard]] MarkerPosition field_marker_position(std::string_view mode,
                                                   const ColorPickerValues &values) noexcept;
[[nodiscard]] PickerRgb field_color_at(std::string_view mode, float t, float u, float v);
[[nodiscard]] PickerRgb slider_color_at(std::string_view mode, float t,
                                        const ColorPickerValues &values);
// The colour and its origin a field press at (u, v) gives, and a slider press at t.
[[nodiscard]] std::pair<PickerRgb, ColorOrigin> field_pick(std::string_view mode, float t, float u,
                                                           float v);
[[nodiscard]] std::pair<PickerRgb, ColorOrigin> slider_pick(std::string_view mode, float t,
                                                            const ColorPickerValues &values);
// The value fields: a mode's component as shown (hue in degrees, saturation and brightness in
// percent, red, green and blue 0..255, L, a and b as they are), its range, and the colour with
// that component replaced.
struct ComponentRange {
  float min, max;
};
[[nodiscard]] float component_value(std::string_view mode, const ColorPickerValues &values);
[[nodiscard]] ComponentRange component_range(std::string_view mode) noexcept;
[[nodiscard]] std::pair<PickerRgb, ColorOrigin> with_component(std::string_view mode, float value,
                                                               const ColorPickerValues &values);
// Each channel rounded to a multiple of 1/5, given only when that changes the 8-bit colour.
[[nodiscard]] std::optional<PickerRgb> nearest_web_color(const PickerRgb &rgb);
// The colour through CMYK and back, given only when it moves more than 3 in Lab.
[[nodiscard]] std::optional<PickerRgb> nearest_printable_color(const PickerRgb &rgb);

} // namespace ui
