// The slice records: every key's default, the 17 keys written back, names, ranges and lengths.

#include "codec/json_text.hpp"
#include "records/slice_specs.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using format::codec::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Reads the whole slice set from JSON text. A repeated key is already settled by json::parse,
// which keeps the last value, so the record reader sees one entry for it.
std::expected<doc::Slices, format::ReadError> read_slices_text(const char *text) {
  return format::codec::read_value<doc::Slices>(json::parse(text));
}

// Writes through the same encoder and text writer as the key order test needs: the searches below
// rely on its form, a quoted key followed by a colon and one space.
std::string slices_text(const doc::Slices &slices) {
  std::string text;
  format::codec::append_json_text(text, format::codec::encode(slices));
  return text;
}

TEST(FormatSlices, EmptyFormsAndTheLastOfARepeatedKey) {
  EXPECT_THAT(read_slices_text("{}"), HasValue(doc::Slices{}));
  EXPECT_THAT(read_slices_text("[]"), HasValue(doc::Slices{}));
  // One element fills only the group name, the first field, and the list stays empty.
  EXPECT_THAT(read_slices_text(R"(["name"])"), HasValue(doc::Slices{"name", {}}));
  EXPECT_THAT(read_slices_text(R"({"groupName": "a", "groupName": "b"})"),
              HasValue(doc::Slices{"b", {}}));
  // A name alone does not make the set count as written while its list is empty.
  EXPECT_FALSE(format::codec::slices_written(doc::Slices{"named", {}}));
}

TEST(FormatSlices, BlankSliceReadsDefaultsAndWritesAllKeys) {
  auto read = read_slices_text(R"({"list": [{}]})");
  ASSERT_THAT(read, HasValue());
  EXPECT_EQ(read->list.at(0), doc::Slice{});
  EXPECT_EQ(read->list[0].origin, doc::SliceOrigin::User);
  const std::string text = slices_text(*read);
  std::size_t last = 0;
  // All 17 keys must appear even for a blank slice, in this order. The quotes in the search keep
  // "groupId" from being taken for "id", and the growing position catches a key that moved.
  for (const char *key : {"id", "groupId", "origin", "layer", "name", "rect", "kind", "url",
                          "target", "message", "alt", "cellTextIsHtml", "cellText",
                          "horizontalAlign", "verticalAlign", "background", "outsets"}) {
    const std::size_t at = text.find(fmt::format("\"{}\": ", key));
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GT(at, last) << key;
    last = at;
  }
  // An absent layer and an absent background are written as null and not left out, which is how
  // the count of keys stays the same for every slice.
  EXPECT_NE(text.find("\"layer\": null"), std::string::npos);
  EXPECT_NE(text.find("\"background\": null"), std::string::npos);
}

TEST(FormatSlices, FullSliceRoundTripsWithNegativeValues) {
  doc::Slice s;
  s.id = 4;
  s.groupId = 2;
  s.origin = doc::SliceOrigin::Layer;
  // This number does not fit in 32 bits, so the round trip fails if a layer id is narrowed
  // anywhere on the way.
  s.layer = 1ull << 40;
  s.name = "hero";
  s.rect = {-10, -20, 30, 40};
  s.kind = doc::SliceKind::NoImage;
  // The quotes inside the value must be escaped in the text, or the parse further down would
  // break.
  s.url = "https://example.org/?a=\"b\"";
  s.target = "_blank";
  s.message = "m";
  s.alt = "a";
  s.cellTextIsHtml = true;
  s.cellText = "<b>x</b>";
  s.horizontalAlign = 4;
  s.verticalAlign = 3;
  s.background = std::array<std::uint8_t, 4>{255, 255, 0, 0};
  // Outsets are signed, as the rectangle is, so negative values have to come back unchanged.
  s.outsets = {-1, 2, -3, 4};
  // A blank slice follows the full one, so nulls and set values are both read back within a single
  // list.
  const doc::Slices slices{"group", {s, doc::Slice{}}};
  const std::string text = slices_text(slices);
  EXPECT_NE(text.find("\"x0\": -10"), std::string::npos);
  EXPECT_THAT(read_slices_text(text.c_str()), HasValue(slices));
  // The text writer and the encoder must agree: parsing the written text gives the same tree as
  // the encoded value it came from.
  EXPECT_EQ(json::parse(text), json(format::codec::encode(slices)));
  format::CheckPath path(".document.slices");
  EXPECT_TRUE(format::codec::check(slices, path).has_value());
}

TEST(FormatSlices, ReaderErrors) {
  // Several cases sit just past a limit: 256 for a byte, 2147483648 for a signed 32-bit outset and
  // -1 for an unsigned id. The names are matched by exact case, so "User" fails where "user" is
  // listed. A set has two fields, so an array of three is too long, while a rectangle has no
  // defaults and names its first missing field.
  const std::pair<const char *, const char *> cases[] = {
      {"3", "invalid type: integer `3`, expected struct Slices"},
      {R"(["a", [], 1])", "invalid length 3, expected fewer elements in array"},
      {R"({"groupName": 1})", "invalid type: integer `1`, expected a string"},
      {R"({"list": {}})", "invalid type: map, expected a sequence"},
      {R"({"list": [{"origin": "User"}]})",
       "unknown variant `User`, expected one of `auto`, `layer`, `user`"},
      {R"({"list": [{"kind": "noimage"}]})",
       "unknown variant `noimage`, expected one of `image`, `noImage`, `table`"},
      {R"({"list": [{"background": [255, 0, 0]}]})",
       "invalid length 3, expected an array of length 4"},
      {R"({"list": [{"background": [256, 0, 0, 0]}]})",
       "invalid value: integer `256`, expected u8"},
      {R"({"list": [{"outsets": [0, 0, 0, 2147483648]}]})",
       "invalid value: integer `2147483648`, expected i32"},
      {R"({"list": [{"id": -1}]})", "invalid value: integer `-1`, expected u32"},
      {R"({"list": [{"layer": 1.5}]})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"list": [{"rect": {"x0": 0}}]})", "missing field `y0`"},
  };
  // The input is printed with a failure, since all cases share this one line.
  for (const auto &[text, error] : cases)
    EXPECT_THAT(read_slices_text(text), HasErrorText(error)) << text;
}

} // namespace
