// The warp parameters of the warp commands: the mesh record's reader with the JSON reader's
// texts, the style, grid and full-warp forms, the number defaults, and the refusals under the
// calling command's id.

#include "warp_cmds/warp_params.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Reads warp parameters from JSON in two stages and pins both. The mesh record's reader judges
// only the shape of the JSON and returns plain text on failure, while `parse_warp_params` also
// checks the mesh geometry, fills defaults and wraps failures in the command's message. The
// helpers build mesh JSON and expected texts for the tests. This box is passed as the caller's
// bounds; it differs from the 0..100 range of the mesh points, so a result shows which bounds were
// used.
const geom::Rect warp_box{10, 20, 110, 220};

// (3·len(us) − 2) × (3·len(vs) − 2) points evenly over 0..100.
json even_points(std::size_t across, std::size_t down) {
  // Points go in row by row, so the index is row * across + column. Both counts must be at least
  // 2, since the divisors are `across - 1` and `down - 1`.
  json points = json::array();
  for (std::size_t row = 0; row < down; ++row)
    for (std::size_t column = 0; column < across; ++column)
      points.push_back({100.0 * column / (across - 1), 100.0 * row / (down - 1)});
  return points;
}

json mesh_of(json us, json vs, json points) {
  return {{"us", std::move(us)}, {"vs", std::move(vs)}, {"points", std::move(points)}};
}

// The reader's text, or "read" when it accepts the value.
std::string mesh_error(const json &value) {
  // An accepted value becomes "read", so a refusal that stops happening shows up as a text
  // mismatch instead of an access to a missing error.
  const auto mesh = engine::deserialize_bezier_mesh(value);
  return mesh ? std::string("read") : mesh.error();
}

std::string warp_refusal(const std::string &message) {
  return "invalid parameters for `edit.transform.warp`: " + message;
}

TEST(WarpMeshRecord, ReadsObjectAndArrayForms) {
  // Two knots on a side make one patch, which needs 3·2 − 2 = 4 points on that side, hence 16 in
  // all.
  const auto one_patch =
      engine::deserialize_bezier_mesh(mesh_of({0, 1}, {0, 1}, even_points(4, 4)));
  ASSERT_TRUE(one_patch.has_value()) << one_patch.error();
  EXPECT_EQ(one_patch->us, (std::vector<double>{0, 1}));
  EXPECT_EQ(one_patch->points.size(), 16u);
  // Index 5 is row 1, column 1 of the 4 × 4 points. The exact comparison holds because the helper
  // multiplies before dividing: 100.0 * 1 / 3 is the same double as 100.0 / 3.
  EXPECT_EQ(one_patch->points[5], (geom::Point{100.0 / 3, 100.0 / 3}));
  EXPECT_TRUE(geom::mesh_is_valid(*one_patch));

  // Three knots across give 3·3 − 2 = 7 points per row. The unknown "grid" key must not make the
  // read fail.
  json with_extra = mesh_of({0, 0.5, 1}, {0, 1}, even_points(7, 4));
  with_extra["grid"] = "ignored";
  const auto wide = engine::deserialize_bezier_mesh(with_extra);
  ASSERT_TRUE(wide.has_value()) << wide.error();
  EXPECT_TRUE(geom::mesh_is_valid(*wide));
  // The array form is positional: us, vs, points. It must give the same mesh as the object form.
  EXPECT_EQ(engine::deserialize_bezier_mesh(json{{0, 1}, {0, 1}, even_points(4, 4)}), one_patch);

  // An empty point list has the right JSON type, so the reader accepts it; only the validity check
  // turns it down. Callers therefore need both steps.
  const auto empty = engine::deserialize_bezier_mesh(mesh_of({0, 1}, {0, 1}, json::array()));
  ASSERT_TRUE(empty.has_value()) << empty.error();
  EXPECT_FALSE(geom::mesh_is_valid(*empty));
}

TEST(WarpMeshRecord, RefusesWithTheReadersTexts) {
  // An empty object reports `us`, the first field, and not every missing one. Too many and too few
  // elements have different texts, for points as well as for the array form of the record.
  const std::pair<json, const char *> refusals[] = {
      {json::parse(R"({"us": [0, 1], "vs": [0, 1]})"), "missing field `points`"},
      {json::object(), "missing field `us`"},
      {json::parse(R"({"us": [0, 1], "vs": [0, 1], "points": [[1, 2, 3]]})"),
       "invalid length 3, expected fewer elements in array"},
      {json::parse(R"({"us": [0, 1], "vs": [0, 1], "points": [[1]]})"),
       "invalid length 1, expected an array of length 2"},
      {json::parse(R"({"us": [0, 1], "vs": [0, 1], "points": [{"x": 1, "y": 2}]})"),
       "invalid type: map, expected an array of length 2"},
      {json::parse(R"({"us": [0, 1], "vs": [0, 1], "points": [[1, "2"]]})"),
       "invalid type: string \"2\", expected f64"},
      {json::parse(R"({"us": 1, "vs": [0, 1], "points": []})"),
       "invalid type: integer `1`, expected a sequence"},
      {json::parse(R"({"us": [0, null], "vs": [0, 1], "points": []})"),
       "invalid type: null, expected f64"},
      {json::parse(R"({"us": [0, 1], "vs": [0, 1], "points": {}})"),
       "invalid type: map, expected a sequence"},
      {json::parse(R"([[0, 1], [0, 1]])"),
       "invalid length 2, expected struct BezierMesh with 3 elements"},
      {json::parse(R"([[0, 1], [0, 1], [], 4])"),
       "invalid length 4, expected fewer elements in array"},
      {json("mesh"), "invalid type: string \"mesh\", expected struct BezierMesh"},
  };
  for (const auto &[value, text] : refusals)
    EXPECT_EQ(mesh_error(value), text) << value.dump();
}

TEST(WarpParams, MeshParameterIsReadOrRefused) {
  const json good = mesh_of({0, 0.5, 1}, {0, 1}, even_points(7, 4));
  const auto warp = engine::parse_warp_params("edit.transform.warp", {{"mesh", good}}, warp_box);
  ASSERT_THAT(warp, HasValue());
  EXPECT_EQ(warp->style, geom::WarpStyle::Custom);
  EXPECT_EQ(warp->bounds, warp_box);
  ASSERT_TRUE(warp->mesh);
  // Two patches across and one down: (3·2 + 1) × (3·1 + 1) = 28.
  EXPECT_EQ(warp->mesh->points.size(), 28u);
  EXPECT_EQ(warp->mesh->points.back(), (geom::Point{100, 100}));

  const std::string malformed =
      warp_refusal("malformed mesh (need (3·cols+1)×(3·rows+1) points and knots 0..1)");
  // One point fewer and one more than 28 are both refused, so the count must match exactly.
  json too_few = even_points(7, 4);
  too_few.erase(too_few.size() - 1);
  json too_many = even_points(7, 4);
  too_many.push_back({0, 0});
  // The knot cases carry the point count their knots call for, such as 10 × 4 for four knots, so
  // the knots alone cause the refusal: ends must be 0 and 1 without tolerance, and knots may not
  // repeat. The last two cases fail earlier, in the reader, and keep its text after "bad `mesh`:
  // ".
  const std::pair<json, std::string> refusals[] = {
      {mesh_of({0, 0.5, 1}, {0, 1}, too_few), malformed},
      {mesh_of({0, 0.5, 1}, {0, 1}, too_many), malformed},
      {mesh_of({0.0001, 0.5, 1}, {0, 1}, even_points(7, 4)), malformed},
      {mesh_of({0, 0.5, 0.9999}, {0, 1}, even_points(7, 4)), malformed},
      {mesh_of({0, 0.5, 0.5, 1}, {0, 1}, even_points(10, 4)), malformed},
      {mesh_of({0, 1}, {0, 1}, json::array()), malformed},
      {mesh_of({1}, {0, 1}, json::array()), malformed},
      {json::parse(R"({"us": [0, 1], "vs": [0, 1]})"),
       warp_refusal("bad `mesh`: missing field `points`")},
      {json::parse("[[0, 1], [0, 1], [[1]]]"),
       warp_refusal("bad `mesh`: invalid length 1, expected an array of length 2")},
  };
  for (const auto &[mesh, text] : refusals)
    EXPECT_THAT(engine::parse_warp_params("edit.transform.warp", {{"mesh", mesh}}, warp_box),
                HasErrorText(text))
        << mesh.dump();
}

TEST(WarpParams, StyleGridAndNumbers) {
  struct Case {
    json params;
    geom::WarpStyle style;
    double bend, h, v;
    bool vertical;
    std::size_t mesh_points; // 0: no mesh
  };
  // Style names match despite case, spaces or a "warp" prefix. Values of the wrong type fall back
  // to defaults: "80" leaves bend at 50, and 1 leaves vertical false. Numbers are not clamped, as
  // 300 shows, but grid sides are held to 1..64: {0, 100} becomes 1 and 64 patches, giving 4 × 193
  // points. A missing or unusable side counts as 1, so {4} gives 13 × 4.
  const Case cases[] = {
      {{{"style", " Arc  Upper "}}, geom::WarpStyle::ArcUpper, 50, 0, 0, false, 0},
      {{{"style", "warpFlag"}}, geom::WarpStyle::Flag, 50, 0, 0, false, 0},
      {{{"style", "Arc"}, {"bend", "80"}, {"vertical", 1}},
       geom::WarpStyle::Arc,
       50,
       0,
       0,
       false,
       0},
      {{{"style", "wave"}, {"bend", -20}, {"hDistort", 5.5}, {"vDistort", 300}, {"vertical", true}},
       geom::WarpStyle::Wave,
       -20,
       5.5,
       300,
       true,
       0},
      {{{"style", "none"}, {"grid", {3, 3}}, {"mesh", 1}},
       geom::WarpStyle::None,
       50,
       0,
       0,
       false,
       0},
      {{{"style", 3}, {"grid", {2, 2}}}, geom::WarpStyle::Custom, 50, 0, 0, false, 49},
      {{{"style", "custom"}}, geom::WarpStyle::Custom, 50, 0, 0, false, 16},
      {{{"grid", {0, 100}}}, geom::WarpStyle::Custom, 50, 0, 0, false, 4 * (3 * 64 + 1)},
      {{{"grid", {2.5, -1}}}, geom::WarpStyle::Custom, 50, 0, 0, false, 16},
      {{{"grid", {4}}}, geom::WarpStyle::Custom, 50, 0, 0, false, 13 * 4},
      {{{"grid", "3x3"}}, geom::WarpStyle::Custom, 50, 0, 0, false, 16},
  };
  for (const Case &c : cases) {
    const auto warp = engine::parse_warp_params("edit.transform.warp", c.params, warp_box);
    ASSERT_THAT(warp, HasValue()) << c.params.dump();
    EXPECT_EQ(warp->style, c.style) << c.params.dump();
    EXPECT_EQ(warp->bend, c.bend) << c.params.dump();
    EXPECT_EQ(warp->hDistort, c.h) << c.params.dump();
    EXPECT_EQ(warp->vDistort, c.v) << c.params.dump();
    EXPECT_EQ(warp->vertical, c.vertical) << c.params.dump();
    EXPECT_EQ(warp->bounds, warp_box) << c.params.dump();
    EXPECT_EQ(warp->mesh ? warp->mesh->points.size() : 0u, c.mesh_points) << c.params.dump();
    if (warp->mesh) {
      // A mesh built from a grid starts evenly spaced, so it must not move anything, even though
      // bend still holds its default of 50.
      EXPECT_TRUE(geom::warp_is_identity(*warp)) << c.params.dump();
    }
  }
}

TEST(WarpParams, FullWarpObjectTakesItsOwnBounds) {
  const json object = {{"style", "custom"},
                       {"bounds", {0, 0, 100, 100}},
                       {"mesh", mesh_of({0, 1}, {0, 1}, even_points(4, 4))}};
  // The `warp` object wins over its siblings: neither the "arc" style nor the unusable mesh 5 has
  // an effect.
  const auto warp = engine::parse_warp_params(
      "edit.transform.warp", {{"warp", object}, {"style", "arc"}, {"mesh", 5}}, warp_box);
  ASSERT_THAT(warp, HasValue());
  EXPECT_EQ(warp->style, geom::WarpStyle::Custom);
  EXPECT_EQ(warp->bounds, (geom::Rect{0, 0, 100, 100}));
  // Inside a full warp object an absent bend reads as 0, unlike the default of 50 for the separate
  // parameters.
  EXPECT_EQ(warp->bend, 0);
  ASSERT_TRUE(warp->mesh);
  EXPECT_TRUE(geom::warp_is_identity(*warp));

  // The array form lists its fields by position, with the bounds sixth, and the mesh may be left
  // off the end.
  const auto arc = engine::parse_warp_params(
      "edit.transform.warp", {{"warp", {"arc", 30, 0, 0, false, {1, 2, 3, 4}}}}, warp_box);
  ASSERT_THAT(arc, HasValue());
  EXPECT_EQ(arc->style, geom::WarpStyle::Arc);
  EXPECT_EQ(arc->bend, 30);
  EXPECT_EQ(arc->bounds, (geom::Rect{1, 2, 3, 4}));
}

TEST(WarpParams, RefusalsNameTheCallingCommand) {
  // A numeric style counts as no style, so without a grid nothing usable is left. The full object
  // is stricter than the separate parameters: "Arc" with a capital is refused, and bounds are
  // required as an array. In the last case 3 × 3 points read well but fall short of the 4 × 4 that
  // one patch needs.
  const std::pair<json, std::string> refusals[] = {
      {json::array(), "pass `style` (arc, flag, …, custom), `mesh` or `warp`"},
      {json::object(), "pass `style` (arc, flag, …, custom), `mesh` or `warp`"},
      {{{"style", 3}}, "pass `style` (arc, flag, …, custom), `mesh` or `warp`"},
      {{{"style", "zigzag"}}, "unknown warp style \"zigzag\""},
      {{{"warp", {{"style", "Arc"}, {"bounds", {0, 0, 1, 1}}}}}, "bad `warp`: "},
      {{{"warp", {{"style", "arc"}}}}, "bad `warp`: "},
      {{{"warp", {{"style", "arc"}, {"bounds", {{"x0", 0}, {"y0", 0}, {"x1", 1}, {"y1", 1}}}}}},
       "bad `warp`: "},
      {{{"warp",
         {{"style", "custom"},
          {"bounds", {0, 0, 1, 1}},
          {"mesh", mesh_of({0, 1}, {0, 1}, even_points(3, 3))}}}},
       "malformed warp mesh"},
  };
  for (const auto &[params, text] : refusals) {
    const auto warp = engine::parse_warp_params("layer.smartObjects.warp", params, warp_box);
    const std::string expected = "invalid parameters for `layer.smartObjects.warp`: " + text;
    ASSERT_FALSE(warp.has_value()) << params.dump();
    EXPECT_EQ(warp.error().display().substr(0, expected.size()), expected) << params.dump();
    // For "bad `warp`: " the table holds only the prefix, so the reader's text after it is left
    // open; every other message must match to its end.
    if (text != "bad `warp`: ") {
      EXPECT_EQ(warp.error().display(), expected) << params.dump();
    }
  }
}

} // namespace
