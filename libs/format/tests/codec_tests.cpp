// The codec's reading, writing and checking rules, on small records of the tests' own.

#include "codec/json_text.hpp"
#include "codec_test_records.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using format::codec::json;
using format::codec::ordered_json;
using format_test::Sample;
using testing_support::HasErrorText;
using testing_support::HasValue;

template <class T> std::expected<T, format::ReadError> read_text(const char *text) {
  return format::codec::read_value<T>(json::parse(text));
}

// The float 0.1f has to come out as 0.1, not as the longer digits it gets when widened to double.
// The two kinds of absence differ: an empty label is written as null, while flag, described with
// omit_false, disappears when false.
TEST(FormatCodec, RecordWritesKeysInFieldOrderAndLeavesOutOmittedOnes) {
  Sample s;
  s.id = 7;
  s.width = 0.1f;
  s.marks = {90.0, -2.5};
  std::string text;
  format::codec::append_json_text(text, format::codec::encode(s));
  EXPECT_EQ(text, "{\n  \"id\": 7,\n  \"width\": 0.1,\n  \"marks\": [\n    90.0,\n    -2.5\n  "
                  "],\n  \"label\": null,\n  \"shade\": \"Light\"\n}");
}

// Every field is set away from its default, so a field that was dropped on either path would make
// the comparison fail.
TEST(FormatCodec, RecordRoundTripsThroughObjectAndArrayForms) {
  Sample s{3, 2.5f, {1.0}, "x", true, format_test::Shade::Mid};
  const json written = json::parse(format::codec::encode(s).dump());
  EXPECT_THAT(format::codec::read_value<Sample>(written), HasValue(s));
  EXPECT_THAT(read_text<Sample>(R"([3, 2.5, [1.0], "x", true, "Mid"])"), HasValue(s));
  // The four opt fields may be missing and then keep the defaults of a fresh Sample, and the
  // unknown key is skipped together with its nested object.
  EXPECT_THAT(read_text<Sample>(R"({"id": 3, "width": 2.5, "unknown": {"a": 1}})"),
              HasValue(Sample{3, 2.5f, {}, std::nullopt, false, format_test::Shade::Light}));
}

struct ReadCase {
  const char *text;
  const char *error;
};

// The texts are compared whole, so the kind of value, its printed form and the expected type are
// all fixed. With both required fields missing, id is named because it comes first in the record.
// 4294967296 is one more than the largest u32, so it is an invalid value, whereas 1.5 has the
// wrong type. The array form has two length errors: too few items names the struct and its 6
// elements, while a seventh item asks for fewer elements.
TEST(FormatCodec, ReaderErrorsFollowTheirTemplates) {
  const ReadCase cases[] = {
      {R"({"width": 1})", "missing field `id`"},
      {R"({})", "missing field `id`"},
      {R"({"id": -1, "width": 1})", "invalid value: integer `-1`, expected u32"},
      {R"({"id": 4294967296, "width": 1})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"id": 1.5, "width": 1})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"id": 1, "width": "w"})", "invalid type: string \"w\", expected f32"},
      {R"({"id": 1, "width": 1, "flag": 1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"id": 1, "width": 1, "marks": {}})", "invalid type: map, expected a sequence"},
      {R"({"id": 1, "width": 1, "label": 5})", "invalid type: integer `5`, expected a string"},
      {R"({"id": 1, "width": 1, "shade": "dark"})",
       "unknown variant `dark`, expected one of `Light`, `Dark`, `Mid`"},
      {R"({"id": 1, "width": 1, "shade": 2})", "invalid type: integer `2`, expected string or map"},
      {R"({"id": 1, "width": 1, "shade": {"Dark": null, "Mid": null}})",
       "invalid value: map, expected map with a single key"},
      {R"([1])", "invalid length 1, expected struct Sample with 6 elements"},
      {R"([1, 2, [], null, false, "Dark", 0])",
       "invalid length 7, expected fewer elements in array"},
      {R"("x")", "invalid type: string \"x\", expected struct Sample"},
      {R"(null)", "invalid type: null, expected struct Sample"},
  };
  for (const ReadCase &c : cases)
    EXPECT_THAT(read_text<Sample>(c.text), HasErrorText(c.error)) << c.text;
}

// A variant without data may also be spelled as a map from its name to null; two keys in that map
// are an error, as the table above shows.
TEST(FormatCodec, EnumerationReadsFromNameOrSingleKeyMapOfNull) {
  auto s = read_text<Sample>(R"({"id": 1, "width": 1, "shade": {"Dark": null}})");
  ASSERT_THAT(s, HasValue());
  EXPECT_EQ(s->shade, format_test::Shade::Dark);
}

// 1e39 is above the largest float, about 3.4e38, but well within double. Reading therefore
// succeeds with an infinite width and an exact mark, and it is the separate check that refuses the
// record.
TEST(FormatCodec, NumberTooLargeForFloatReadsAsInfinity) {
  auto s = read_text<Sample>(R"({"id": 1, "width": 1e39, "marks": [1e39]})");
  ASSERT_THAT(s, HasValue());
  EXPECT_EQ(s->width, std::numeric_limits<float>::infinity());
  EXPECT_EQ(s->marks[0], 1e39);
  // The path starts with a dot, which the reported text drops: .doc plus width gives doc.width.
  format::CheckPath path(".doc");
  EXPECT_EQ(format::codec::check(*s, path),
            std::unexpected(format::ValidationFailure{"doc.width"}));
}

// The alternative decides the written form: Plain is a bare string, Wide a map from its name to an
// object, and Boxed a map from its name to a bare number. Reading a bare name works just for
// alternatives without data, so the strings Wide and Boxed are refused with an error that tells
// the two kinds apart.
TEST(FormatCodec, TaggedVariantFormsAndErrors) {
  using format_test::Choice;
  EXPECT_EQ(format::codec::encode(Choice{format_test::Plain{}}).dump(), R"("Plain")");
  EXPECT_EQ(format::codec::encode(Choice{format_test::Wide{2}}).dump(),
            R"({"Wide":{"amount":2.0}})");
  EXPECT_EQ(format::codec::encode(Choice{format_test::Boxed{0.5f}}).dump(), R"({"Boxed":0.5})");
  EXPECT_THAT(read_text<Choice>(R"({"Boxed": 0.5})"), HasValue(Choice{format_test::Boxed{0.5f}}));
  EXPECT_THAT(read_text<Choice>(R"({"Plain": null})"), HasValue(Choice{format_test::Plain{}}));
  const ReadCase cases[] = {
      {R"("Wide")", "invalid type: unit variant, expected struct variant"},
      {R"("Boxed")", "invalid type: unit variant, expected newtype variant"},
      {R"({"Plain": 1})", "invalid type: integer `1`, expected unit"},
      {R"({"Other": 1})", "unknown variant `Other`, expected one of `Plain`, `Wide`, `Boxed`"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"([])", "invalid type: sequence, expected string or map"},
  };
  for (const ReadCase &c : cases)
    EXPECT_THAT(read_text<Choice>(c.text), HasErrorText(c.error)) << c.text;
  // The variant name becomes a step of the path, between the start and the field.
  format::CheckPath path(".fx");
  EXPECT_EQ(format::codec::check(Choice{format_test::Wide{std::nan("")}}, path),
            std::unexpected(format::ValidationFailure{"fx.Wide.amount"}));
}

// Fields are checked in record order and the check stops at the first bad one. The infinity at
// index 2 stays in marks, yet once width is NaN the answer changes to width, which is listed
// earlier.
TEST(FormatCodec, NumberCheckNamesFirstNonFiniteValueByPath) {
  Sample s;
  s.marks = {1, 2, std::numeric_limits<double>::infinity()};
  format::CheckPath path;
  EXPECT_EQ(format::codec::check(s, path), std::unexpected(format::ValidationFailure{"marks[2]"}));
  // The same path object is used again below, so a failed check must leave it as it was.
  EXPECT_EQ(path.text(), "") << "scopes restore the path";
  s.width = std::nanf("");
  EXPECT_EQ(format::codec::check(s, path), std::unexpected(format::ValidationFailure{"width"}));
}

TEST(FormatCodec, FreeJsonCheckWalksMembersInKeyOrderWithQuotedKeys) {
  // JSON text cannot spell infinity or NaN, so the bad numbers are put in after parsing. The key
  // starting with a comes second in the text but is visited first, so radius is reported until it
  // is mended, and then the second item of b.
  json value = json::parse(R"({"b": [1, 2.5], "a\"q": {"radius": 1.0}})");
  value["b"][1] = std::numeric_limits<double>::infinity();
  value["a\"q"]["radius"] = std::nan("");
  format::CheckPath path(".params");
  EXPECT_EQ(format::check_free_json(value, path),
            std::unexpected(format::ValidationFailure{R"(params."a\"q"."radius")"}));
  value["a\"q"]["radius"] = 1.0;
  EXPECT_EQ(format::check_free_json(value, path),
            std::unexpected(format::ValidationFailure{R"(params."b"[1])"}));
}

} // namespace
