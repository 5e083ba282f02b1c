// A type layer's shape, orientation, anti-aliasing and warp: their forms, errors and checks.

#include "records/text_shape_specs.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using format::codec::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// The type is named by the caller, as the shape, the warp and the two name lists are all read
// through this helper.
template <class T> std::expected<T, format::ReadError> read_text_part(const char *text) {
  return format::codec::read_value<T>(json::parse(text));
}

TEST(FormatTextShape, FormsReadAndWrite) {
  // A variant without data can be a bare name or a map from its name to null. Both give the
  // default shape, which is point text.
  EXPECT_THAT(read_text_part<doc::TextShape>(R"("Point")"), HasValue(doc::TextShape{}));
  EXPECT_THAT(read_text_part<doc::TextShape>(R"({"Point": null})"), HasValue(doc::TextShape{}));
  const doc::TextShape box = doc::BoxText{0, 0, 200, 100};
  // The box is accepted by position, but the writer always uses named fields, and the whole
  // numbers come out as floats.
  EXPECT_THAT(read_text_part<doc::TextShape>(R"({"Box": [0, 0, 200, 100]})"), HasValue(box));
  EXPECT_EQ(format::codec::encode(box).dump(),
            R"({"Box":{"x":0.0,"y":0.0,"width":200.0,"height":100.0}})");
  EXPECT_EQ(format::codec::encode(doc::TextShape{}).dump(), R"("Point")");
  // The negative value checks that the sign of a bend or distortion survives the round trip.
  const doc::TextWarp warp{"arcLower", 50, -10, 0, false};
  EXPECT_THAT(read_text_part<doc::TextWarp>(format::codec::encode(warp).dump().c_str()),
              HasValue(warp));
  EXPECT_THAT(read_text_part<doc::TextAntialias>(R"("WindowsLcd")"),
              HasValue(doc::TextAntialias::WindowsLcd));
  EXPECT_EQ(format::codec::encode(doc::TextOrientation::Vertical).dump(), R"("Vertical")");
}

TEST(FormatTextShape, ReaderErrors) {
  // A shape with data is a map with exactly one key, the variant's name, so two keys are refused
  // before either is chosen. The box has no defaults: three numbers are too few, five too many,
  // and a missing key is named. In the path case everything ahead of "flip" is valid, so the read
  // gets that far and fails on the 1 given for a boolean.
  const std::pair<const char *, const char *> shape_cases[] = {
      {R"("point")", "unknown variant `point`, expected one of `Point`, `Box`, `Path`"},
      {R"({"Box": [0, 0, 200]})",
       "invalid length 3, expected struct variant TextShape::Box with 4 elements"},
      {R"({"Box": {"x": 0, "y": 0, "width": 200}})", "missing field `height`"},
      {R"({"Box": [0, 0, 1, 1, 1]})", "invalid length 5, expected fewer elements in array"},
      {R"({"Box": [0, "0", 1, 1]})", "invalid type: string \"0\", expected f32"},
      {R"({"Box": {}, "Path": {}})", "invalid value: map, expected map with a single key"},
      {"3", "invalid type: integer `3`, expected string or map"},
      {R"({"Path": {"path": {"subpaths": [], "fill_rule": "NonZero", "inverted": false},
          "start": 0, "flip": 1}})",
       "invalid type: integer `1`, expected a boolean"},
  };
  for (const auto &[text, error] : shape_cases)
    EXPECT_THAT(read_text_part<doc::TextShape>(text), HasErrorText(error)) << text;
  // Orientation has two names, and the error then joins them with "or" where longer lists are
  // written as "one of".
  EXPECT_THAT(read_text_part<doc::TextOrientation>(R"("horizontal")"),
              HasErrorText("unknown variant `horizontal`, expected `Horizontal` or `Vertical`"));
  // Every warp field is required. Several are absent here, and the error names the first of them
  // in field order.
  EXPECT_THAT(read_text_part<doc::TextWarp>(R"({"style": "arc", "value": 1})"),
              HasErrorText("missing field `horizontal_distortion`"));
  EXPECT_THAT(read_text_part<doc::TextWarp>(R"(["arc", 1, 0, 0])"),
              HasErrorText("invalid length 4, expected struct TextWarp with 5 elements"));
}

TEST(FormatTextShape, ChecksNameBoxPathAndWarpValues) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  // One path object serves both checks below. The first fails deep inside the box, yet the second
  // must start again from the shape, so a failed check may not leave its extra parts behind.
  format::CheckPath path(".document.layers[0].content.shape");
  auto box = format::codec::check(doc::TextShape{doc::BoxText{0, 0, inf, 1}}, path);
  ASSERT_FALSE(box.has_value());
  // The variant's name is part of the path, matching the key under which the box is written.
  EXPECT_EQ(box.error().path, "document.layers[0].content.shape.Box.width");
  doc::PathText on_path;
  on_path.start = -inf;
  // Negative infinity is refused like the positive one; the start is the only bad number in this
  // shape.
  auto along = format::codec::check(doc::TextShape{on_path}, path);
  ASSERT_FALSE(along.has_value());
  EXPECT_EQ(along.error().path, "document.layers[0].content.shape.Path.start");
  format::CheckPath warp_path(".document.layers[0].content.warp");
  // The infinity sits in the fourth field. The values before it are finite, so the check has to
  // pass them and go on to find it.
  auto warp = format::codec::check(doc::TextWarp{"arc", 1, 0, inf, true}, warp_path);
  ASSERT_FALSE(warp.has_value());
  EXPECT_EQ(warp.error().path, "document.layers[0].content.warp.vertical_distortion");
}

} // namespace
