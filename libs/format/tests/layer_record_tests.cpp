// The layer record: its keys and what a missing key means, the writer's left-out keys, the
// reader's errors in object and array form, reading a layer tree group by group, and the
// number check's paths through nested groups.

#include "format/layer_m.hpp"
#include "format/record_io.hpp"
#include "layer_test_records.hpp"
#include "support/expected_matchers.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <limits>

namespace {

using format::LayerM;
using format_test::group_content_json;
using format_test::minimal_layer_json;
using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Tests reading, writing and checking of whole layer records, starting from a minimal JSON layer
// that single tests change by one or more keys. Reading goes through read_record for one layer and
// take_layers for a list with nested groups, and both give a value or an error text. Writing gives
// a tree that keeps the record's key order; it is dumped and parsed again before it is read back,
// as a file's text would be. The number check and the depth limit work on layers already built, so
// those tests change C++ values instead of JSON.
std::expected<LayerM, format::ReadError> read_layer(const json &value) {
  return format::read_record<LayerM>(value);
}

// Adds the key or replaces its value, so it serves both for spoiling a known key and for adding an
// unknown one.
json layer_with(const char *key, json value) {
  json layer = minimal_layer_json();
  layer[key] = std::move(value);
  return layer;
}

// Erasing a key that isn't there does nothing, so the key must be in the minimal layer for a
// missing-field case to test what it says.
json layer_without(const char *key) {
  json layer = minimal_layer_json();
  layer.erase(key);
  return layer;
}

TEST(FormatLayerRecord, RequiredKeysOnlyReadWithDefaultsAndWriteEighteenKeys) {
  auto layer = read_layer(minimal_layer_json());
  ASSERT_THAT(layer, HasValue());
  EXPECT_FALSE(layer->mask || layer->vector_mask || layer->psd_id || layer->fill_cache ||
               layer->link_group || layer->video);
  EXPECT_EQ(layer->excluded_channels, 0u);
  EXPECT_TRUE(layer->blend_if.ranges.empty());
  EXPECT_EQ(layer->advanced, doc::AdvancedBlending{});
  EXPECT_TRUE(std::holds_alternative<format::RasterContentM>(layer->content));

  // The record has 21 fields and 18 are written here. The three left out are excluded_channels,
  // blend_if and advanced, which hold their defaults; unset optional fields such as mask still get
  // their key.
  const auto written = format::write_record(*layer);
  std::vector<std::string> keys;
  for (const auto &[key, value] : written.items())
    keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "visible", "locks", "blend", "opacity",
                                            "fill_opacity", "clipped", "mask", "vector_mask",
                                            "effects", "label", "content", "psd_blocks", "psd_id",
                                            "fill_cache", "link_group", "video"}));
  EXPECT_EQ(written["psd_blocks"].dump(), "[]");
  EXPECT_THAT(read_layer(json::parse(written.dump())), HasValue(*layer));
}

TEST(FormatLayerRecord, OptionalKeysWrittenOnlyWhenSet) {
  LayerM layer = *read_layer(minimal_layer_json());
  layer.excluded_channels = 5;
  layer.advanced.blendClipped = false;
  // Three default entries count as default just like an empty list, so the key is left out.
  // Reading that back would give no entries instead of three, which is why the round trip waits
  // until one entry has changed.
  layer.blend_if.ranges.resize(3);
  layer.psd_id = 7;
  // Bit 40 doesn't fit in 32 bits, so the round trip fails if the link group is narrowed on the
  // way. The two equal blocks on the next line must both survive too, as the blocks are a list and
  // not a map by key.
  layer.link_group = 1ull << 40;
  layer.psd_blocks = {{"6c756e69", std::string(64, 'a')}, {"6c756e69", std::string(64, 'a')}};
  auto written = format::write_record(layer);
  EXPECT_EQ(written["excluded_channels"], 5);
  EXPECT_EQ(written["advanced"].size(), 6u);
  EXPECT_FALSE(written.contains("blend_if")) << "three default entries are not written";
  // One changed value in the last entry brings back the whole list, the two default entries
  // included. Each entry is written as a pair of ranges, with the underlying one second.
  layer.blend_if.ranges[2].underlying.white = {200, 255};
  written = format::write_record(layer);
  ASSERT_TRUE(written.contains("blend_if"));
  EXPECT_EQ(written["blend_if"]["ranges"].size(), 3u);
  EXPECT_EQ(written["blend_if"]["ranges"][2].dump(),
            R"([{"black":[0,0],"white":[255,255]},{"black":[0,0],"white":[200,255]}])");
  EXPECT_THAT(read_layer(json::parse(written.dump())), HasValue(layer));

  layer.advanced = {};
  layer.advanced.knockout = doc::Knockout::Deep;
  EXPECT_EQ(format::write_record(layer)["advanced"]["knockout"], "deep");
}

TEST(FormatLayerRecord, ReaderAcceptsItsOtherForms) {
  auto base = *read_layer(minimal_layer_json());
  // The forms up to the empty "advanced" object must read as the unchanged minimal layer: null for
  // an unset mask, an unknown key with nested content, and a mode written as a map with a null
  // value.
  EXPECT_THAT(read_layer(layer_with("mask", nullptr)), HasValue(base));
  EXPECT_THAT(read_layer(layer_with("comment", json::parse(R"({"a": [1, {}]})"))), HasValue(base));
  EXPECT_THAT(read_layer(layer_with("blend", json::parse(R"({"Normal": null})"))), HasValue(base));
  EXPECT_THAT(read_layer(layer_with("advanced", json::object())), HasValue(base));
  auto knocked = read_layer(layer_with("advanced", json::parse(R"({"knockout": "deep"})")));
  ASSERT_THAT(knocked, HasValue());
  EXPECT_EQ(knocked->advanced.knockout, doc::Knockout::Deep);
  EXPECT_TRUE(knocked->advanced.blendClipped);
  // The JSON parser keeps the last of two equal keys, so 2.5 is left before the record reader
  // runs. The other keys come from a layer without opacity, because update would otherwise
  // overwrite the 2.5. Reading sets no upper limit of 1 on opacity.
  json repeated = json::parse(R"({"opacity": 0.5, "opacity": 2.5})");
  repeated.update(layer_without("opacity"));
  auto opaque = read_layer(repeated);
  ASSERT_THAT(opaque, HasValue());
  EXPECT_EQ(opaque->opacity, 2.5f) << "a repeated key keeps its last value";
}

// The layer is held by value, so each case owns its own changed copy. The what text is printed
// when a case fails.
struct LayerErrorCase {
  const char *what;
  json layer;
  const char *error;
};

TEST(FormatLayerRecord, ReaderErrors) {
  // With both keys gone the error names "name", which comes first in the record, although "label"
  // comes first in the alphabet. Missing fields are thus reported in record order.
  json no_label_no_name = layer_without("label");
  no_label_no_name.erase("name");
  // Both values are wrong, and the error is the one for blend. The json type keeps its keys
  // sorted, so "blend" is met before "visible" even though visible is the earlier field. Bad
  // values therefore follow key order, unlike missing fields.
  json visible_and_blend = layer_with("visible", 1);
  visible_and_blend["blend"] = 5;
  // The number cases keep two kinds of error apart: -1 is an integer out of range, an invalid
  // value, while 1.5 is an invalid type. 4294967296 is one above the largest u32. Arrays also have
  // two wordings: too few elements gives the struct or tuple expected, too many gives "fewer
  // elements in array".
  const LayerErrorCase cases[] = {
      {"no psd_blocks", layer_without("psd_blocks"), "missing field `psd_blocks`"},
      {"no label", layer_without("label"), "missing field `label`"},
      {"no name and label", no_label_no_name, "missing field `name`"},
      {"bad keys in key order", visible_and_blend,
       "invalid type: integer `5`, expected string or map"},
      {"visible 1", layer_with("visible", 1), "invalid type: integer `1`, expected a boolean"},
      {"id -1", layer_with("id", -1), "invalid value: integer `-1`, expected u64"},
      {"id 1.5", layer_with("id", 1.5), "invalid type: floating point `1.5`, expected u64"},
      {"excluded 2^32", layer_with("excluded_channels", 4294967296ull),
       "invalid value: integer `4294967296`, expected u32"},
      {"label Purple", layer_with("label", "Purple"),
       "unknown variant `Purple`, expected one of `None`, `Red`, `Orange`, `Yellow`, `Green`, "
       "`Blue`, `Violet`, `Gray`, `Seafoam`, `Indigo`, `Magenta`, `Fuchsia`"},
      {"label red", layer_with("label", "red"),
       "unknown variant `red`, expected one of `None`, `Red`, `Orange`, `Yellow`, `Green`, "
       "`Blue`, `Violet`, `Gray`, `Seafoam`, `Indigo`, `Magenta`, `Fuchsia`"},
      {"blend lower case", layer_with("blend", "normal"),
       "unknown variant `normal`, expected one of `PassThrough`, `Normal`, `Dissolve`, `Darken`, "
       "`Multiply`, `ColorBurn`, `LinearBurn`, `DarkerColor`, `Lighten`, `Screen`, `ColorDodge`, "
       "`LinearDodge`, `LighterColor`, `Overlay`, `SoftLight`, `HardLight`, `VividLight`, "
       "`LinearLight`, `PinLight`, `HardMix`, `Difference`, `Exclusion`, `Subtract`, `Divide`, "
       "`Hue`, `Saturation`, `Color`, `Luminosity`, `Reflect`, `Glow`, `Negation`, `Xor`, "
       "`PaintNetColorBurn`, `PaintNetColorDodge`"},
      {"block of one string", layer_with("psd_blocks", json::parse(R"([["6c756e69"]])")),
       "invalid length 1, expected a tuple of size 2"},
      {"block not an array", layer_with("psd_blocks", json::parse(R"(["6c756e69"])")),
       "invalid type: string \"6c756e69\", expected a tuple of size 2"},
      {"locks missing all", layer_with("locks", json::parse("[true, false, false, false]")),
       "invalid length 4, expected struct Locks with 5 elements"},
      {"blend_if empty", layer_with("blend_if", json::object()), "missing field `ranges`"},
      {"blend range without white",
       layer_with("blend_if", json::parse(R"({"ranges": [[{"black": [0, 0]}, {}]]})")),
       "missing field `white`"},
      {"black of three", layer_with("blend_if", json::parse(R"({"ranges": [[{"black": [0, 0, 0],
          "white": [0, 0]}, {}]]})")),
       "invalid length 3, expected fewer elements in array"},
      {"mask without linked",
       layer_with("mask",
                  json::parse(std::string(R"({"surface": )") + format_test::kTestSurfaceText +
                              R"(, "enabled": true, "density": 1, "feather": 0})")),
       "missing field `linked`"},
      {"not a record", json("layer"), "invalid type: string \"layer\", expected struct LayerM"},
  };
  for (const auto &c : cases)
    EXPECT_THAT(read_layer(c.layer), HasErrorText(c.error)) << c.what;
}

// The array form: "id" to "fill_cache" must be there, save "vector_mask".
TEST(FormatLayerRecord, ArrayForm) {
  const json object = minimal_layer_json();
  const char *order[] = {"id",    "name",    "visible",      "locks",
                         "blend", "opacity", "fill_opacity", "clipped"};
  json elements = json::array();
  for (const char *key : order)
    elements.push_back(object[key]);
  // These eight follow the eight named above, in record order: mask, vector_mask, effects, label,
  // content, psd_blocks, psd_id and fill_cache. That makes 16, and the five fields after them may
  // be missing from the end.
  for (json value : {json(nullptr), json(nullptr), object["effects"], object["label"],
                     object["content"], object["psd_blocks"], json(nullptr), json(nullptr)})
    elements.push_back(value);
  ASSERT_EQ(elements.size(), 16u);
  EXPECT_THAT(read_layer(elements), HasValue(*read_layer(object)));

  json fifteen = elements;
  fifteen.erase(15);
  EXPECT_THAT(read_layer(fifteen),
              HasErrorText("invalid length 15, expected struct LayerM with 21 elements"));
  // Nine elements end with mask. The missing vector_mask at index 9 is let through, and the reader
  // stops at effects, index 10. The length in the error is therefore the place where reading
  // stopped, not the size of the array.
  json nine = elements;
  nine.erase(nine.begin() + 9, nine.end());
  EXPECT_THAT(read_layer(nine),
              HasErrorText("invalid length 10, expected struct LayerM with 21 elements"));
  // Five of these fill the remaining places up to 21, and the sixth is one too many, giving 22.
  json surplus = elements;
  for (json value : {json(nullptr), json(0), json::parse(R"({"ranges": []})"), json::object(),
                     json(nullptr), json(nullptr)})
    surplus.push_back(value);
  EXPECT_THAT(read_layer(surplus), HasErrorText("invalid length 22, expected fewer elements in "
                                                "array"));
}

TEST(FormatLayerRecord, TakeLayersReadsChildrenFirstAtEveryDepth) {
  // The tree is layer 1 holding layer 2, which holds layers 3 and 4, with layer 5 beside layer 1.
  // The asserts on the sizes come before the indexing, which would otherwise run past the end of a
  // short list.
  json inner = group_content_json(json::array({minimal_layer_json(3), minimal_layer_json(4)}));
  json outer = group_content_json(json::array({minimal_layer_json(2, inner)}));
  json list = json::array({minimal_layer_json(1, outer), minimal_layer_json(5)});
  auto layers = format::take_layers(list);
  ASSERT_THAT(layers, HasValue());
  ASSERT_EQ(layers->size(), 2u);
  const auto &group = std::get<format::GroupContentM>((*layers)[0].content);
  ASSERT_EQ(group.children.size(), 1u);
  const auto &nested = std::get<format::GroupContentM>(group.children[0].content);
  ASSERT_EQ(nested.children.size(), 2u);
  EXPECT_EQ(nested.children[1].id, 4u);

  // Written whole and read back as one record, the tree is the same.
  EXPECT_THAT(read_layer(json::parse(format::write_record((*layers)[0]).dump())),
              HasValue((*layers)[0]));

  // The broken layer is the second child inside a group, after a good one. Its error fails the
  // whole list, and no partly read tree is returned.
  json broken_child = minimal_layer_json(3);
  broken_child.erase("name");
  json broken = json::array({minimal_layer_json(
      1, group_content_json(json::array({minimal_layer_json(2), broken_child})))});
  EXPECT_THAT(format::take_layers(broken), HasErrorText("missing field `name`"));
  json not_list = json::object();
  EXPECT_THAT(format::take_layers(not_list),
              HasErrorText("invalid type: map, expected a sequence"));
}

TEST(FormatLayerRecord, CheckNamesLayersByTheirPlaceInTheTree) {
  LayerM layer = *read_layer(minimal_layer_json());
  // The good layer stands before the bad one, so the index in the path must be 1 and can't be
  // right by chance. The path begins with a dot when passed in and is reported without it.
  LayerM bad = layer;
  bad.opacity = std::numeric_limits<float>::quiet_NaN();
  std::vector<LayerM> top{layer, bad};
  format::CheckPath path(".document.layers");
  auto checked = format::check_record(top, path);
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().path, "document.layers[1].opacity");

  // The same pair inside a group adds ".content.children[1]" after the group's own index, so the
  // path leads through both levels.
  format::GroupContentM group;
  group.children = {layer, bad};
  LayerM holder = layer;
  holder.content = group;
  std::vector<LayerM> nested{holder};
  format::CheckPath nested_path(".document.layers");
  checked = format::check_record(nested, nested_path);
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().path, "document.layers[0].content.children[1].opacity");

  // A single layer is checked here, so the caller's path already has the index 2. Infinity is
  // refused as NaN is, and the path goes on into the mask's own fields.
  LayerM masked = layer;
  masked.vector_mask = doc::VectorMask{};
  masked.vector_mask->feather = std::numeric_limits<float>::infinity();
  format::CheckPath mask_path(".document.layers[2]");
  checked = format::check_record(masked, mask_path);
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().path, "document.layers[2].vector_mask.feather");
}

TEST(FormatLayerRecord, DepthLimitAppliesToGroupsWithChildren) {
  const LayerM leaf = *read_layer(minimal_layer_json());
  // Builds from the inside out: each turn wraps what exists so far in a new group, so a depth of 0
  // would give the bare leaf. The old top has to go into the children before top is replaced.
  const auto nest = [&](std::size_t depth) {
    LayerM top = leaf;
    for (std::size_t i = 0; i < depth; ++i) {
      LayerM group = leaf;
      format::GroupContentM content;
      content.children = {std::move(top)};
      group.content = std::move(content);
      top = std::move(group);
    }
    return std::vector<LayerM>{top};
  };
  // 100 groups around a leaf: the innermost group is at depth 100.
  EXPECT_FALSE(format::layer_depth_exceeded(nest(100)));
  // One more group puts a group with children at depth 101, over the limit. The leaf isn't
  // counted, or 100 groups would already be too many.
  EXPECT_TRUE(format::layer_depth_exceeded(nest(101)));
  EXPECT_FALSE(format::layer_depth_exceeded({}));
}

} // namespace
