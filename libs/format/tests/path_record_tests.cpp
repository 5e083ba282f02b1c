// Paths, live shapes and warps as the manifest holds them.

#include "record_test_support.hpp"
#include "records/path_specs.hpp"
#include "support/expected_matchers.hpp"

#include "geom/warp_style.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using format_test::check_at;
using format_test::fails_at;
using format_test::read_json_text;
using format_test::written_text;
using format_test::written_tree;
using testing_support::HasErrorContaining;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Reads and writes paths, live shapes and warps through the codec, and pins the exact text, the
// error messages and the place named when a number isn't finite. Values go out with written_text
// or written_tree and come back with read_value, so a round trip also covers the JSON text
// between. Knots made here have both control points on the anchor and aren't smooth, which keeps
// their numbers finite until a test spoils one.
doc::Knot corner(double x, double y) { return {{x, y}, {x, y}, {x, y}, false}; }

TEST(FormatPathRecords, PathDefaultsAndFullWriting) {
  auto path = read_json_text<doc::Path>(R"({"subpaths": [], "extra": 1})");
  ASSERT_THAT(path, HasValue(doc::Path{}));
  // Reading fills in the missing fill rule and inversion, and writing spells them out, so defaults
  // never depend on who reads the file next.
  EXPECT_EQ(written_text(*path), R"({"subpaths":[],"fill_rule":"NonZero","inverted":false})");
  // A point is accepted both as an array and as an object with x and y, and the two may be mixed
  // within one knot.
  auto sub = read_json_text<doc::Subpath>(
      R"({"closed": true, "knots": [{"anchor": [1, 2], "in_ctrl": {"x": 1, "y": 2},
          "out_ctrl": {"x": 3, "y": 4}}]})");
  ASSERT_THAT(sub, HasValue());
  EXPECT_EQ(sub->op, doc::SubpathOp::Combine);
  EXPECT_EQ(sub->knots[0].anchor, (geom::Point{1, 2})) << "a point may come as its values";
  EXPECT_FALSE(sub->knots[0].smooth);
  // The anchor was read from an array but is written as an object: a knot's points have one
  // written form whatever they came from.
  EXPECT_EQ(written_tree(*sub)["knots"][0]["anchor"],
            nlohmann::json::parse(R"({"x":1.0,"y":2.0})"));
}

TEST(FormatPathRecords, RecordsRoundTrip) {
  // The values cover a closed and an open subpath, one without knots, and 1e-300, which
  // fixed-point output would turn into zero.
  doc::Path path{
      {{true, {corner(1, 2), {{0, 0}, {-1, 0.5}, {1, 1e-300}, true}}, doc::SubpathOp::Exclude},
       {false, {}, doc::SubpathOp::Join}},
      doc::FillRule::EvenOdd,
      true};
  EXPECT_THAT(format::codec::read_value<doc::Path>(written_tree(path)), HasValue(path));
  // Unusual numbers have to survive untouched: a rectangle whose third value is below its first,
  // four different radii that would show a swapped order, and a negative line weight.
  const doc::LiveShape shapes[] = {
      {doc::LiveShape::Rect{{0, 0, -10, 20}, {1, 2, 3, 4}}},
      {doc::LiveShape::Ellipse{{1, 2, 3, 4}}},
      {doc::LiveShape::Polygon{{0, 0, 100, 80}, 5, 0.5}},
      {doc::LiveShape::Line{{1, 2}, {3, 4}, -2}},
  };
  for (const doc::LiveShape &shape : shapes) {
    const nlohmann::json tree = written_tree(shape);
    EXPECT_THAT(format::codec::read_value<doc::LiveShape>(tree), HasValue(shape)) << tree;
    // Key order is checked on the encoded value itself, because written_tree sorts the keys and
    // would put `from` before `kind` for a line.
    EXPECT_EQ(format::codec::encode(shape).begin().key(), "kind");
  }
  // Points of a live shape are written as arrays, unlike the points of a knot.
  EXPECT_EQ(written_text(shapes[3]),
            R"({"kind":"line","from":[1.0,2.0],"to":[3.0,4.0],"weight":-2.0})");
  geom::Warp warp;
  warp.style = geom::WarpStyle::Custom;
  warp.bounds = {0, 0, 10, 20};
  warp.mesh = geom::BezierMesh{{0, 1}, {0, 1}, {{0, 0}, {1, 2}}};
  EXPECT_THAT(format::codec::read_value<geom::Warp>(written_tree(warp)), HasValue(warp));
}

TEST(FormatPathRecords, WarpStyleNamesMatchTheGeometryTable) {
  // The cast relies on the styles being numbered from 0 without gaps up to kWarpStyleCount. A
  // style whose written name differs from the geometry table's name fails here.
  for (int i = 0; i < geom::kWarpStyleCount; ++i) {
    const auto style = static_cast<geom::WarpStyle>(i);
    EXPECT_EQ(written_text(style), "\"" + std::string(geom::warp_style_name(style)) + "\"");
  }
}

TEST(FormatPathRecords, WarpWithOnlyStyleAndBounds) {
  auto warp = read_json_text<geom::Warp>(R"({"style": "arc", "bounds": [0, 0, 10, 10]})");
  // Style and bounds are the only required fields. A missing mesh becomes nullopt and is written
  // as null rather than left out.
  ASSERT_THAT(warp, HasValue());
  EXPECT_EQ(warp->bend, 0);
  EXPECT_EQ(warp->mesh, std::nullopt);
  EXPECT_EQ(written_text(*warp), R"({"style":"arc","bend":0.0,"hDistort":0.0,"vDistort":0.0,)"
                                 R"("vertical":false,"bounds":[0.0,0.0,10.0,10.0],"mesh":null})");
}

struct PathErrorCase {
  const char *text;
  const char *error;
};

TEST(FormatPathRecords, ReaderErrors) {
  // `closed` and `knots` are required while `op` may be missing, as the previous tests show.
  // Variant names are case-sensitive, and a field missing inside a knot is reported by its own
  // name, without the path to it.
  const PathErrorCase subpaths[] = {
      {R"({"knots": []})", "missing field `closed`"},
      {R"({"closed": false})", "missing field `knots`"},
      {R"({"closed": false, "knots": [], "op": "combine"})",
       "unknown variant `combine`, expected one of `Combine`, `Subtract`, `Intersect`, `Exclude`, "
       "`Join`"},
      {R"({"closed": false, "knots": [{"anchor": {"x": 0, "y": 0}, "out_ctrl": {"x": 0, "y": 0}}]})",
       "missing field `in_ctrl`"},
  };
  for (const auto &c : subpaths)
    EXPECT_THAT(read_json_text<doc::Subpath>(c.text), HasErrorText(c.error)) << c.text;
  EXPECT_THAT(read_json_text<doc::Path>(R"({"subpaths": [], "fill_rule": "nonzero"})"),
              HasErrorText("unknown variant `nonzero`, expected `NonZero` or `EvenOdd`"));
  // Whole-number fields look at how the number is written: 5.0 is refused as floating point
  // although its value is whole, and -1 is an integer but out of range. The line's `from` as an
  // object is refused too, since only knots take both point forms.
  const PathErrorCase shapes[] = {
      {R"({"kind": "polygon", "rect": [0, 0, 100, 80], "sides": 5})", "missing field `star_ratio`"},
      {R"({"kind": "polygon", "rect": [0, 0, 100, 80], "sides": 5.0, "star_ratio": 0.5})",
       "invalid type: floating point `5.0`, expected u32"},
      {R"({"kind": "polygon", "rect": [0, 0, 100, 80], "sides": -1, "star_ratio": 0.5})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"kind": "ellipse", "rect": [0, 0, 100]})",
       "invalid length 3, expected an array of length 4"},
      {R"({"kind": "line", "from": {"x": 1, "y": 2}, "to": [0, 0], "weight": 1})",
       "invalid type: map, expected an array of length 2"},
      {R"({"kind": "Rect", "rect": [0, 0, 1, 1], "radii": [0, 0, 0, 0]})",
       "unknown variant `Rect`, expected one of `rect`, `ellipse`, `polygon`, `line`"},
      {R"({"rect": [0, 0, 1, 1]})", "missing field `kind`"},
  };
  for (const auto &c : shapes)
    EXPECT_THAT(read_json_text<doc::LiveShape>(c.text), HasErrorText(c.error)) << c.text;
  EXPECT_THAT(read_json_text<geom::Warp>(R"({"style": "arc"})"),
              HasErrorText("missing field `bounds`"));
  // Only the start of the message is compared, so the list of known styles needn't be repeated
  // here.
  EXPECT_THAT(read_json_text<geom::Warp>(R"({"style": "Arc", "bounds": [0, 0, 1, 1]})"),
              HasErrorContaining("unknown variant `Arc`"));
  EXPECT_THAT(
      read_json_text<geom::Warp>(
          R"({"style": "custom", "bounds": [0, 0, 1, 1], "mesh": {"us": [0, 1], "vs": [0, 1],
                      "points": [{"x": 0, "y": 0}]}})"),
      HasErrorText("invalid type: map, expected an array of length 2"));
}

TEST(FormatPathRecords, NumberCheckPaths) {
  doc::Path path{{{false, {corner(0, 0), corner(1, 1), corner(2, 2)}, doc::SubpathOp::Combine}}};
  // One bad number in otherwise finite data, so the path can only point to this one. The expected
  // path has no leading dot although the start path has one.
  path.subpaths[0].knots[2].in_ctrl.y = NAN;
  EXPECT_EQ(check_at(path, ".document.work_path"),
            fails_at("document.work_path.subpaths[0].knots[2].in_ctrl.y"));
  doc::LiveShape star{doc::LiveShape::Polygon{{0, 0, 1, 1}, 5, NAN}};
  EXPECT_EQ(check_at(star, ".document.layers[0].content.live"),
            fails_at("document.layers[0].content.live.star_ratio"));
  geom::Warp warp;
  warp.mesh = geom::BezierMesh{{0, 1}, {0, 1}, std::vector<geom::Point>(6)};
  // Mesh points are written as arrays, so y is reported as [1], where a knot's coordinate is
  // reported as .y: the path follows the written form.
  warp.mesh->points[5].y = INFINITY;
  EXPECT_EQ(check_at(warp, ".c.warp"), fails_at("c.warp.mesh.points[5][1]"));
  // The bad mesh point is still there, yet the bounds are reported: the check stops at the first
  // failure, and bounds come before the mesh. x1 is the third of the four values, hence [2].
  warp.bounds.x1 = NAN;
  EXPECT_EQ(check_at(warp, ".c.warp"), fails_at("c.warp.bounds[2]"));
}

} // namespace
