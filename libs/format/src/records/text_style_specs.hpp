/*
 * Maps the text style model to JSON declaratively: a `Spec` pairs each key with a member, and the
 * codec templates use those tables to write, read and check a record. Three of the records go
 * through `Compiled`, whose explicit instantiations stand in text_style_specs.cpp; the smaller
 * ones have a `Spec` alone. The attribute objects of the named styles bypass the tables through
 * `AttrObject`, which accepts arbitrary keys.
 */
#pragma once
// Text style records of the manifest: the run styles `CharStyle` (25 keys) and `ParagraphStyle`
// (10 keys), every key optional with the model's defaults and `style_sheet` left out when unset;
// `FontFeature` and `FontVariation` with both keys required; the named styles
// `ParagraphStyleDef` and `CharacterStyleDef` with their attribute objects kept whole; and the
// document's `TextStyles`. Keys are written in field order here, unlike the attribute maps.

#include "codec/compiled_codec.hpp"
#include "codec/container_codec.hpp"
#include "codec/enum_codec.hpp"
#include "doc/text_style.hpp"
#include "doc/text_styles.hpp"
#include "records/color_specs.hpp"

namespace format::codec {

// This table and the three after it are bound by reference to the model's own arrays, so renaming
// or reordering an entry there changes the manifest as well.
template <> struct EnumNames<doc::TextAlign> {
  static constexpr auto &value = doc::text_align_names;
};
template <> struct EnumNames<doc::TextDirection> {
  static constexpr auto &value = doc::text_direction_names;
};
template <> struct EnumNames<doc::KerningMode> {
  static constexpr auto &value = doc::kerning_mode_names;
};
template <> struct EnumNames<doc::CapsMode> {
  static constexpr auto &value = doc::caps_mode_names;
};

template <> struct Spec<doc::FontFeature> {
  using F = doc::FontFeature;
  static constexpr auto value =
      record<F>("FontFeature", req("tag", &F::tag), req("value", &F::value));
};

template <> struct Spec<doc::FontVariation> {
  using F = doc::FontVariation;
  static constexpr auto value =
      record<F>("FontVariation", req("axis", &F::axis), req("value", &F::value));
};

template <> struct Spec<doc::CharStyle> {
  using S = doc::CharStyle;
  // The order of these entries is the order of the written keys, so moving one changes the output
  // text. The third argument on `style_sheet` is what drops that key when the optional is unset;
  // the other 24 entries have no such test.
  static constexpr auto value = record<S>(
      "CharStyle", opt("font_family", &S::font_family), opt("font_style", &S::font_style),
      opt("postscript_name", &S::postscript_name), opt("weight", &S::weight),
      opt("italic", &S::italic), opt("size_pt", &S::size_pt), opt("color", &S::color),
      opt("tracking", &S::tracking), opt("leading_pt", &S::leading_pt),
      opt("baseline_shift_pt", &S::baseline_shift_pt),
      opt("horizontal_scale", &S::horizontal_scale), opt("vertical_scale", &S::vertical_scale),
      opt("underline", &S::underline), opt("strikethrough", &S::strikethrough),
      opt("faux_bold", &S::faux_bold), opt("faux_italic", &S::faux_italic),
      opt("kerning", &S::kerning), opt("kern", &S::kern), opt("caps", &S::caps),
      opt("ligatures", &S::ligatures), opt("discretionary_ligatures", &S::discretionary_ligatures),
      opt("features", &S::features), opt("variations", &S::variations),
      opt("language", &S::language),
      opt("style_sheet", &S::style_sheet, omit_absent<std::optional<std::uint32_t>>));
};

// Takes its functions from `Compiled`, so the type needs its matching instantiation line in
// text_style_specs.cpp.
template <> struct Codec<doc::CharStyle> : Compiled<doc::CharStyle> {};

template <> struct Spec<doc::ParagraphStyle> {
  using S = doc::ParagraphStyle;
  static constexpr auto value = record<S>(
      "ParagraphStyle", opt("align", &S::align),
      opt("first_line_indent_pt", &S::first_line_indent_pt),
      opt("start_indent_pt", &S::start_indent_pt), opt("end_indent_pt", &S::end_indent_pt),
      opt("space_before_pt", &S::space_before_pt), opt("space_after_pt", &S::space_after_pt),
      opt("auto_leading", &S::auto_leading), opt("direction", &S::direction),
      opt("hyphenate", &S::hyphenate),
      opt("style_sheet", &S::style_sheet, omit_absent<std::optional<std::uint32_t>>));
};

template <> struct Codec<doc::ParagraphStyle> : Compiled<doc::ParagraphStyle> {};

// An attribute object of a named style: any JSON object, kept whole.
struct AttrObject {
  static ordered_json encode(const doc::JsonValue &v) { return Codec<doc::JsonValue>::encode(v); }
  // Replaces the plain `JsonValue` reading for style attributes in order to insist on an object:
  // `{}` is accepted, while `null`, `[]` and `"x"` give a type error and leave `out` as it was.
  static Status decode(const json &j, doc::JsonValue &out) {
    if (!j.is_object())
      return invalid_type(j, "a map");
    // The whole object is taken over without looking at its keys, so attributes unknown to this
    // code survive reading and writing.
    out = doc::JsonValue(j);
    return {};
  }
  // No `Spec` describes what is inside, so the check has to walk the raw JSON, with `path`
  // locating what it reports.
  static CheckResult check(const doc::JsonValue &v, CheckPath &path) {
    return check_free_json(v.json(), path);
  }
};

template <> struct Spec<doc::ParagraphStyleDef> {
  using D = doc::ParagraphStyleDef;
  // `as<AttrObject>` has to wrap both attribute entries; with the bare `opt` the object test above
  // would not be applied to them.
  static constexpr auto value =
      record<D>("ParagraphStyleDef", opt("id", &D::id), opt("name", &D::name),
                as<AttrObject>(opt("para_attrs", &D::para_attrs)),
                as<AttrObject>(opt("char_attrs", &D::char_attrs)));
};

template <> struct Spec<doc::CharacterStyleDef> {
  using D = doc::CharacterStyleDef;
  static constexpr auto value =
      record<D>("CharacterStyleDef", opt("id", &D::id), opt("name", &D::name),
                as<AttrObject>(opt("attrs", &D::attrs)));
};

// A missing `text_styles` is the empty set with the basic paragraph style.
template <> struct Blank<doc::TextStyles> {
  static doc::TextStyles make() {
    doc::TextStyles styles;
    // The name is the one field set by hand; everything else keeps the model's default
    // construction.
    styles.basic.name = std::string(doc::kBasicParagraphName);
    return styles;
  }
};

template <> struct Spec<doc::TextStyles> {
  using T = doc::TextStyles;
  static constexpr auto value =
      record<T>("TextStyles", opt("character", &T::character), opt("paragraph", &T::paragraph),
                opt("basic", &T::basic), opt("psd_raw", &T::psd_raw));
};

template <> struct Codec<doc::TextStyles> : Compiled<doc::TextStyles> {};

} // namespace format::codec
