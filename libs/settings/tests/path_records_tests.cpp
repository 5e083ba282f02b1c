// Vector path records: points, knots, subpaths and paths in both forms, with their refusals.

#include "settings/path_records.hpp"
#include "settings/record_reader.hpp"
#include "settings/record_writer.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using namespace settings;

// Records are read through read_value with a type description, either as an object with named
// fields or as an array with the fields in order. The first test checks that both forms of a point
// give the same value, that missing optional fields are filled in, and that a path survives
// writing and reading again. The second runs a table of faulty inputs against the refusal text
// each must give.
TEST(PathRecords, ReadBothFormsAndRoundTrip) {
  EXPECT_EQ(read_value(point_type(), json::parse(R"({"x": 3, "y": -2})")),
            read_value(point_type(), json::parse("[3, -2]")));
  const auto knot = read_value(knot_type(), json::parse("[[0,0],[0,0],[10,0]]"));
  ASSERT_TRUE(knot);
  // The array has three of the knot's fields; the fourth, smooth, may be left out and becomes
  // false.
  EXPECT_EQ((*knot)["smooth"], false);
  const auto subpath = read_value(subpath_type(), json::parse(R"({"closed": true, "knots": []})"));
  ASSERT_TRUE(subpath);
  EXPECT_EQ((*subpath)["op"], "Combine");
  // Here the subpath is an array of closed, knots and op, and the op is an object whose single key
  // names the choice.
  const auto path = read_value(path_type(), json::parse(R"({"subpaths": [[false,
      [[[0,0],[0,0],[10,0], true]], {"Exclude": null}]], "fill_rule": "EvenOdd"})"));
  ASSERT_TRUE(path);
  EXPECT_EQ((*path)["subpaths"][0]["op"], "Exclude");
  EXPECT_EQ(read_value(path_type(), write_value(path_type(), *path)), *path);
  const auto mesh = read_value(bezier_mesh_type(), json::parse(R"({"us": [0, 1], "vs": [0, 1],
      "points": [], "grid": 3})"));
  ASSERT_TRUE(mesh);
  // grid is not a mesh field and is dropped, leaving us, vs and points.
  EXPECT_EQ(mesh->size(), 3u);
}

TEST(PathRecords, RefuseEachFaultWithTheReadersText) {
  // Keys match by exact case, so In_ctrl is ignored and in_ctrl reported missing. With several
  // fields absent the first is named: {} gives us.
  const std::tuple<const Type *, const char *, const char *> cases[] = {
      {&point_type(), R"({"x": 1})", "missing field `y`"},
      {&point_type(), "[1, 2, 3]", "invalid length 3, expected fewer elements in array"},
      {&point_type(), "[1]", "invalid length 1, expected struct Point with 2 elements"},
      {&knot_type(), R"({"anchor": [0,0], "In_ctrl": [0,0], "out_ctrl": [0,0]})",
       "missing field `in_ctrl`"},
      {&subpath_type(), R"({"knots": []})", "missing field `closed`"},
      {&subpath_type(), R"({"closed": true, "knots": [], "op": "subtract"})",
       "unknown variant `subtract`, expected one of `Combine`, `Subtract`, `Intersect`, "
       "`Exclude`, `Join`"},
      {&subpath_type(), R"({"closed": true, "knots": [], "op": {"Exclude": 1}})",
       "invalid type: integer `1`, expected unit"},
      {&subpath_type(), R"({"closed": true, "knots": [], "op": {}})",
       "invalid value: map, expected map with a single key"},
      {&path_type(), R"({"subpaths": 5})", "invalid type: integer `5`, expected a sequence"},
      {&path_type(), "[]", "invalid length 0, expected struct Path with 3 elements"},
      {&bezier_mesh_type(), R"({"us": [0, 1], "vs": [0, 1]})", "missing field `points`"},
      {&bezier_mesh_type(), "{}", "missing field `us`"},
      {&bezier_mesh_type(), R"({"us": [0, 1], "vs": [0, 1], "points": [[1, 2, 3]]})",
       "invalid length 3, expected fewer elements in array"},
      {&bezier_mesh_type(), R"({"us": [0, 1], "vs": [0, 1], "points": [[1]]})",
       "invalid length 1, expected an array of length 2"},
  };
  for (const auto &[type, input, error] : cases)
    EXPECT_THAT(read_value(*type, json::parse(input)), HasErrorText(error)) << input;
}

} // namespace
