// The document record's guides, saved paths and clipping path.

#include "record_test_support.hpp"
#include "records/document_path_specs.hpp"
#include "records/guide_specs.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using format::NamedPathM;
using format_test::check_at;
using format_test::fails_at;
using format_test::read_json_text;
using format_test::written_text;
using format_test::written_tree;
using testing_support::HasErrorText;
using testing_support::HasValue;

// An empty colors list leaves its key out of the written text, while an empty vertical list is
// still written as []. Reading mirrors this: a missing colors key gives an empty list, and the
// unknown key x is ignored.
TEST(FormatDocumentParts, GuidesLeaveOutEmptyColours) {
  doc::Guides guides{{10, 20.5}, {}, {}};
  EXPECT_EQ(written_text(guides), R"({"horizontal":[10.0,20.5],"vertical":[]})");
  EXPECT_THAT(read_json_text<doc::Guides>(R"({"horizontal": [10, 20.5], "vertical": [], "x": 0})"),
              HasValue(guides));
  // With one colour entry in place the key must be written, or the value read back would lose it
  // and differ.
  guides.colors = {{true, 3, {255, 0, 128}}};
  EXPECT_THAT(format::codec::read_value<doc::Guides>(written_tree(guides)), HasValue(guides));
  // The path goes in with a leading dot, but failures report it without one. A default CheckResult
  // stands for a check that found nothing.
  EXPECT_EQ(check_at(doc::Guides{{1, 2}, {}, {}}, ".document.guides"), format::CheckResult{});
}

// Both plain lists are required, and rgb must hold exactly three integers that fit in eight bits,
// so 256 fails by one.
TEST(FormatDocumentParts, GuideReaderErrors) {
  const std::pair<const char *, const char *> cases[] = {
      {R"({"vertical": []})", "missing field `horizontal`"},
      {R"({"horizontal": [], "vertical": [], "colors": [{"vertical": true, "position": 1, "rgb": [1, 2]}]})",
       "invalid length 2, expected an array of length 3"},
      {R"({"horizontal": [], "vertical": [], "colors": [{"vertical": true, "position": 1, "rgb": [1, 2, 256]}]})",
       "invalid value: integer `256`, expected u8"},
      {R"({"horizontal": [], "vertical": [], "colors": [{"vertical": true, "rgb": [1, 2, 3]}]})",
       "missing field `position`"},
  };
  for (const auto &[text, error] : cases)
    EXPECT_THAT(read_json_text<doc::Guides>(text), HasErrorText(error)) << text;
}

// The check stops at the first bad number, going through horizontal, then vertical, then colors.
// Two bad values are planted at once, and each must be mended before the next one can be reported.
TEST(FormatDocumentParts, GuideCheckPaths) {
  doc::Guides guides{{0, 1, INFINITY}, {NAN}, {}};
  EXPECT_EQ(check_at(guides, ".document.guides"), fails_at("document.guides.horizontal[2]"));
  guides.horizontal[2] = 2;
  EXPECT_EQ(check_at(guides, ".document.guides"), fails_at("document.guides.vertical[0]"));
  guides.vertical[0] = 0;
  guides.colors = {{false, INFINITY, {}}};
  EXPECT_EQ(check_at(guides, ".document.guides"), fails_at("document.guides.colors[0].position"));
}

// Covers both written forms of a saved path, object and array, and how strictly a clipping path is
// read.
TEST(FormatDocumentParts, SavedAndClippingPaths) {
  NamedPathM saved{"Outline", {}, std::nullopt};
  EXPECT_EQ(
      written_text(saved),
      R"({"name":"Outline","path":{"subpaths":[],"fill_rule":"NonZero","inverted":false},"psd_raw":null})");
  // In array form the values go by position, and psd_raw may be left off the end. The short path
  // object also shows that fill_rule defaults to NonZero and inverted to false.
  EXPECT_THAT(read_json_text<NamedPathM>(R"(["Outline", {"subpaths": []}])"), HasValue(saved));
  // The message counts all three elements, although only the last one may be absent.
  EXPECT_THAT(read_json_text<NamedPathM>(R"(["Outline"])"),
              HasErrorText("invalid length 1, expected struct NamedPathM with 3 elements"));
  EXPECT_THAT(read_json_text<NamedPathM>(R"({"path": {"subpaths": []}})"),
              HasErrorText("missing field `name`"));
  EXPECT_THAT(
      read_json_text<NamedPathM>(R"({"name": "a", "path": {"subpaths": []}, "psd_raw": 1})"),
      HasErrorText("invalid type: integer `1`, expected a string"));
  EXPECT_THAT(read_json_text<std::optional<doc::ClippingPath>>("null"),
              HasValue(std::optional<doc::ClippingPath>{}));
  // Two elements are the limit here, so the third is an error and is not skipped as an unknown
  // object key would be.
  EXPECT_THAT(read_json_text<doc::ClippingPath>(R"(["Outline", 2, 3])"),
              HasErrorText("invalid length 3, expected fewer elements in array"));
  EXPECT_THAT(read_json_text<doc::ClippingPath>(R"("Outline")"),
              HasErrorText("invalid type: string \"Outline\", expected struct ClippingPath"));
  // The value -1e39 is beyond the float range of about 3.4e38, yet reading accepts it. Only the
  // number check rejects it, so a successful read does not prove that the numbers are finite.
  auto clip = read_json_text<doc::ClippingPath>(R"({"name": "Outline", "flatness": -1e39})");
  ASSERT_THAT(clip, HasValue());
  EXPECT_EQ(check_at(*clip, ".document.clipping_path"),
            fails_at("document.clipping_path.flatness"));
  // The default record in front passes the check, which is why the reported index is 1.
  saved.path.subpaths = {{false, {{{NAN, 0}, {}, {}, false}}, doc::SubpathOp::Combine}};
  EXPECT_EQ(check_at(std::vector{NamedPathM{}, saved}, ".document.paths"),
            fails_at("document.paths[1].path.subpaths[0].knots[0].anchor.x"));
}

} // namespace
