// Text style records: run styles with their defaults, named styles with their attribute objects.

#include "record_test_support.hpp"
#include "records/text_style_specs.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using format_test::check_at;
using format_test::fails_at;
using format_test::read_json_text;
using format_test::written_text;
using format_test::written_tree;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Every field of a run style and a paragraph style has a default, so an empty object is a full
// record.
TEST(FormatTextStyleRecords, EmptyObjectsReadAsTheDefaultStyles) {
  EXPECT_THAT(read_json_text<doc::CharStyle>("{}"), HasValue(doc::CharStyle{}));
  EXPECT_THAT(read_json_text<doc::ParagraphStyle>("{}"), HasValue(doc::ParagraphStyle{}));
  const nlohmann::json paragraph = written_tree(doc::ParagraphStyle{});
  // A missing style sheet is left out of the object, not written as null, which is why the count
  // is nine. A missing leading is treated the other way: its key stays, with null.
  EXPECT_EQ(paragraph.size(), 9u);
  EXPECT_FALSE(paragraph.contains("style_sheet"));
  const nlohmann::json character = written_tree(doc::CharStyle{});
  EXPECT_TRUE(character["leading_pt"].is_null());
  EXPECT_FALSE(character.contains("style_sheet"));
  // The order of keys is tested on the encoder's own result, since a plain nlohmann::json sorts
  // its keys and would no longer show which field was written first.
  EXPECT_EQ(format::codec::encode(doc::CharStyle{}).begin().key(), "font_family");
  // Unset attributes are written as empty objects, so a reader always finds an object under both
  // keys.
  EXPECT_EQ(written_text(doc::ParagraphStyleDef{}),
            R"({"id":0,"name":"","para_attrs":{},"char_attrs":{}})");
}

TEST(FormatTextStyleRecords, RoundTrips) {
  doc::CharStyle style;
  style.postscript_name = "DejaVuSans-Bold";
  style.leading_pt = 14.5f;
  // A feature with the value 0 is a setting of its own, so it must come back as an entry and not
  // vanish.
  style.features = {{"liga", 0}};
  style.variations = {{"wght", 700}};
  style.language = "en";
  style.style_sheet = 3;
  style.caps = doc::CapsMode::SmallCaps;
  EXPECT_THAT(format::codec::read_value<doc::CharStyle>(written_tree(style)), HasValue(style));
  doc::ParagraphStyle para;
  para.align = doc::TextAlign::JustifyAll;
  // The id 0 is a real reference. Were it treated as absent, the key would be dropped and the
  // values would no longer match.
  para.style_sheet = 0;
  EXPECT_THAT(format::codec::read_value<doc::ParagraphStyle>(written_tree(para)), HasValue(para));
  // 4294967295 is the largest id that fits. The attributes are kept as free JSON: their keys come
  // back sorted, "align" first, and the whole number 2 stays an integer where a float field would
  // give 2.0. The missing character attributes become an empty object.
  auto def = read_json_text<doc::ParagraphStyleDef>(
      R"({"id": 4294967295, "name": "Body", "para_attrs": {"space_after_pt": 2, "align": "Center"}})");
  ASSERT_THAT(def, HasValue());
  EXPECT_EQ(written_text(*def), R"({"id":4294967295,"name":"Body","para_attrs":{"align":"Center",)"
                                R"("space_after_pt":2},"char_attrs":{}})");
  // The blank form is used as the base because it carries the basic paragraph's name, which later
  // reads take as the default.
  doc::TextStyles styles = format::codec::Blank<doc::TextStyles>::make();
  styles.character = {{1, "Strong", doc::JsonValue(nlohmann::json{{"faux_bold", true}})}};
  // Raw data of any JSON kind is carried along unchanged, here with a fraction.
  styles.psd_raw = doc::JsonValue(nlohmann::json{{"x", 1.5}});
  EXPECT_THAT(format::codec::read_value<doc::TextStyles>(written_tree(styles)), HasValue(styles));
}

TEST(FormatTextStyleRecords, ReaderErrors) {
  // The weight is a 16-bit number, so 70000 is over its limit of 65535, and null is refused
  // because the field is not optional. Features and variations have no defaults for their parts,
  // so an entry lacking one is an error even though the style around it may be empty.
  const std::pair<const char *, const char *> cases[] = {
      {R"({"size_pt": "12"})", "invalid type: string \"12\", expected f32"},
      {R"({"weight": null})", "invalid type: null, expected u16"},
      {R"({"weight": 70000})", "invalid value: integer `70000`, expected u16"},
      {R"({"caps": "smallCaps"})",
       "unknown variant `smallCaps`, expected one of `Normal`, `SmallCaps`, `AllCaps`"},
      {R"({"features": [{"tag": "liga"}]})", "missing field `value`"},
      {R"({"variations": [{"value": 1}]})", "missing field `axis`"},
  };
  for (const auto &[text, error] : cases)
    EXPECT_THAT(read_json_text<doc::CharStyle>(text), HasErrorText(error)) << text;
  EXPECT_THAT(read_json_text<doc::ParagraphStyle>(R"({"align": "center"})"),
              HasErrorText("unknown variant `center`, expected one of `Left`, `Center`, `Right`, "
                           "`JustifyLeft`, `JustifyCenter`, `JustifyRight`, `JustifyAll`"));
  // Keys are matched by exact case, and an unknown key is skipped without an error, so the
  // alignment stays at its default. A misspelt key is therefore silent, unlike a misspelt value.
  EXPECT_THAT(read_json_text<doc::ParagraphStyle>(R"({"Align": "Center"})"),
              HasValue(doc::ParagraphStyle{}));
  // One more than the largest 32-bit id.
  EXPECT_THAT(read_json_text<doc::ParagraphStyleDef>(R"({"id": 4294967296})"),
              HasErrorText("invalid value: integer `4294967296`, expected u32"));
  EXPECT_THAT(read_json_text<doc::ParagraphStyleDef>(R"({"name": 5})"),
              HasErrorText("invalid type: integer `5`, expected a string"));
}

TEST(FormatTextStyleRecords, MissingTextStylesHaveTheBasicParagraph) {
  // This is the value a document gets when it has no text styles: a basic paragraph with id 0 and
  // nothing else.
  doc::TextStyles styles = format::codec::Blank<doc::TextStyles>::make();
  EXPECT_EQ(styles.basic.name, "Basic Paragraph");
  EXPECT_EQ(styles.basic.id, 0u);
  EXPECT_TRUE(styles.character.empty());
  EXPECT_EQ(styles.psd_raw, std::nullopt);
}

TEST(FormatTextStyleRecords, NumberCheckPaths) {
  doc::CharStyle style;
  // The first variation is fine, so the path must carry index 1 along with the field inside the
  // entry.
  style.variations = {{"wght", 1}, {"wdth", NAN}};
  EXPECT_EQ(check_at(style, ".document.layers[0].content.runs[0].style"),
            fails_at("document.layers[0].content.runs[0].style.variations[1].value"));
  // The bad variation is still there. The colour is reported since it is checked first, and the
  // check stops at the first error.
  style.color.c[0] = INFINITY;
  EXPECT_EQ(check_at(style, ".s"), fails_at("s.color.c[0]"));
  doc::ParagraphStyle para;
  para.auto_leading = NAN;
  EXPECT_EQ(check_at(para, ".p"), fails_at("p.auto_leading"));
  doc::TextStyles styles;
  // The free JSON attributes are searched for bad numbers too, as a NaN can sit in a tree in
  // memory though it cannot be written. Keys found there are quoted in the path, which sets them
  // apart from the record's own fields.
  styles.basic.para_attrs = doc::JsonValue(nlohmann::json{{"align", NAN}});
  EXPECT_EQ(check_at(styles, ".document.text_styles"),
            fails_at(R"(document.text_styles.basic.para_attrs."align")"));
}

} // namespace
