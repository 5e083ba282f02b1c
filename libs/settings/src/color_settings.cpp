/*
 * Reads, checks and writes the color settings record and supplies its default value. The functions
 * all work from one table, so a field or default changed there changes for each of them.
 */
#include "settings/color_settings.hpp"

#include "settings/record_reader.hpp"
#include "settings/record_writer.hpp"

#include <nlohmann/json.hpp>

namespace settings {
namespace {

using namespace types;

// One list for the RGB, CMYK and gray policies, so the three accept the same names.
constexpr Variant policy_names[] = {{"preserve"}, {"convert"}, {"off"}};
constexpr Type policy = enumeration(policy_names);

// The working spaces, intent and monitor profile are plain text, so this table does not check that
// such a name exists; the policies are held to policy_names.
constexpr Field color_settings_fields[] = {
    {"workingRgb", &text, R"("srgb")"},
    {"workingCmyk", &text, R"("coated-cmyk")"},
    {"workingGray", &text, R"("dot-gain-20-compat")"},
    {"policyRgb", &policy, R"("preserve")"},
    {"policyCmyk", &policy, R"("preserve")"},
    {"policyGray", &policy, R"("preserve")"},
    {"askOnMismatch", &boolean, "true"},
    {"askOnPaste", &boolean, "true"},
    {"askOnMissing", &boolean, "false"},
    {"intent", &text, R"("relative")"},
    {"bpc", &boolean, "true"},
    {"dither", &boolean, "true"},
    // The 32-bit 1.45, widened.
    {"blendTextGamma", &f32, "1.4500000476837158"},
    {"monitorProfile", &text, R"("auto")"},
};
constexpr Type color_settings = record("ColorSettings", color_settings_fields);

} // namespace

const Type &color_settings_type() noexcept { return color_settings; }

// Built from the table's default texts alone, for example "preserve" for policyRgb and false for
// askOnMissing.
nlohmann::json default_color_settings() { return default_value(color_settings); }

std::expected<nlohmann::json, JsonError> deserialize_color_settings(const nlohmann::json &value) {
  return read_value(color_settings, value);
}

std::expected<nlohmann::json, JsonError>
deserialize_color_settings_ref(const nlohmann::json &value) {
  // The same reader and table as in deserialize_color_settings, so both accept the same input.
  return read_value(color_settings, value);
}

// Gives only a yes or no; use deserialize_color_settings where the error is needed.
bool is_valid_color_settings(const nlohmann::json &value) {
  return is_valid(color_settings, value);
}

nlohmann::json serialize_color_settings(const nlohmann::json &value) {
  return write_value(color_settings, value);
}

} // namespace settings
