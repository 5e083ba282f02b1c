#include "doc/named_styles.hpp"

#include "support/expected_matchers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

doc::CharStyle inter() {
  doc::CharStyle s;
  s.font_family = "Inter";
  return s;
}

TEST(StyleAttrs, AreTheJsonFormWithoutStyleSheet) {
  doc::CharStyle s;
  s.style_sheet = 3;
  const auto attrs = doc::char_style_attrs(s);
  EXPECT_EQ(attrs.size(), 24u);
  EXPECT_FALSE(attrs.contains("style_sheet"));
  doc::ParagraphStyle p;
  p.style_sheet = 2;
  EXPECT_EQ(doc::paragraph_style_attrs(p).size(), 9u);
}

TEST(ApplyAttrs, MergesKnownKeysAndKeepsTheStyleSheet) {
  doc::CharStyle base = inter();
  base.style_sheet = 4;
  base.leading_pt = 14;
  const auto out = doc::char_style_apply_attrs(
      base, json{{"size_pt", 30}, {"style_sheet", 9}, {"leading_pt", nullptr}});
  ASSERT_THAT(out, HasValue());
  EXPECT_EQ(out->size_pt, 30.0f);
  EXPECT_EQ(out->leading_pt, std::nullopt);
  EXPECT_EQ(out->style_sheet, 4u);
  EXPECT_EQ(out->font_family, "Inter");

  EXPECT_THAT(doc::char_style_apply_attrs(base, json{{"style_sheet", 1}}), HasValue(base));
  EXPECT_THAT(doc::char_style_apply_attrs(base, json::object()), HasValue(base));
}

TEST(ApplyAttrs, RefusesUnknownKeysBeforeLookingAtValues) {
  const doc::CharStyle base;
  EXPECT_THAT(doc::char_style_apply_attrs(base, json{{"bold", true}}),
              HasErrorText("unknown style attribute bold"));
  EXPECT_THAT(doc::char_style_apply_attrs(base, json{{"size_pt", "big"}}),
              HasErrorText("invalid type: string \"big\", expected f32"));
  // "bold" sorts before "size_pt": the unknown key is reported though the size is bad too.
  EXPECT_THAT(doc::char_style_apply_attrs(base, json{{"size_pt", "big"}, {"bold", true}}),
              HasErrorText("unknown style attribute bold"));
  // The two kinds do not share keys.
  EXPECT_THAT(doc::char_style_apply_attrs(base, json{{"align", "Center"}}),
              HasErrorText("unknown style attribute align"));
  EXPECT_THAT(doc::paragraph_style_apply_attrs(doc::ParagraphStyle{}, json{{"size_pt", 3}}),
              HasErrorText("unknown style attribute size_pt"));
}

TEST(ApplyAttrs, EvenAnEmptyMapFailsOnANonFiniteBase) {
  doc::CharStyle base;
  base.kern = std::numeric_limits<float>::quiet_NaN();
  EXPECT_THAT(doc::char_style_apply_attrs(base, json::object()),
              HasErrorText("invalid type: null, expected f32"));
}

doc::JsonValue attrs(json map) { return doc::JsonValue(std::move(map)); }

doc::TextStyles sample_styles() {
  doc::TextStyles styles = doc::default_text_styles();
  styles.basic.para_attrs.json() = {{"space_after_pt", 6}};
  styles.basic.char_attrs.json() = {{"size_pt", 10}};
  styles.paragraph.push_back(
      {5, "Heading", attrs({{"align", "Center"}}), attrs({{"weight", 700}})});
  styles.paragraph.push_back({6, "Broken", attrs({{"align", "Nowhere"}}), attrs({{"bold", true}})});
  styles.character.push_back({2, "Emphasis", attrs({{"italic", true}})});
  styles.character.push_back({3, "Bad", attrs({{"size_pt", "x"}})});
  return styles;
}

TEST(ResolveParagraphStyle, DefaultStylesGiveTheDefaultWithoutSheet) {
  const doc::TextStyles styles = doc::default_text_styles();
  for (doc::StyleSheet sheet : {doc::StyleSheet{}, doc::StyleSheet{0}, doc::StyleSheet{42}}) {
    const auto p = doc::resolve_paragraph_style_def(styles, sheet);
    EXPECT_EQ(p, doc::ParagraphStyle{});
    EXPECT_EQ(p.auto_leading, 1.2f);
  }
  EXPECT_EQ(styles.basic.name, "Basic Paragraph");
  EXPECT_TRUE(styles.paragraph.empty() && styles.character.empty() && !styles.psd_raw);
}

TEST(ResolveParagraphStyle, LayersBasicThenDefinition) {
  const auto styles = sample_styles();
  const auto heading = doc::resolve_paragraph_style_def(styles, 5);
  EXPECT_EQ(heading.align, doc::TextAlign::Center);
  EXPECT_EQ(heading.space_after_pt, 6.0f);
  EXPECT_EQ(heading.style_sheet, 5u);
  // A definition whose attributes fail contributes nothing but still names the sheet.
  const auto broken = doc::resolve_paragraph_style_def(styles, 6);
  EXPECT_EQ(broken.align, doc::TextAlign::Left);
  EXPECT_EQ(broken.space_after_pt, 6.0f);
  EXPECT_EQ(broken.style_sheet, 6u);
  EXPECT_EQ(doc::resolve_paragraph_style_def(styles, 0).style_sheet, std::nullopt);
}

TEST(CharStyleWithDefaults, DefaultStylesGiveTheDefaultWithTheFamily) {
  const auto c = doc::char_style_with_defaults(doc::default_text_styles(), {}, {}, "Inter");
  EXPECT_EQ(c, inter());
  EXPECT_EQ(c.size_pt, 12.0f);
  EXPECT_EQ(c.weight, 400);
  EXPECT_TRUE(c.ligatures);
}

TEST(CharStyleWithDefaults, LaterStepsWin) {
  const auto styles = sample_styles();
  const auto c = doc::char_style_with_defaults(styles, 5, 2, "Inter");
  EXPECT_EQ(c.size_pt, 10.0f);
  EXPECT_EQ(c.weight, 700);
  EXPECT_TRUE(c.italic);
  EXPECT_EQ(c.style_sheet, 2u);
  // The broken paragraph style's character attributes are void; an unusable character
  // definition still sets the sheet.
  const auto bad = doc::char_style_with_defaults(styles, 6, 3, "Inter");
  EXPECT_EQ(bad.weight, 400);
  EXPECT_EQ(bad.size_pt, 10.0f);
  EXPECT_EQ(bad.style_sheet, 3u);
  EXPECT_EQ(doc::char_style_with_defaults(styles, 0, 99, "Inter").style_sheet, std::nullopt);
  EXPECT_EQ(doc::char_style_with_defaults(styles, 0, 0, "Inter").style_sheet, std::nullopt);
}

TEST(Overrides, EmptyForAResolvedStyleAndExactlyTheChangedKeyAfterAnEdit) {
  const auto styles = sample_styles();
  auto c = doc::char_style_with_defaults(styles, 5, 2, "Inter");
  EXPECT_TRUE(doc::char_style_overrides(styles, c, 5, "Inter").empty());
  c.size_pt = 18;
  EXPECT_EQ(doc::char_style_overrides(styles, c, 5, "Inter"), (json{{"size_pt", 18.0}}));

  auto p = doc::resolve_paragraph_style_def(styles, 5);
  EXPECT_TRUE(doc::paragraph_style_overrides(styles, p).empty());
  p.hyphenate = true;
  EXPECT_EQ(doc::paragraph_style_overrides(styles, p), (json{{"hyphenate", true}}));
}

TEST(Restyle, KeepsOverridesOnTheNewStyle) {
  auto old_styles = sample_styles();
  auto c = doc::char_style_with_defaults(old_styles, {}, 2, "Inter");
  c.size_pt = 22;
  auto new_styles = old_styles;
  new_styles.character.push_back({8, "Loud", attrs({{"weight", 900}, {"size_pt", 40}})});
  const auto moved = doc::restyle_char_style(new_styles, old_styles, c, {}, {}, 8, "Inter");
  EXPECT_EQ(moved.weight, 900);
  EXPECT_EQ(moved.size_pt, 22.0f);
  EXPECT_FALSE(moved.italic);
  EXPECT_EQ(moved.style_sheet, 8u);

  auto p = doc::resolve_paragraph_style_def(old_styles, 5);
  p.first_line_indent_pt = 12;
  const auto back = doc::restyle_paragraph_style(new_styles, old_styles, p, 0);
  EXPECT_EQ(back.align, doc::TextAlign::Left);
  EXPECT_EQ(back.first_line_indent_pt, 12.0f);
  EXPECT_EQ(back.style_sheet, std::nullopt);
}

TEST(UniqueStyleName, SkipsTakenAndReservedNames) {
  auto styles = doc::default_text_styles();
  styles.paragraph.push_back({1, "Paragraph Style 1", {}, {}});
  styles.paragraph.push_back({2, "Paragraph Style 3", {}, {}});
  EXPECT_EQ(doc::unique_style_name(styles, doc::StyleKind::Paragraph, "Paragraph Style"),
            "Paragraph Style 2");
  EXPECT_EQ(doc::unique_style_name(styles, doc::StyleKind::Character, "Character Style"),
            "Character Style 1");
  // A paragraph name taken does not block the character kind.
  EXPECT_EQ(doc::unique_style_name(styles, doc::StyleKind::Character, "Paragraph Style"),
            "Paragraph Style 1");
  styles.character.push_back({1, "X 1", {}});
  EXPECT_EQ(doc::unique_style_name(styles, doc::StyleKind::Character, "X"), "X 2");
}

} // namespace
