// The named writers of the filter settings' nested and choice keys: each adds only its key, with
// the value the filter settings record holds there, and the choices follow their tables' order.

#include "settings/filter_param_fields.hpp"
#include "settings/filter_settings.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
namespace k = algo::kinds;
using namespace settings;

using ChoiceWriter = void (*)(json &, std::uint8_t);

// Checks the writers that each add one key to a JSON object, in two groups. Choice writers turn a
// numeric code into a text and are driven from a table of these records, with the expected texts
// listed by code. List writers are compared with what filter_kind_to_json stores under the same
// key for the same data, so the two routes can't drift apart. Exact text is checked as well where
// equality of values would miss a difference.
struct ChoiceCase {
  ChoiceWriter write;
  const char *key;
  // The index is the code: names[0] is the text for code 0. The size matters too, since it serves
  // as the first code out of range.
  std::vector<std::string> names;
};

TEST(FilterParamFields, ChoicesFollowTheirTables) {
  const ChoiceCase cases[] = {
      {write_lighting_texture_field,
       "texture",
       {"none", "red", "green", "blue", "alpha", "luminance"}},
      {write_polar_mode_field, "mode", {"rectangularToPolar", "polarToRectangular"}},
      {write_mezzotint_kind_field,
       "kind",
       {"fineDots", "mediumDots", "grainyDots", "coarseDots", "shortLines", "mediumLines",
        "longLines", "shortStrokes", "mediumStrokes", "longStrokes"}},
      {write_diffuse_mode_field, "mode", {"normal", "darkenOnly", "lightenOnly", "anisotropic"}},
      {write_tiles_fill_field, "fill", {"background", "foreground", "inverse", "unaltered"}},
      {write_flare_lens_field, "lens", {"zoom", "prime35", "prime105", "moviePrime"}},
      {write_lens_blur_depth_field, "depth", {"none", "transparency", "layerMask", "channel"}},
      {write_shape_blur_shape_field,
       "shape",
       {"circle", "ring", "square", "diamond", "triangle", "hexagon", "star", "heart", "cross"}},
  };
  for (const ChoiceCase &c : cases) {
    for (std::size_t code = 0; code < c.names.size(); ++code) {
      // The entry already present shows that the writer adds to the object and doesn't replace it.
      json object = {{"filter", "x"}};
      c.write(object, static_cast<std::uint8_t>(code));
      EXPECT_EQ(object, json({{"filter", "x"}, {c.key, c.names[code]}})) << c.key << code;
    }
    json past = json::object();
    // A code just past the end falls back to the first text: polar mode 2 gives
    // "rectangularToPolar" and shape 9 gives "circle".
    c.write(past, static_cast<std::uint8_t>(c.names.size()));
    EXPECT_EQ(past[c.key], c.names.front()) << c.key;
  }
}

TEST(FilterParamFields, ChoicesMatchTheFilterRecord) {
  k::Mezzotint mezzotint;
  // Counting from 0, code 8 is "mediumStrokes", one before the last.
  mezzotint.kind = 8;
  json object = json::object();
  write_mezzotint_kind_field(object, mezzotint.kind);
  EXPECT_EQ(object["kind"], filter_kind_to_json(mezzotint)["kind"]);
  k::ShapeBlur shape;
  shape.shape = 4;
  // This goes into the object that already holds kind, as the two writers use different keys.
  write_shape_blur_shape_field(object, shape.shape);
  EXPECT_EQ(object["shape"], "triangle");
  EXPECT_EQ(filter_kind_to_json(shape)["shape"], "triangle");
}

TEST(FilterParamFields, ListsAddTheirKeyWithTheRecordsValue) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  k::LightingEffects lighting;
  // The numbers are given by position and nearly all differ, so two swapped fields would show up
  // in the output.
  lighting.lights.push_back(k::Light{2, 1, 2, 3, 4, 5, 6, 7, {0.1f, nan, 0}, 8, 9, 10, 11});
  k::IrisBlur iris;
  iris.pins.push_back(k::IrisPin{1, 2, 3, 4, 5, 6, 7, 8});
  k::FieldBlur field;
  field.pins.push_back(k::FieldPin{1, 2, 0.1f});
  k::SpinBlur spin;
  spin.pins.push_back(k::SpinPin{1, 2, 3, 4, 5, 6});
  k::PathBlur paths;
  paths.paths.push_back(k::BlurPath{{{3, 4}}, 0.5f, 0.25f});
  k::FilterGallery gallery;
  gallery.effects.push_back(k::GalleryEffect{46, {}, {}, {}, {1, 0, 0, 1}});

  // Each pair holds the record's value first and the writer's whole object second. The lambdas run
  // at once, while the lists they capture by reference are alive.
  const std::pair<json, json> cases[] = {
      {filter_kind_to_json(lighting)["lights"],
       [&] {
         json o = json::object();
         write_lights_field(o, lighting.lights);
         return o;
       }()},
      {filter_kind_to_json(iris)["pins"],
       [&] {
         json o = json::object();
         write_iris_pins_field(o, iris.pins);
         return o;
       }()},
      {filter_kind_to_json(k::IrisBlur{})["pins"],
       [&] {
         // An empty list must still produce the key, or the size check below would fail.
         json o = json::object();
         write_iris_pins_field(o, {});
         return o;
       }()},
      {filter_kind_to_json(field)["pins"],
       [&] {
         json o = json::object();
         write_field_pins_field(o, field.pins);
         return o;
       }()},
      {filter_kind_to_json(spin)["pins"],
       [&] {
         json o = json::object();
         write_spin_pins_field(o, spin.pins);
         return o;
       }()},
      {filter_kind_to_json(paths)["paths"],
       [&] {
         json o = json::object();
         write_blur_paths_field(o, paths.paths);
         return o;
       }()},
      {filter_kind_to_json(gallery)["effects"],
       [&] {
         json o = json::object();
         write_gallery_effects_field(o, gallery.effects);
         return o;
       }()},
  };
  for (const auto &[expected, object] : cases) {
    // This has to stop the test on failure, because begin() of an empty object can't be
    // dereferenced.
    ASSERT_EQ(object.size(), 1u) << object;
    // NaN never equals itself, so the lights match only if both sides hold a real null in the
    // colour.
    EXPECT_EQ(object.begin().value(), expected);
  }
  json lights = json::object();
  write_lights_field(lights, lighting.lights);
  // The float 0.1f is widened to double, which is why the text shows 0.10000000149011612.
  EXPECT_EQ(lights["lights"][0]["color"].dump(), "[0.10000000149011612,null,0.0]");
  EXPECT_EQ(lights["lights"][0].size(), 13u);
  json pins = json::object();
  write_field_pins_field(pins, field.pins);
  // json treats 1 and 1.0 as equal, so only the dumped text proves that whole values are written
  // as floating-point numbers.
  EXPECT_EQ(pins.dump(), R"({"pins":[{"blur":0.10000000149011612,"x":1.0,"y":2.0}]})");
  json effects = json::object();
  write_gallery_effects_field(effects, gallery.effects);
  // Gallery code 46 is written as "texturizer"; colours left unset become four zeros and unset
  // values an empty object.
  EXPECT_EQ(effects.dump(), R"({"effects":[{"background":[0.0,0.0,0.0,0.0],)"
                            R"("color":[1.0,0.0,0.0,1.0],"filter":"texturizer",)"
                            R"("foreground":[0.0,0.0,0.0,0.0],"values":{}}]})");
}

} // namespace
