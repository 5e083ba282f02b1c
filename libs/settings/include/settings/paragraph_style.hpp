#pragma once
// The character and paragraph style records of type layers. A character style: font, size,
// colour, spacing, scales, decorations, kerning and capitals modes, OpenType features and
// variable-font axes, language and named style. A paragraph style: alignment, indents and spaces
// in points, automatic leading, writing direction, hyphenation and the style sheet it follows.

#include "settings/json_error.hpp"
#include "settings/schema.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>

namespace settings {

const Type &char_style_type() noexcept;
[[nodiscard]] std::expected<nlohmann::json, JsonError>
deserialize_char_style(const nlohmann::json &value);

const Type &paragraph_style_type() noexcept;
[[nodiscard]] std::expected<nlohmann::json, JsonError>
deserialize_paragraph_style(const nlohmann::json &value);
nlohmann::json serialize_paragraph_style(const nlohmann::json &style);

} // namespace settings
