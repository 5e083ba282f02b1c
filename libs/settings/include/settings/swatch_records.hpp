#pragma once
// Swatch colours kept in the model they were defined in ({"model", "values"}: rgb, hsb, cmyk,
// lab, gray or a colour-book entry), swatches and the swatch groups of the preset library.

#include "settings/json_error.hpp"
#include "settings/schema.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <string_view>

namespace settings {

// The swatch record as an object, for the tables of other records.
extern const Type swatch_record;

const Type &swatch_color_type() noexcept;
const Type &swatch_type() noexcept;

[[nodiscard]] std::expected<nlohmann::json, JsonError>
deserialize_swatch_color(const nlohmann::json &value);
// The colour of model `model` ("rgb", "hsb", "cmyk", "lab", "gray", "book") from its "values".
[[nodiscard]] std::expected<nlohmann::json, JsonError>
deserialize_swatch_color_values(std::string_view model, const nlohmann::json &values);
// The "swatches" member: null without groups, else [{name, items: [{name, color, kind}]}],
// "kind" left out for process swatches.
nlohmann::json serialize_swatch_groups(const nlohmann::json *groups);

} // namespace settings
