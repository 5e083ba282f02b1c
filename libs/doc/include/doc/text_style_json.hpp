#pragma once
// The JSON form of character and paragraph styles: one object keyed by field name (written in
// ascending key order, every field present except an absent `style_sheet`, other absent optionals
// as null, non-finite numbers as null, enumerations as variant names, the colour as
// {"mode", "c", "alpha"}).
//
// Reading takes an object (missing keys take the defaults, unknown keys are ignored, null only
// for optional fields) or an array of the values in declaration order (shorter leaves defaults,
// longer is refused), and fails with one error text and no record.

#include "base/error.hpp"
#include "doc/text_style.hpp"

#include <nlohmann/json_fwd.hpp>

namespace doc {

nlohmann::json char_style_to_json(const CharStyle &style);
[[nodiscard]] base::Result<CharStyle, base::Message> char_style_from_json(const nlohmann::json &j);

nlohmann::json paragraph_style_to_json(const ParagraphStyle &style);
[[nodiscard]] base::Result<ParagraphStyle, base::Message>
paragraph_style_from_json(const nlohmann::json &j);

// The colour's form, shared by the styles and the other records that carry a colour: all three
// keys required, "c" exactly four numbers; also [mode, c, alpha].
nlohmann::json color_to_json(const Color &color);
[[nodiscard]] base::Result<Color, base::Message> color_from_json(const nlohmann::json &j);

} // namespace doc
