#include "doc/text_style_json.hpp"

#include "json_codec.hpp"

namespace doc::json_codec {

template <> struct EnumNames<TextAlign> { static constexpr auto &value = text_align_names; };
template <> struct EnumNames<TextDirection> {
  static constexpr auto &value = text_direction_names;
};
template <> struct EnumNames<KerningMode> { static constexpr auto &value = kerning_mode_names; };
template <> struct EnumNames<CapsMode> { static constexpr auto &value = caps_mode_names; };

template <> struct Spec<FontFeature> {
  static constexpr auto value =
      record("FontFeature", Keys::Required, field("tag", &FontFeature::tag),
             field("value", &FontFeature::value));
};

template <> struct Spec<FontVariation> {
  static constexpr auto value =
      record("FontVariation", Keys::Required, field("axis", &FontVariation::axis),
             field("value", &FontVariation::value));
};

template <> struct Spec<CharStyle> {
  using S = CharStyle;
  static constexpr auto value = record(
      "CharStyle", Keys::Optional, field("font_family", &S::font_family),
      field("font_style", &S::font_style), field("postscript_name", &S::postscript_name),
      field("weight", &S::weight), field("italic", &S::italic), field("size_pt", &S::size_pt),
      field("color", &S::color), field("tracking", &S::tracking),
      field("leading_pt", &S::leading_pt), field("baseline_shift_pt", &S::baseline_shift_pt),
      field("horizontal_scale", &S::horizontal_scale), field("vertical_scale", &S::vertical_scale),
      field("underline", &S::underline), field("strikethrough", &S::strikethrough),
      field("faux_bold", &S::faux_bold), field("faux_italic", &S::faux_italic),
      field("kerning", &S::kerning), field("kern", &S::kern), field("caps", &S::caps),
      field("ligatures", &S::ligatures),
      field("discretionary_ligatures", &S::discretionary_ligatures),
      field("features", &S::features), field("variations", &S::variations),
      field("language", &S::language), field("style_sheet", &S::style_sheet, true));
};

template <> struct Spec<ParagraphStyle> {
  using S = ParagraphStyle;
  static constexpr auto value = record(
      "ParagraphStyle", Keys::Optional, field("align", &S::align),
      field("first_line_indent_pt", &S::first_line_indent_pt),
      field("start_indent_pt", &S::start_indent_pt), field("end_indent_pt", &S::end_indent_pt),
      field("space_before_pt", &S::space_before_pt), field("space_after_pt", &S::space_after_pt),
      field("auto_leading", &S::auto_leading), field("direction", &S::direction),
      field("hyphenate", &S::hyphenate), field("style_sheet", &S::style_sheet, true));
};

} // namespace doc::json_codec

namespace doc {
namespace {

template <class R> base::Result<R, base::Message> read(const nlohmann::json &j) {
  auto r = json_codec::read_record(json_codec::Spec<R>::value, j);
  if (!r)
    return base::fail(std::move(r.error()));
  return std::move(*r);
}

} // namespace

nlohmann::json char_style_to_json(const CharStyle &style) { return json_codec::encode(style); }

base::Result<CharStyle, base::Message> char_style_from_json(const nlohmann::json &j) {
  return read<CharStyle>(j);
}

nlohmann::json paragraph_style_to_json(const ParagraphStyle &style) {
  return json_codec::encode(style);
}

base::Result<ParagraphStyle, base::Message> paragraph_style_from_json(const nlohmann::json &j) {
  return read<ParagraphStyle>(j);
}

nlohmann::json color_to_json(const Color &color) { return json_codec::encode(color); }

base::Result<Color, base::Message> color_from_json(const nlohmann::json &j) {
  return read<Color>(j);
}

} // namespace doc
