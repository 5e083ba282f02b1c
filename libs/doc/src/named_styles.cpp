#include "doc/named_styles.hpp"

#include "doc/text_style_json.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fmt/format.h>

namespace doc {
namespace {

constexpr std::string_view kStyleSheetKey = "style_sheet";

template <class Style> nlohmann::json to_json(const Style &s) {
  if constexpr (std::is_same_v<Style, CharStyle>)
    return char_style_to_json(s);
  else
    return paragraph_style_to_json(s);
}

template <class Style> base::Result<Style, base::Message> from_json(const nlohmann::json &j) {
  if constexpr (std::is_same_v<Style, CharStyle>)
    return char_style_from_json(j);
  else
    return paragraph_style_from_json(j);
}

template <class Style> AttrMap attrs_of(const Style &style) {
  nlohmann::json j = to_json(style);
  if (!j.is_object())
    return AttrMap::object();
  j.erase(std::string(kStyleSheetKey));
  return j;
}

template <class Style>
base::Result<Style, base::Message> apply_attrs(const Style &base, const AttrMap &attrs) {
  if (attrs.is_null() || attrs.empty())
    return from_json<Style>(to_json(base));
  if (!attrs.is_object())
    return base::fail("style attributes are not an object");
  nlohmann::json merged = to_json(base);
  if (!merged.is_object())
    return base::fail("style is not an object");
  for (const auto &[key, value] : attrs.items()) {
    if (key == kStyleSheetKey)
      continue;
    const auto slot = merged.find(key);
    if (slot == merged.end())
      return base::fail(fmt::format("unknown style attribute {}", key));
    *slot = value;
  }
  return from_json<Style>(merged);
}

// Applies the attributes when they apply cleanly, else leaves the style as it was.
template <class Style> void apply_or_keep(Style &style, const AttrMap &attrs) {
  if (auto applied = apply_attrs(style, attrs))
    style = std::move(*applied);
}

const ParagraphStyleDef *find_paragraph_def(const TextStyles &styles, std::uint32_t id) {
  const auto it = std::ranges::find(styles.paragraph, id, &ParagraphStyleDef::id);
  return it == styles.paragraph.end() ? nullptr : &*it;
}

const CharacterStyleDef *find_character_def(const TextStyles &styles, StyleSheet id) {
  if (!id || *id == 0)
    return nullptr;
  const auto it = std::ranges::find(styles.character, *id, &CharacterStyleDef::id);
  return it == styles.character.end() ? nullptr : &*it;
}

// The sheet a paragraph on these styles records: none for the basic style or an unknown id.
StyleSheet recorded_paragraph_sheet(const TextStyles &styles, StyleSheet sheet) {
  if (sheet && *sheet != 0 && find_paragraph_def(styles, *sheet))
    return sheet;
  return std::nullopt;
}

AttrMap differing(const AttrMap &style, const AttrMap &resolved) {
  AttrMap out = AttrMap::object();
  for (const auto &[key, value] : style.items()) {
    const auto it = resolved.find(key);
    if (it == resolved.end() || *it != value)
      out[key] = value;
  }
  return out;
}

} // namespace

TextStyles default_text_styles() {
  TextStyles styles;
  styles.basic.id = 0;
  styles.basic.name = std::string(kBasicParagraphName);
  return styles;
}

AttrMap char_style_attrs(const CharStyle &style) { return attrs_of(style); }

AttrMap paragraph_style_attrs(const ParagraphStyle &style) { return attrs_of(style); }

base::Result<CharStyle, base::Message> char_style_apply_attrs(const CharStyle &base,
                                                              const AttrMap &attrs) {
  return apply_attrs(base, attrs);
}

base::Result<ParagraphStyle, base::Message> paragraph_style_apply_attrs(const ParagraphStyle &base,
                                                                        const AttrMap &attrs) {
  return apply_attrs(base, attrs);
}

ParagraphStyle resolve_paragraph_style_def(const TextStyles &styles, StyleSheet paragraph_sheet) {
  ParagraphStyle style;
  apply_or_keep(style, styles.basic.para_attrs.json());
  if (paragraph_sheet) {
    const ParagraphStyleDef *def =
        *paragraph_sheet == 0 ? &styles.basic : find_paragraph_def(styles, *paragraph_sheet);
    if (def)
      apply_or_keep(style, def->para_attrs.json());
  }
  style.style_sheet = recorded_paragraph_sheet(styles, paragraph_sheet);
  return style;
}

CharStyle char_style_with_defaults(const TextStyles &styles, StyleSheet paragraph_sheet,
                                   StyleSheet char_sheet, std::string_view fallback_family) {
  CharStyle style;
  style.font_family = std::string(fallback_family);
  apply_or_keep(style, styles.basic.char_attrs.json());
  if (paragraph_sheet && *paragraph_sheet != 0)
    if (const ParagraphStyleDef *def = find_paragraph_def(styles, *paragraph_sheet))
      apply_or_keep(style, def->char_attrs.json());
  style.style_sheet.reset();
  if (const CharacterStyleDef *def = find_character_def(styles, char_sheet)) {
    apply_or_keep(style, def->attrs.json());
    style.style_sheet = char_sheet;
  }
  return style;
}

AttrMap paragraph_style_overrides(const TextStyles &styles, const ParagraphStyle &style) {
  const ParagraphStyle resolved = resolve_paragraph_style_def(styles, style.style_sheet);
  return differing(paragraph_style_attrs(style), paragraph_style_attrs(resolved));
}

AttrMap char_style_overrides(const TextStyles &styles, const CharStyle &style,
                             StyleSheet paragraph_sheet, std::string_view fallback_family) {
  const CharStyle resolved =
      char_style_with_defaults(styles, paragraph_sheet, style.style_sheet, fallback_family);
  return differing(char_style_attrs(style), char_style_attrs(resolved));
}

ParagraphStyle restyle_paragraph_style(const TextStyles &new_styles, const TextStyles &old_styles,
                                       const ParagraphStyle &style,
                                       StyleSheet new_paragraph_sheet) {
  const AttrMap overrides = paragraph_style_overrides(old_styles, style);
  ParagraphStyle result = resolve_paragraph_style_def(new_styles, new_paragraph_sheet);
  apply_or_keep(result, overrides);
  result.style_sheet = recorded_paragraph_sheet(new_styles, new_paragraph_sheet);
  return result;
}

CharStyle restyle_char_style(const TextStyles &new_styles, const TextStyles &old_styles,
                             const CharStyle &style, StyleSheet old_paragraph_sheet,
                             StyleSheet new_paragraph_sheet, StyleSheet new_char_sheet,
                             std::string_view fallback_family) {
  const AttrMap overrides =
      char_style_overrides(old_styles, style, old_paragraph_sheet, fallback_family);
  CharStyle result =
      char_style_with_defaults(new_styles, new_paragraph_sheet, new_char_sheet, fallback_family);
  const StyleSheet sheet = result.style_sheet;
  apply_or_keep(result, overrides);
  result.style_sheet = sheet;
  return result;
}

std::string unique_style_name(const TextStyles &styles, StyleKind kind, std::string_view base) {
  const auto taken = [&](const std::string &name) {
    if (kind == StyleKind::Paragraph)
      return name == kBasicParagraphName ||
             std::ranges::find(styles.paragraph, name, &ParagraphStyleDef::name) !=
                 styles.paragraph.end();
    return name == kNoCharacterStyleName ||
           std::ranges::find(styles.character, name, &CharacterStyleDef::name) !=
               styles.character.end();
  };
  for (std::uint64_t n = 1;; ++n) {
    std::string candidate = fmt::format("{} {}", base, n);
    if (!taken(candidate))
      return candidate;
  }
}

} // namespace doc
