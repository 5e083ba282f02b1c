// The paragraph style record of the type commands.

#include "settings/paragraph_style.hpp"

#include "settings/record_reader.hpp"
#include "settings/record_writer.hpp"

#include <nlohmann/json.hpp>

namespace settings {
namespace {

using namespace types;

constexpr Variant align_names[] = {{"Left"},        {"Center"},        {"Right"},
                                   {"JustifyLeft"}, {"JustifyCenter"}, {"JustifyRight"},
                                   {"JustifyAll"}};
constexpr Variant direction_names[] = {{"Auto"}, {"Ltr"}, {"Rtl"}};
constexpr Type align = enumeration(align_names);
constexpr Type direction = enumeration(direction_names);
constexpr Type optional_u32 = optional(u32);

constexpr Field paragraph_fields[] = {
    {"align", &align, R"("Left")"},
    {"first_line_indent_pt", &f32, "0.0"},
    {"start_indent_pt", &f32, "0.0"},
    {"end_indent_pt", &f32, "0.0"},
    {"space_before_pt", &f32, "0.0"},
    {"space_after_pt", &f32, "0.0"},
    // The 32-bit 1.2, widened.
    {"auto_leading", &f32, "1.2000000476837158"},
    {"direction", &direction, R"("Auto")"},
    {"hyphenate", &boolean, "false"},
    {"style_sheet", &optional_u32, "null"},
};
constexpr Type paragraph_style = record("ParagraphStyle", paragraph_fields);

} // namespace

const Type &paragraph_style_type() noexcept { return paragraph_style; }

std::expected<nlohmann::json, JsonError> deserialize_paragraph_style(const nlohmann::json &value) {
  return read_value(paragraph_style, value);
}

nlohmann::json serialize_paragraph_style(const nlohmann::json &style) {
  return write_value(paragraph_style, style);
}

} // namespace settings
