#pragma once
// The rows the Fill, Pattern Fill and Stroke dialogs are made of: a caption cell and a control
// each, reading and writing one or two keys of the dialog's form. A colour swatch does not open
// the picker itself: it leaves the request "__pickColor" = {"title", "field"} in the form, which
// the dialog host turns into a Color Picker for that field.

#include "editor_ui/palette.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace ui {

// An entry of the pattern library as the pattern rows list it.
struct PatternChoice {
  std::string id;
  std::string name; // as stored; shown through pattern_display_name
};

// Opaque colour from "#rrggbb": bytes 1-2, 3-4 and 5-6 each read as a hexadecimal pair (an
// optional leading "+"); a pair that is missing or does not parse gives 0 for that channel.
[[nodiscard]] Rgba form_hex_to_rgb8(std::string_view text) noexcept;
// The stored name without trailing NULs; a "$$$/key=Text" resource name shows as "Text".
[[nodiscard]] std::string pattern_display_name(std::string_view name);
// Puts {"title": title, "field": field} under "__pickColor", replacing an earlier request.
void open_color_picker(nlohmann::json &form, std::string_view field, std::string_view title);

void fill_contents_row(nlohmann::json &form);
void custom_pattern_row(nlohmann::json &form, const std::vector<PatternChoice> &patterns);
void fill_color_row(nlohmann::json &form);
void color_adaptation_row(nlohmann::json &form);
void pattern_picker_row(nlohmann::json &form, const std::vector<PatternChoice> &patterns);
void percent_scale_row(nlohmann::json &form);
void stroke_width_row(nlohmann::json &form);
void stroke_color_row(nlohmann::json &form);
void stroke_location_row(nlohmann::json &form);

} // namespace ui
