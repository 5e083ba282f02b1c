// The shape stroke: the defaults of a blank stroke, its nine keys written back, the names of its
// settings and the check of its numbers.

#include "codec/json_text.hpp"
#include "records/shape_stroke_specs.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using format::codec::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Text that is not valid JSON fails inside json::parse, before the record reader runs, so each
// case passes well-formed JSON and a ReadError speaks only of its shape or values.
std::expected<doc::ShapeStroke, format::ReadError> read_stroke_text(const char *text) {
  return format::codec::read_value<doc::ShapeStroke>(json::parse(text));
}

TEST(FormatShapeStroke, BlankStrokeTakesTheNewShapeDefaults) {
  auto blank = read_stroke_text("{}");
  ASSERT_THAT(blank, HasValue());
  EXPECT_EQ(blank->width, 3.0f);
  EXPECT_EQ(blank->miter_limit, 100.0f);
  EXPECT_EQ(blank->paint,
            doc::Fill(doc::SolidFill{color::Color{color::ColorMode::Rgb, {0, 0, 0, 0}, 1}}));
  // An array gives the fields by position. With no elements every field is left to its default,
  // just as with an empty object.
  EXPECT_THAT(read_stroke_text("[]"), HasValue(*blank));
  std::string text;
  format::codec::append_json_text(text, format::codec::encode(*blank));
  std::size_t last = 0;
  // The keys stand in the order they must be written. Each one has to be found further on than the
  // one before it, so a swapped pair fails as surely as a missing key.
  for (const char *key : {"width", "paint", "opacity", "align", "cap", "join", "miter_limit",
                          "dashes", "dash_offset"}) {
    const std::size_t at = text.find(fmt::format("\"{}\": ", key));
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GT(at, last) << key;
    last = at;
  }
  EXPECT_NE(text.find("\"align\": \"Center\""), std::string::npos);
  // Six of the nine fields are given by position, ending at the join, so the miter limit and both
  // dash settings come from the defaults.
  auto partial = read_stroke_text(R"([5, {"Solid": {"mode": "Rgb", "c": [1, 0, 0, 0],
                                       "alpha": 1}}, 0.5, "Inside", "Round", "Bevel"])");
  ASSERT_THAT(partial, HasValue());
  EXPECT_EQ(partial->join, doc::LineJoin::Bevel);
  EXPECT_EQ(partial->miter_limit, 100.0f);
  EXPECT_THAT(read_stroke_text(text.c_str()), HasValue(*blank));
}

TEST(FormatShapeStroke, ErrorsAndChecks) {
  EXPECT_THAT(read_stroke_text(R"({"cap": "butt"})"),
              HasErrorText("unknown variant `butt`, expected one of `Butt`, `Round`, `Square`"));
  EXPECT_THAT(read_stroke_text(R"({"align": 1})"),
              HasErrorText("invalid type: integer `1`, expected string or map"));
  // There is one element too many here, but the read stops earlier: the second position is the
  // paint, and a bare 2 is no paint, so that error comes before any about the length.
  EXPECT_THAT(read_stroke_text("[1, 2, 3, 4, 5, 6, 7, 8, 9, 10]"),
              HasErrorText("invalid type: integer `2`, expected string or map"));
  doc::ShapeStroke stroke;
  // Only the third dash is bad, so the reported path must carry index 2. The path is built with a
  // leading dot, which the error leaves out.
  stroke.dashes = {1, 2, std::numeric_limits<float>::quiet_NaN()};
  format::CheckPath path(".document.layers[1].content.stroke");
  auto checked = format::codec::check(stroke, path);
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().path, "document.layers[1].content.stroke.dashes[2]");
}

} // namespace
