#pragma once
// A document's named type styles: numbered, named sets of attributes, kept as attribute maps (a
// JSON object of some of the keys of a style's JSON form, never "style_sheet"). A run refers to
// its named style by id through its `style_sheet`; the operations on these records are in
// doc/named_styles.hpp.

#include "doc/json_value.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace doc {

// A JSON object keyed (in ascending byte order) by field names of a style's JSON form. The
// definitions below hold theirs as JsonValue; `json()` gives the AttrMap.
using AttrMap = nlohmann::json;

struct ParagraphStyleDef {
  std::uint32_t id = 0; // 0 is the basic style
  std::string name;
  JsonValue para_attrs = JsonValue::object();
  JsonValue char_attrs = JsonValue::object(); // what the paragraph style gives its text
  friend bool operator==(const ParagraphStyleDef &, const ParagraphStyleDef &) = default;
};

struct CharacterStyleDef {
  std::uint32_t id = 0; // 0 stands for no character style and names no definition
  std::string name;     // "None" is reserved
  JsonValue attrs = JsonValue::object();
  friend bool operator==(const CharacterStyleDef &, const CharacterStyleDef &) = default;
};

struct TextStyles {
  std::vector<CharacterStyleDef> character; // in the order they were made
  std::vector<ParagraphStyleDef> paragraph; // named paragraph styles other than the basic one
  ParagraphStyleDef basic;
  std::optional<JsonValue> psd_raw; // PSD text-style data, written back unchanged
  friend bool operator==(const TextStyles &, const TextStyles &) = default;
};

inline constexpr std::string_view kBasicParagraphName = "Basic Paragraph";
inline constexpr std::string_view kNoCharacterStyleName = "None";

// No named styles, a basic style with id 0, "Basic Paragraph" and empty attributes.
TextStyles default_text_styles();

} // namespace doc
