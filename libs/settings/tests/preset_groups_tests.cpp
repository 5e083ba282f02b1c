// The grouped preset records (style, shape, swatch, gradient and pattern groups), the custom
// shape list, the preset library writer and the subpath writer.

#include "settings/path_records.hpp"
#include "settings/preset_groups.hpp"
#include "settings/preset_library.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;
using namespace settings;

using GroupReader = GroupsResult (*)(const json &);

// A row gives a reader, its input and what should come of it. The group readers and the plain
// preset list readers share one signature, so the same row type serves both tables.
struct GroupCase {
  GroupReader reader;
  // Owned text, because some inputs are put together at run time from smaller pieces and the row
  // must outlive those temporaries.
  std::string input;
  const char *error; // null: reads
};

// A single closed subpath with one knot, all its points at the origin. It leaves out fill_rule, op
// and smooth, so reading it also shows that these may be missing.
const char *const kSquare = R"({"subpaths": [{"closed": true, "knots": [
    {"anchor": {"x": 0, "y": 0}, "in_ctrl": {"x": 0, "y": 0}, "out_ctrl": {"x": 0, "y": 0}}]}]})";

// Wraps the text of an item list in a list of one group named Basic. The argument must be a
// complete JSON array: "[]" gives [{"name": "Basic", "items": []}]. The wrapper does not depend on
// the kind of item, so style, gradient and swatch groups use it too.
std::string shape_group(const char *items) {
  return std::string(R"([{"name": "Basic", "items": )") + items + "}]";
}

// The pattern rows, whose items are plain strings, pin down the group record itself. The other
// kinds then check that the items go through a reader of their own.
TEST(PresetGroups, ReadGroupsOfEachKind) {
  const std::string square_item = std::string(R"([{"name": "Square", "path": )") + kSquare + "}]";
  const std::string shapes = shape_group(square_item.c_str());
  // With both members missing, name is the one reported. With both of the wrong type, items is
  // reported, since its key sorts first. The array form must have exactly two elements, and the
  // two ways to miss that have different texts: too short names the struct and its count, too long
  // asks for fewer elements.
  const GroupCase cases[] = {
      {deserialize_pattern_groups, "[]", nullptr},
      {deserialize_pattern_groups, R"([{"name": "Mine", "items": []}])", nullptr},
      {deserialize_pattern_groups, R"([{"name": "", "items": ["a"], "extra": 5}])", nullptr},
      {deserialize_pattern_groups, R"([["Mine", ["a", "b"]]])", nullptr},
      {deserialize_pattern_groups, R"([{"name": "Mine"}])", "missing field `items`"},
      {deserialize_pattern_groups, R"([{}])", "missing field `name`"},
      {deserialize_pattern_groups, R"([{"items": []}])", "missing field `name`"},
      {deserialize_pattern_groups, R"([{"name": null, "items": []}])",
       "invalid type: null, expected a string"},
      {deserialize_pattern_groups, R"([{"name": 1, "items": 2}])",
       "invalid type: integer `2`, expected a sequence"},
      {deserialize_pattern_groups, R"([["Mine"]])",
       "invalid length 1, expected struct Group with 2 elements"},
      {deserialize_pattern_groups, "[[]]",
       "invalid length 0, expected struct Group with 2 elements"},
      {deserialize_pattern_groups, R"([["Mine", [], 3]])",
       "invalid length 3, expected fewer elements in array"},
      {deserialize_pattern_groups, R"([{"name": "Mine", "items": ["a", 1]}])",
       "invalid type: integer `1`, expected a string"},
      {deserialize_pattern_groups, R"({"name": "Mine", "items": []})",
       "invalid type: map, expected a sequence"},
      {deserialize_pattern_groups, "[5]", "invalid type: integer `5`, expected struct Group"},
      {deserialize_shape_groups, shapes, nullptr},
      {deserialize_shape_groups, shape_group(R"([{"name": "Square"}])"), "missing field `path`"},
      {deserialize_style_groups, shape_group(R"([{"name": "Glow", "effects": []}])"), nullptr},
      {deserialize_gradient_groups, shape_group(R"([{"name": "Fade"}])"), "missing field `stops`"},
      {deserialize_swatch_groups, shape_group("[]"), nullptr},
  };
  for (const GroupCase &c : cases) {
    auto read = c.reader(json::parse(c.input));
    // The null must be tested before the text is used, as HasErrorText needs a message to compare
    // with.
    if (c.error == nullptr)
      EXPECT_THAT(read, HasValue()) << c.input;
    else
      EXPECT_THAT(read, HasErrorText(c.error)) << c.input;
  }
  // The array form is not kept as it came: it is stored as an object with named members, the same
  // as if it had been given that way.
  EXPECT_EQ(*deserialize_pattern_groups(json::parse(R"([["Mine", ["a", "b"]]])")),
            json::parse(R"([{"name": "Mine", "items": ["a", "b"]}])"));
}

// Checks the flat preset lists, where some members may be missing and others may not, and where a
// missing member and a null one are not the same for each type.
TEST(PresetGroups, StyleSwatchAndShapePresets) {
  // A style preset array lists name, effects, blend and fill_opacity. A swatch array may stop
  // after the colour, because kind has a default, but not after the name. A kind that is present
  // must hold a variant: leaving it out reads, while null is refused.
  const GroupCase cases[] = {
      {deserialize_style_presets, R"([{"name": "Glow", "effects": []}])", nullptr},
      {deserialize_style_presets, R"([["Glow", [], "Multiply", 0.5]])", nullptr},
      {deserialize_style_presets, R"([{"name": "Glow", "effects": [], "fill_opacity": 50}])",
       nullptr},
      {deserialize_style_presets, R"([{"name": "Glow", "effects": [], "fill_opacity": "50"}])",
       "invalid type: string \"50\", expected f32"},
      {deserialize_style_presets, R"([{"name": "Glow"}])", "missing field `effects`"},
      {deserialize_style_presets, R"([["Glow"]])",
       "invalid length 1, expected struct StylePreset with 4 elements"},
      {deserialize_style_presets, R"([{"name": "Glow", "effects": {}}])",
       "invalid type: map, expected a sequence"},
      {deserialize_style_presets, "[1]", "invalid type: integer `1`, expected struct StylePreset"},
      {deserialize_swatches, R"([["Red", {"model": "rgb", "values": [1, 0, 0]}]])", nullptr},
      {deserialize_swatches, R"([["Red"]])",
       "invalid length 1, expected struct Swatch with 3 elements"},
      {deserialize_swatches, R"([{"name": "Red", "color": {"model": "rgb", "values": [1, 0, 0]},
           "kind": null}])",
       "invalid type: null, expected string or map"},
      {deserialize_swatches, R"([{"name": "Red", "color": {"model": "rgb", "values": [1, 0, 0]},
           "kind": "Spot"}])",
       "unknown variant `Spot`, expected one of `process`, `global`, `spot`"},
      {deserialize_swatches, R"([{"name": "Red", "color": {"model": "rgb", "values": [1, 0, 0]},
           "kind": {"spot": 1}}])",
       "invalid type: integer `1`, expected unit"},
      {deserialize_shape_presets, R"([{"name": "Square"}])", "missing field `path`"},
      {deserialize_shape_presets, R"([["Square", {"subpaths": []}, 3]])",
       "invalid length 3, expected fewer elements in array"},
      {deserialize_shape_presets, "[[]]",
       "invalid length 0, expected struct ShapePreset with 2 elements"},
  };
  for (const GroupCase &c : cases) {
    auto read = c.reader(json::parse(c.input));
    if (c.error == nullptr)
      EXPECT_THAT(read, HasValue()) << c.input;
    else
      EXPECT_THAT(read, HasErrorText(c.error)) << c.input;
  }
  // Blend names are matched with their case: "Multiply" reads in the table above and "multiply"
  // does not. The check looks for this part of the message, not the whole of it.
  EXPECT_THAT(deserialize_style_presets(
                  json::parse(R"([{"name": "Glow", "effects": [], "blend": "multiply"}])")),
              testing_support::HasErrorContaining("unknown variant `multiply`"));
  // For blend and fill_opacity, unlike a swatch's kind, leaving the member out and giving null
  // mean the same, and both are stored as null.
  const json plain =
      *deserialize_style_presets(json::parse(R"([{"name": "Glow", "effects": []}])"));
  EXPECT_EQ(plain,
            *deserialize_style_presets(json::parse(
                R"([{"name": "Glow", "effects": [], "blend": null, "fill_opacity": null}])")));
  EXPECT_TRUE(plain[0]["blend"].is_null());
  // The opacity is stored as the number given. A value of 50 comes back as 50 and is not scaled
  // down or limited to 1.
  EXPECT_EQ((*deserialize_style_presets(json::parse(
                R"([{"name": "G", "effects": [], "fill_opacity": 50}])")))[0]["fill_opacity"],
            50.0);
  // Red has no third element and gets the default kind, "process". Ink gives its kind as {"spot":
  // null}, which is stored in the short form "spot".
  const json swatch =
      *deserialize_swatches(json::parse(R"([["Red", {"model": "rgb", "values": [1, 0, 0]}], ["Ink",
          {"model": "rgb", "values": [0, 0, 1]}, {"spot": null}]])"));
  EXPECT_EQ(swatch[0]["kind"], "process");
  EXPECT_EQ(swatch[1]["kind"], "spot");
}

// Reads the same list in both forms, checks the refusals, then writes the list and reads it again.
TEST(CustomShapes, ReadAndWriteTheList) {
  const json as_object =
      json::parse(std::string(R"([{"name": "Square", "path": )") + kSquare + "}]");
  const json as_array = json::parse(std::string(R"([["Square", )") + kSquare + "]]");
  // This result is dereferenced for writing further down, so the assertion that it holds a value
  // comes first.
  auto read = deserialize_named_paths(as_object);
  ASSERT_THAT(read, HasValue());
  EXPECT_EQ(deserialize_named_paths(as_array), read);
  EXPECT_THAT(deserialize_named_paths(json::parse(R"([{"name": "Square"}])")),
              HasErrorText("missing field `path`"));
  EXPECT_THAT(deserialize_named_paths(json::parse(R"([["Square"]])")),
              HasErrorText("invalid length 1, expected struct CustomShape with 2 elements"));
  EXPECT_THAT(deserialize_named_paths(json::parse("[true]")),
              HasErrorText("invalid type: boolean `true`, expected struct CustomShape"));
  EXPECT_THAT(deserialize_named_paths(json::object()),
              HasErrorText("invalid type: map, expected a sequence"));
  // An empty list is a valid value, whereas the empty object just above is refused for its type.
  EXPECT_EQ(*deserialize_named_paths(json::array()), json::array());

  auto written = custom_shapes_to_json(*read);
  ASSERT_THAT(written, HasValue());
  // The 13 characters are the opening brace, the quoted key and the colon. The input had no
  // fill_rule, so finding it here shows that the record was completed on the way.
  EXPECT_EQ((*written)[0]["path"].dump().substr(0, 13), R"({"fill_rule":)");
  // The written list has members the input lacked, yet it must read to the same value as the first
  // read.
  EXPECT_EQ(deserialize_named_paths(*written), read);
  EXPECT_EQ(*custom_shapes_to_json(json::array()), json::array());
}

// Compares the writer's exact text for subpaths built by hand, without a reader in between.
TEST(SubpathWriter, EveryKeyAndNonFiniteCoordinatesAsNull) {
  json open = {{"closed", false}, {"knots", json::array()}, {"op", "Combine"}};
  EXPECT_EQ(serialize_subpath_snake(open).dump(), R"({"closed":false,"knots":[],"op":"Combine"})");
  // Both numbers are exact in binary, so their printed form has no trailing digits to account for.
  const json point = {{"x", 10.5}, {"y", 20.25}};
  // The extra braces round the knot make "knots" an array with one object in it. With one pair
  // fewer, nlohmann would take the key and value pairs as the object itself.
  json closed = {
      {"closed", true},
      {"knots", {{{"anchor", point}, {"in_ctrl", point}, {"out_ctrl", point}, {"smooth", true}}}},
      {"op", "Subtract"}};
  EXPECT_EQ(serialize_subpath_snake(closed).dump(),
            R"({"closed":true,"knots":[{"anchor":{"x":10.5,"y":20.25},"in_ctrl":{"x":10.5,)"
            R"("y":20.25},"out_ctrl":{"x":10.5,"y":20.25},"smooth":true}],"op":"Subtract"})");
  // Infinity has no notation in JSON, so it is written as null. The damage stays within that
  // coordinate: the x beside it keeps its value.
  closed["knots"][0]["anchor"]["y"] = std::numeric_limits<double>::infinity();
  const json written = serialize_subpath_snake(closed);
  EXPECT_TRUE(written["knots"][0]["anchor"]["y"].is_null());
  EXPECT_EQ(written["knots"][0]["anchor"]["x"], 10.5);

  // Runs the operation names through one by one; the writer must pass each on unchanged.
  for (const char *op : {"Combine", "Subtract", "Intersect", "Exclude", "Join"}) {
    open["op"] = op;
    EXPECT_EQ(serialize_subpath_snake(open)["op"], op);
  }
  // Repeated and coincident knots are neither merged nor dropped, and no closing knot is added.
  const json corner = closed["knots"][0];
  // The copied corner still has the infinite y from above. This knot gets an anchor of finite
  // numbers instead, so that it can be told apart and compared after writing.
  json other = corner;
  other["anchor"] = {{"x", 1.0}, {"y", 2.0}};
  // The first two knots are identical and the last equals the first, which are the cases where a
  // writer might merge neighbours or drop a closing knot. Four must come out, with the different
  // one still at index 2.
  open["knots"] = json::array({corner, corner, other, corner});
  EXPECT_EQ(serialize_subpath_snake(open)["knots"].size(), 4u);
  EXPECT_EQ(serialize_subpath_snake(open)["knots"][2]["anchor"], other["anchor"]);
}

// Checks the text of a library filled with empty lists, then missing and non-finite style values,
// then a library left as it was created.
TEST(PresetLibrary, WritesEveryMemberInKeyOrder) {
  // The fresh library already has its 12 members. The loops below set eleven of them, and gradient
  // is left alone so that it appears as null in the text.
  json library = empty_preset_library();
  EXPECT_EQ(library.size(), 12u);
  for (const char *key :
       {"gradients", "styles", "shapes", "pattern_groups", "custom_shapes", "swatches"})
    library[key] = json::array();
  library["layer_defaults"] = json::object();
  for (const char *key : {"tool_presets", "documents", "recent_documents", "export_presets"})
    library[key] = json::array();
  auto written = preset_library_to_json(library);
  ASSERT_THAT(written, HasValue());
  EXPECT_EQ(written->dump(),
            R"({"custom_shapes":[],"documents":[],"export_presets":[],"gradient":null,)"
            R"("gradients":[],"layer_defaults":{},"pattern_groups":[],"recent_documents":[],)"
            R"("shapes":[],"styles":[],"swatches":[],"tool_presets":[]})");

  // The styles come from the reader, so they are in the stored form, in which the blend and
  // opacity that Plain leaves out are present as null.
  const json styles = *deserialize_style_groups(json::parse(R"([{"name": "Mine", "items": [
      {"name": "Plain", "effects": []},
      {"name": "Blended", "effects": [], "blend": "Multiply", "fill_opacity": 0.5}]}])"));
  library["styles"] = styles;
  // The NaN goes in after the reading, as JSON text cannot express it. It must come out as null,
  // like the blend beside it that was not set, while the values of Blended pass through unchanged.
  library["styles"][0]["items"][0]["fill_opacity"] = std::numeric_limits<double>::quiet_NaN();
  const json out = *preset_library_to_json(library);
  EXPECT_TRUE(out["styles"][0]["items"][0]["blend"].is_null());
  EXPECT_TRUE(out["styles"][0]["items"][0]["fill_opacity"].is_null());
  EXPECT_EQ(out["styles"][0]["items"][0]["effects"], json::array());
  EXPECT_EQ(out["styles"][0]["items"][1]["blend"], "Multiply");
  EXPECT_EQ(out["styles"][0]["items"][1]["fill_opacity"], 0.5);
  // A member that was not filled stays null when written and is not turned into an empty list.
  EXPECT_TRUE((*preset_library_to_json(empty_preset_library()))["swatches"].is_null());
}

// The name depends on the position alone, so adding or moving a mode ahead of one of these would
// give existing numbers another meaning. The samples take the start of the list, a mode near it
// and two neighbours far along.
TEST(PresetLibrary, BlendModeNamesByPosition) {
  EXPECT_EQ(blend_mode_to_json(0), "PassThrough");
  EXPECT_EQ(blend_mode_to_json(4), "Multiply");
  EXPECT_EQ(blend_mode_to_json(32), "PaintNetColorBurn");
  EXPECT_EQ(blend_mode_to_json(33), "PaintNetColorDodge");
}

} // namespace
