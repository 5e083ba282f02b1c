// The character and paragraph style records of the type commands.

#include "settings/paragraph_style.hpp"

#include "settings/effect_records.hpp"
#include "settings/record_reader.hpp"
#include "settings/record_writer.hpp"

#include <nlohmann/json.hpp>

namespace settings {
namespace {

using namespace types;

// These spellings are the JSON values themselves, so the default "Left" below has to stay among
// them.
constexpr Variant align_names[] = {{"Left"},        {"Center"},        {"Right"},
                                   {"JustifyLeft"}, {"JustifyCenter"}, {"JustifyRight"},
                                   {"JustifyAll"}};
constexpr Variant direction_names[] = {{"Auto"}, {"Ltr"}, {"Rtl"}};
constexpr Type align = enumeration(align_names);
constexpr Type direction = enumeration(direction_names);
// Wrapping the number lets style_sheet use null as its default, which stays distinct from 0.
constexpr Type optional_u32 = optional(u32);

// Each row gives a key, a type and a default written as JSON text. That is why "Left" keeps its
// own quotes inside the raw string while 0.0 and false stand bare. The rows hold addresses of
// types, so a type has to be declared above the table that uses it.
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

constexpr Variant kerning_names[] = {{"Metrics"}, {"Optical"}, {"Off"}};
constexpr Variant caps_names[] = {{"Normal"}, {"SmallCaps"}, {"AllCaps"}};
constexpr Type kerning = enumeration(kerning_names);
constexpr Type caps = enumeration(caps_names);
constexpr Type optional_f32 = optional(f32);
// Neither row has a default text; the fourth member is set instead, unlike the rows of
// paragraph_fields.
constexpr Field feature_fields[] = {{"tag", &text, "", true}, {"value", &u16, "", true}};
constexpr Type feature = record("FontFeature", feature_fields);
constexpr Type features = list_of(feature);
constexpr Field variation_fields[] = {{"axis", &text, "", true}, {"value", &f32, "", true}};
constexpr Type variation = record("FontVariation", variation_fields);
constexpr Type variations = list_of(variation);

// The rows for features and variations give neither a default text nor the fourth member. The
// color default is a complete object with four components and an alpha, so it has to change along
// with the color record. The kerning and caps defaults have to be names from the arrays above.
constexpr Field char_fields[] = {
    {"font_family", &text, R"("")"},
    {"font_style", &text, R"("")"},
    {"postscript_name", &optional_text, "null"},
    {"weight", &u16, "400"},
    {"italic", &boolean, "false"},
    {"size_pt", &f32, "12.0"},
    {"color", &color_record, R"({"mode": "Rgb", "c": [0.0, 0.0, 0.0, 0.0], "alpha": 1.0})"},
    {"tracking", &f32, "0.0"},
    {"leading_pt", &optional_f32, "null"},
    {"baseline_shift_pt", &f32, "0.0"},
    {"horizontal_scale", &f32, "1.0"},
    {"vertical_scale", &f32, "1.0"},
    {"underline", &boolean, "false"},
    {"strikethrough", &boolean, "false"},
    {"faux_bold", &boolean, "false"},
    {"faux_italic", &boolean, "false"},
    {"kerning", &kerning, R"("Metrics")"},
    {"kern", &f32, "0.0"},
    {"caps", &caps, R"("Normal")"},
    {"ligatures", &boolean, "true"},
    {"discretionary_ligatures", &boolean, "false"},
    {"features", &features},
    {"variations", &variations},
    {"language", &optional_text, "null"},
    {"style_sheet", &optional_u32, "null"},
};
constexpr Type char_style = record("CharStyle", char_fields);

} // namespace

const Type &char_style_type() noexcept { return char_style; }

// A mismatch is reported through the error side of the returned expected, so callers test it
// before using the style.
std::expected<nlohmann::json, JsonError> deserialize_char_style(const nlohmann::json &value) {
  return read_value(char_style, value);
}

// Returns the one static table by reference, so other tables can keep its address.
const Type &paragraph_style_type() noexcept { return paragraph_style; }

std::expected<nlohmann::json, JsonError> deserialize_paragraph_style(const nlohmann::json &value) {
  return read_value(paragraph_style, value);
}

// Writes from the same table that deserialize_paragraph_style reads with, so a field added to
// paragraph_fields reaches both directions.
nlohmann::json serialize_paragraph_style(const nlohmann::json &style) {
  return write_value(paragraph_style, style);
}

} // namespace settings
