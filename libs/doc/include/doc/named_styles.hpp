#pragma once
// Named type styles at work: reading a style's attributes, applying attributes to a style,
// resolving the complete style that named styles give, a style's overrides against that, moving
// a style onto other named styles with its overrides kept, and unique style names.
//
// All are pure functions. Only applying attributes fails, with one text and nothing applied;
// resolution, overrides and restyling skip missing definitions, and a definition whose
// attributes cannot be applied contributes nothing. A style sheet argument is an optional id,
// like the `style_sheet` fields; paragraph sheet 0 names the basic style.

#include "base/error.hpp"
#include "doc/text_style.hpp"
#include "doc/text_styles.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace doc {

using StyleSheet = std::optional<std::uint32_t>;

// The style's JSON form without "style_sheet".
AttrMap char_style_attrs(const CharStyle &style);
AttrMap paragraph_style_attrs(const ParagraphStyle &style);

// The base with the attributes applied; the base's `style_sheet` is kept and a "style_sheet"
// attribute ignored. Fails with "unknown style attribute {}" for the first key (in key order) the
// style has no field for, else with the style reader's message.
[[nodiscard]] base::Result<CharStyle, base::Message> char_style_apply_attrs(const CharStyle &base,
                                                                            const AttrMap &attrs);
[[nodiscard]] base::Result<ParagraphStyle, base::Message>
paragraph_style_apply_attrs(const ParagraphStyle &base, const AttrMap &attrs);

// Defaults, then the basic style, then the sheet's definition.
ParagraphStyle resolve_paragraph_style_def(const TextStyles &styles, StyleSheet paragraph_sheet);

// Defaults with the fallback family, then the basic style's character attributes, the paragraph
// style's, and the character style's; later ones win.
CharStyle char_style_with_defaults(const TextStyles &styles, StyleSheet paragraph_sheet,
                                   StyleSheet char_sheet, std::string_view fallback_family);

// The attributes in which the style departs from what its named styles give.
AttrMap paragraph_style_overrides(const TextStyles &styles, const ParagraphStyle &style);
AttrMap char_style_overrides(const TextStyles &styles, const CharStyle &style,
                             StyleSheet paragraph_sheet, std::string_view fallback_family);

// The style moved onto the new named styles, its overrides against the old ones kept.
ParagraphStyle restyle_paragraph_style(const TextStyles &new_styles, const TextStyles &old_styles,
                                       const ParagraphStyle &style, StyleSheet new_paragraph_sheet);
CharStyle restyle_char_style(const TextStyles &new_styles, const TextStyles &old_styles,
                             const CharStyle &style, StyleSheet old_paragraph_sheet,
                             StyleSheet new_paragraph_sheet, StyleSheet new_char_sheet,
                             std::string_view fallback_family);

enum class StyleKind { Paragraph, Character };

// "{base} {n}" for the first n = 1, 2, ... that no definition of that kind has and that is not
// the reserved name ("Basic Paragraph" or "None").
std::string unique_style_name(const TextStyles &styles, StyleKind kind, std::string_view base);

} // namespace doc
