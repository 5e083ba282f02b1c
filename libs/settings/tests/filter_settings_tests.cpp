// The filter settings record: each kind's name and keys, choice texts by position, whole and
// signed numbers, non-finite numbers as null, and the nested records of the lighting, Blur
// Gallery and Filter Gallery kinds.

#include "settings/filter_settings.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

namespace {

using nlohmann::json;
namespace k = algo::kinds;
using settings::filter_kind_to_json;

// Builds filter kinds from plain values and checks the JSON that filter_kind_to_json makes of
// them, first for flat kinds and then for those holding lists of records. Most fields are set by
// position, so these tests also tie the order of the struct members to the key names. Comparing
// json values ignores the difference between 20 and 20.0, so number types are checked with type
// queries or through dumped text.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

TEST(FilterSettings, KindsWithTheirParameters) {
  // The filter's own object is nested under "filter", with the second argument beside it as
  // "layer".
  EXPECT_EQ(settings::filter_result_json(k::GaussianBlur{2.5f}, 7),
            json::parse(R"({"filter": {"filter": "gaussianBlur", "radius": 2.5}, "layer": 7})"));
  // The first element names algo::FilterKind so that the list's type can be deduced; the braced
  // ones convert to it. A size of 1 means the object holds nothing but its name.
  for (const algo::FilterKind &bare : {algo::FilterKind{k::FindEdges{}},
                                       {k::Solarize{}},
                                       {k::Invert{}},
                                       {k::Desaturate{}},
                                       {k::Facet{}},
                                       {k::Fragment{}},
                                       {k::NtscColors{}}})
    EXPECT_EQ(filter_kind_to_json(bare).size(), 1u) << filter_kind_to_json(bare);

  const json offset = filter_kind_to_json(k::Offset{-20, 5, 2});
  // Offsets stay integers, while the displace amount below, also -20, must be a float.
  EXPECT_TRUE(offset["horizontal"].is_number_integer());
  EXPECT_EQ(offset, json::parse(R"({"filter": "offset", "horizontal": -20, "vertical": 5,
      "undefined": "transparent"})"));
  const json displace = filter_kind_to_json(k::Displace{-20.0f, 0, true, 0, nullptr});
  EXPECT_TRUE(displace["horizontal"].is_number_float());
  // The fourth value, 0, selects "wrap"; in the wave below 1 gives "repeat", and in the offset
  // above 2 gives "transparent".
  EXPECT_EQ(displace["undefined"], "wrap");
  // The stored value is tested, not its text, because dump() prints a NaN as null anyway.
  EXPECT_TRUE(filter_kind_to_json(k::GaussianBlur{kNan})["radius"].is_null());

  const json noise = filter_kind_to_json(k::ReduceNoise{1, 2, 3, 4, true});
  EXPECT_EQ(noise["removeJpegArtifact"], true);
  EXPECT_FALSE(noise.contains("removeJpegArtifacts"));
  const json wave = filter_kind_to_json(k::Wave{5, 1, 2, 3, 4, 2, 1, 9});
  EXPECT_EQ(wave, json::parse(R"({"filter": "wave", "generators": 5, "wavelengthMin": 1.0,
      "wavelengthMax": 2.0, "amplitudeMin": 3.0, "amplitudeMax": 4.0, "waveType": "square",
      "undefined": "repeat", "seed": 9})"));
  EXPECT_EQ(filter_kind_to_json(k::Mezzotint{8, 0})["kind"], "mediumStrokes");
  EXPECT_EQ(filter_kind_to_json(k::ShapeBlur{1, 4})["shape"], "triangle");
  EXPECT_EQ(filter_kind_to_json(k::HsbHsl{0, 2}), json::parse(R"({"filter": "hsbHsl",
      "input": "rgb", "output": "hsl"})"));
  // Only the NaN entry turns into null; the other angles keep their values and places.
  EXPECT_EQ(filter_kind_to_json(k::ColorHalftone{8, {45, 90, 0, kNan}})["angles"],
            json::parse("[45.0, 90.0, 0.0, null]"));
  EXPECT_EQ(settings::filter_kind_name(59), "filterGallery");
  EXPECT_EQ(settings::filter_kind_name(60), "");
}

TEST(FilterSettings, NestedRecords) {
  EXPECT_EQ(filter_kind_to_json(k::IrisBlur{})["pins"], json::array());
  k::LightingEffects lighting;
  lighting.lights.push_back(k::Light{2, 1, 2, 3, 4, 5, 6, 7, {1, kNan, 0}, 8, 9, 10, 11});
  lighting.texture = 5;
  const json lit = filter_kind_to_json(lighting);
  EXPECT_EQ(lit["texture"], "luminance");
  // Kind 2 is written as "infinite". The whole text is compared to fix the sorted keys and the
  // decimal points together.
  EXPECT_EQ(lit["lights"][0].dump(),
            R"({"angle":6.0,"color":[1.0,null,0.0],"cone":9.0,"elevation":7.0,"hotspot":10.0,)"
            R"("intensity":8.0,"kind":"infinite","radius":11.0,"targetX":4.0,"targetY":5.0,)"
            R"("x":1.0,"y":2.0,"z":3.0})");

  k::PathBlur paths;
  // One point, {3, 4}, which is written as an inner [x, y] array.
  paths.paths.push_back(k::BlurPath{{{3, 4}}, 0.5f, 0.25f});
  EXPECT_EQ(filter_kind_to_json(paths)["paths"],
            json::parse(R"([{"points": [[3.0, 4.0]], "speed": 0.5, "taper": 0.25}])"));

  k::FilterGallery gallery;
  gallery.effects.push_back(
      k::GalleryEffect{22, {{"strokeWidth", 10}, {"contrast", 2}}, {}, {}, {}});
  gallery.effects.push_back(k::GalleryEffect{0, {}, {1, 0, 0, 1}, {}, {}});
  const json stack = filter_kind_to_json(gallery)["effects"];
  // Stops here on a wrong size, since indexing a const json array past its end is undefined.
  ASSERT_EQ(stack.size(), 2u);
  EXPECT_EQ(stack[0]["filter"], "sumiE");
  // strokeWidth is given first but contrast is written first, and the whole 10 becomes 10.0.
  EXPECT_EQ(stack[0]["values"].dump(), R"({"contrast":2.0,"strokeWidth":10.0})");
  EXPECT_EQ(stack[1]["filter"], "coloredPencil");
  EXPECT_EQ(stack[1]["values"], json::object());
  EXPECT_EQ(stack[1]["foreground"], json::parse("[1.0, 0.0, 0.0, 1.0]"));
  // The 14 characters are exactly the opening brace, the quoted key and its colon.
  EXPECT_EQ(stack[1].dump().substr(0, 14), R"({"background":)");
}

} // namespace
