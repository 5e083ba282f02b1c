// "layer.list" by id: the tree and flat forms, kinds, bounds of painted, empty and grouped
// layers, visibility, selection and the parameter errors.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"

#include "raster/region.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Bottom to top: Background (painted 2..6 x 1..3), group G (hidden) holding "Low" (painted
// 0..4 x 4..8) and "High" (hidden, painted 5..7 x 0..2), then an empty group "E"; "Low" is active.
struct ListSession {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  std::uint64_t background = 0, g = 0, low = 0, high = 0, e = 0;
  // The ids are fixed when each layer is made, so they are noted while the layers are still
  // reachable. `bottom` is read before it is moved away, while Low and High are read back through
  // G because they already live in its content.
  ListSession() {
    doc::Document document = engine_test::small_document(8, 8, 0);
    doc::Layer bottom = engine_test::pixel_layer("Background");
    raster::fill_rect(engine_test::surface_of(bottom), {2, 1, 6, 3},
                      std::vector<float>{1, 0, 0, 1});
    doc::Layer lower = engine_test::pixel_layer("Low");
    raster::fill_rect(engine_test::surface_of(lower), {0, 4, 4, 8}, std::vector<float>{0, 1, 0, 1});
    doc::Layer upper = engine_test::pixel_layer("High");
    upper.visible = false;
    raster::fill_rect(engine_test::surface_of(upper), {5, 0, 7, 2}, std::vector<float>{0, 0, 1, 1});
    doc::GroupContent group;
    group.children.push_back(std::move(lower));
    group.children.push_back(std::move(upper));
    doc::Layer g_layer = doc::new_layer("G", std::move(group));
    g_layer.visible = false;
    background = bottom.id;
    g = g_layer.id;
    low = doc::children_of(g_layer)->at(0).id;
    high = doc::children_of(g_layer)->at(1).id;
    document.layers.push_back(std::move(bottom));
    document.layers.push_back(std::move(g_layer));
    document.layers.push_back(doc::new_layer("E", doc::GroupContent{}));
    // E is built straight into the list, so its id has to be read from there, and before the
    // document is handed to the engine on the next statement.
    e = document.layers[2].id;
    engine::add_document(engine, std::move(document));
    (void)engine::select_layer(engine, low);
  }
  engine::EngineResult<json> run(json params = json::object()) {
    return engine::execute_and_wait(engine, "layer.list", std::move(params));
  }
  // The expected JSON of one layer without its place in the tree. One layer is selected in this
  // session, so a single `active` flag fills both `selected` and `active`. `bounds` is an array of
  // x, y, width and height, or null when nothing is painted.
  json record(std::uint64_t id, const char *name, const char *kind, bool visible, json bounds,
              bool active = false) {
    return {{"id", id},         {"name", name},       {"kind", kind},    {"visible", visible},
            {"bounds", bounds}, {"selected", active}, {"active", active}};
  }
};

TEST(LayerList, TreeAndFlatForms) {
  ListSession s;
  json e = s.record(s.e, "E", "Group", true, nullptr);
  // The bounds of a group are the union of its children, hidden ones included. Low covers 0..4 x
  // 4..8 and High 5..7 x 0..2, so G spans 0..7 x 0..8.
  json g = s.record(s.g, "G", "Group", false, {0, 0, 7, 8});
  json high = s.record(s.high, "High", "Pixel", false, {5, 0, 2, 2});
  json low = s.record(s.low, "Low", "Pixel", true, {0, 4, 4, 4}, true);
  json background = s.record(s.background, "Background", "Pixel", true, {2, 1, 4, 2});
  json tree_g = g;
  // Children are listed top to bottom, the reverse of the order in which they were pushed.
  tree_g["children"] = {high, low};
  json tree_e = e;
  // An empty group still carries `children`, as an empty array and not as null or a missing key.
  tree_e["children"] = json::array();
  EXPECT_THAT(s.run(),
              HasValue(json{{"activeLayer", s.low}, {"layers", {tree_e, tree_g, background}}}));
  // Turns a tree record into a flat one. The record is taken by value, so the shared ones stay
  // usable, and a root layer has a null parent.
  const auto place = [](json record, std::size_t depth, json parent) {
    record["depth"] = depth;
    record["parent"] = parent;
    return record;
  };
  // The flat form puts a group just before its children, so High and Low follow G at depth 1 and
  // name its id as parent.
  EXPECT_THAT(s.run({{"flat", true}, {"document", 0}}),
              HasValue(json{{"activeLayer", s.low},
                            {"layers",
                             {place(e, 0, nullptr), place(g, 0, nullptr), place(high, 1, s.g),
                              place(low, 1, s.g), place(background, 0, nullptr)}}}));
}

TEST(LayerList, ParameterErrors) {
  ListSession s;
  // The session holds one document, at index 0, so index 1 is well formed but out of range and
  // gets a different text from a value of the wrong type.
  EXPECT_THAT(s.run({{"document", 1}}), HasErrorText("no document at index 1"));
  EXPECT_THAT(s.run({{"document", "a"}}),
              HasErrorText("invalid parameters for `layer.list`: `document` must be an index"));
  // The number 1 does not count as true.
  EXPECT_THAT(s.run({{"flat", 1}}),
              HasErrorText("invalid parameters for `layer.list`: `flat` must be true or false"));
}

} // namespace
