#pragma once
// The paragraph style record of type layers: alignment, indents and spaces in points,
// automatic leading, writing direction, hyphenation and the style sheet it follows (null: none).

#include "settings/json_error.hpp"
#include "settings/schema.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>

namespace settings {

const Type &paragraph_style_type() noexcept;
[[nodiscard]] std::expected<nlohmann::json, JsonError>
deserialize_paragraph_style(const nlohmann::json &value);
nlohmann::json serialize_paragraph_style(const nlohmann::json &style);

} // namespace settings
