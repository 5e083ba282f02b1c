// The smart object's parts: the transform record, the tagged source in its object, array and
// position forms, and the stack mode names.

#include "records/smart_object_specs.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using format::codec::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// The caller names the type, because the result cannot be deduced from the text: the same helper
// reads sources and transforms.
template <class T> std::expected<T, format::ReadError> read_smart_part(const char *text) {
  return format::codec::read_value<T>(json::parse(text));
}

// The decoder fills an output argument and returns only a status. This joins the two into one
// expected value so that the same matchers work here, with an empty optional standing for a null
// in the JSON.
std::expected<std::optional<std::string>, format::ReadError> read_stack_mode(const char *text) {
  std::optional<std::string> mode;
  if (auto status = format::codec::StackModeName::decode(json::parse(text), mode); !status)
    return std::unexpected(status.error());
  return mode;
}

TEST(FormatSmartObject, SourceFormsReadAlike) {
  // The tag may be a name or an index, and the record an object or an array. All three texts below
  // must give this same value; index 1 is the linked form and index 0 the embedded one.
  const format::SmartSourceM linked = format::LinkedSourceM{"a.png"};
  EXPECT_THAT(read_smart_part<format::SmartSourceM>(R"({"kind": "linked", "path": "a.png"})"),
              HasValue(linked));
  EXPECT_THAT(read_smart_part<format::SmartSourceM>(R"({"kind": 1, "path": "a.png"})"),
              HasValue(linked));
  EXPECT_THAT(read_smart_part<format::SmartSourceM>(R"(["linked", "a.png"])"), HasValue(linked));
  const format::SmartSourceM embedded = format::EmbeddedSourceM{"in.psd", std::string(64, 'f')};
  // The written form is fed straight back to the reader, so a change to either side alone shows up
  // here.
  EXPECT_THAT(read_smart_part<format::SmartSourceM>(format::codec::encode(embedded).dump().c_str()),
              HasValue(embedded));
  // The tag is written as a name, ahead of the variant's own fields, even though an index is
  // accepted when reading.
  EXPECT_EQ(format::codec::encode(embedded).dump(),
            R"({"kind":"embedded","file_name":"in.psd","blob":")" + std::string(64, 'f') + "\"}");
  // In the array form the tag takes the first position and the fields follow in order, so "x" is
  // the file name and "b" the blob. The reader takes this short blob as it is and does not ask for
  // a hash of 64 digits.
  EXPECT_THAT(read_smart_part<format::SmartSourceM>(R"([0, "x", "b"])"),
              HasValue(format::SmartSourceM(format::EmbeddedSourceM{"x", "b"})));
}

TEST(FormatSmartObject, ReaderErrors) {
  // The lengths in the array errors leave out the tag: ["embedded", "a"] has two elements but is
  // reported as length 1, and ["linked"] as length 0. An empty array has no tag at all, so it
  // gives the same error as an object without "kind". Valid indexes are 0 and 1, which makes 2 the
  // first one refused.
  const std::pair<const char *, const char *> source_cases[] = {
      {R"({"kind": 2, "path": "a.png"})",
       "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {R"({"kind": "Linked"})", "unknown variant `Linked`, expected `embedded` or `linked`"},
      {R"({"kind": true})", "invalid type: boolean `true`, expected variant identifier"},
      {R"({"path": "a"})", "missing field `kind`"},
      {"[]", "missing field `kind`"},
      {R"({"kind": "embedded", "file_name": "a"})", "missing field `blob`"},
      {R"({"kind": "linked"})", "missing field `path`"},
      {R"(["embedded", "a"])",
       "invalid length 1, expected struct variant SmartSourceM::Embedded with 2 elements"},
      {R"(["linked"])",
       "invalid length 0, expected struct variant SmartSourceM::Linked with 1 element"},
      {R"(["embedded", "a", "b", "c"])", "invalid length 3, expected 2 elements in sequence"},
      {R"(["linked", "a", "b"])", "invalid length 2, expected 1 element in sequence"},
      {R"("linked")",
       "invalid type: string \"linked\", expected internally tagged enum SmartSourceM"},
  };
  for (const auto &[text, error] : source_cases)
    EXPECT_THAT(read_smart_part<format::SmartSourceM>(text), HasErrorText(error)) << text;
  // A transform needs exactly six numbers, and neither "m" nor the record itself has a default to
  // fall back on.
  EXPECT_THAT(read_smart_part<geom::Affine>(R"({"m": [1, 0, 0, 1, 0]})"),
              HasErrorText("invalid length 5, expected an array of length 6"));
  EXPECT_THAT(read_smart_part<geom::Affine>("{}"), HasErrorText("missing field `m`"));
  EXPECT_THAT(read_smart_part<geom::Affine>("[]"),
              HasErrorText("invalid length 0, expected struct Affine with 1 element"));
  // Mode names are matched by exact case, and the error lists the accepted names in alphabetical
  // order.
  EXPECT_THAT(read_stack_mode(R"("median")"),
              HasErrorText("unknown variant `median`, expected one of `Entropy`, `Kurtosis`, "
                           "`Maximum`, `Mean`, `Median`, `Minimum`, `Range`, `Skewness`, "
                           "`StandardDeviation`, `Summation`, `Variance`"));
  EXPECT_THAT(read_stack_mode("3"),
              HasErrorText("invalid type: integer `3`, expected string or map"));
}

TEST(FormatSmartObject, TransformAndStackModeValues) {
  // The outer array is the record in its position form, with one field; the inner array is that
  // field, the six numbers.
  EXPECT_THAT(read_smart_part<geom::Affine>("[[2, 0, 0, 2, 5, -5]]"),
              HasValue(geom::Affine{{2, 0, 0, 2, 5, -5}}));
  EXPECT_THAT(read_stack_mode(R"("Median")"), HasValue(std::optional<std::string>("Median")));
  // A name may also be the single key of a map whose value is null; it reads the same as the bare
  // string.
  EXPECT_THAT(read_stack_mode(R"({"Mean": null})"), HasValue(std::optional<std::string>("Mean")));
  EXPECT_THAT(read_stack_mode("null"), HasValue(std::optional<std::string>()));
  geom::Affine t;
  // JSON has no way to write infinity, so the dump gives null in its place and encoding raises no
  // error. The loss is reported by the number check alone, which is why it is tested on the same
  // value.
  t.m[3] = std::numeric_limits<double>::infinity();
  EXPECT_EQ(format::codec::encode(t).dump(), R"({"m":[1.0,0.0,0.0,null,0.0,0.0]})");
  format::CheckPath path(".document.layers[2].content.transform");
  auto checked = format::codec::check(t, path);
  ASSERT_FALSE(checked.has_value());
  // The path names the element inside the array as well as the field, here index 3.
  EXPECT_EQ(checked.error().path, "document.layers[2].content.transform.m[3]");
}

} // namespace
