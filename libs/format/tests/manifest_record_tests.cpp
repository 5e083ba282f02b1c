// The manifest and its document record: required keys and defaults, the keys left out when
// empty, the pretty text, and the whole open and save of a manifest's text over a table of
// broken manifests with their exact errors.

#include "format/manifest_record.hpp"
#include "format/record_io.hpp"
#include "layer_test_records.hpp"
#include "support/expected_matchers.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using format::Manifest;
using format_test::group_content_json;
using format_test::minimal_layer_json;
using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Supplies the starting text that the tests below edit. Each call parses a new value, so an edit
// in one test or case cannot reach another. Keys that have a default, such as `ruler_origin` and
// `slices`, are left out on purpose: adding one here would stop the defaults test from checking
// its default.
json minimal_manifest_json() {
  return json::parse(R"({"format_version": 1, "generator": "test", "document": {
      "id": 9, "name": "Untitled.velmar", "size": {"width": 4, "height": 3},
      "resolution_dpi": 72, "mode": "Rgb", "depth": "U8", "layers": [], "channels": [],
      "guides": {"horizontal": [], "vertical": []},
      "metadata": {"psd_resources": [], "psd_global_blocks": []},
      "global_light": {"angle": 120, "altitude": 30}}})");
}

// Goes through text rather than handing over the parsed value, so a test covers the whole open
// path: nesting limit, parse, format version, record reading and number check. JSON has no NaN or
// infinity, and nlohmann dumps them as null, so out-of-range cases must use finite numbers such as
// 1e39.
std::expected<Manifest, format::BundleError> open_json(const json &manifest) {
  return format::read_manifest_text(manifest.dump(2));
}

// Fixes both halves of the contract for optional data: what a reader gets when a key is absent,
// and whether the writer then leaves the key out or writes null.
TEST(FormatManifestRecord, MinimalDocumentReadsWithDefaultsAndWritesBack) {
  auto manifest = open_json(minimal_manifest_json());
  ASSERT_THAT(manifest, HasValue());
  const format::DocM &doc = manifest->document;
  EXPECT_FALSE(manifest->thumbnail || manifest->composite);
  EXPECT_EQ(doc.ruler_origin, (std::pair<double, double>{0, 0}));
  EXPECT_FALSE(doc.quick_mask_unselected || doc.quick_mask || doc.timeline || doc.color_table ||
               doc.last_applied_comp || doc.last_document_state || doc.file_encoding);
  EXPECT_TRUE(doc.slices.list.empty() && doc.notes.empty() && doc.patterns.empty());
  EXPECT_EQ(doc.text_styles, doc::default_text_styles());
  EXPECT_EQ(doc.measurement, doc::Measurement{});

  // The writer is checked first on its raw text, for layout and number form, and then on the
  // parsed value, for which keys are there. Parsing alone would hide indentation and key order.
  auto text = format::write_manifest_text(*manifest);
  ASSERT_THAT(text, HasValue());
  // The match starts at a line break, so it fixes the two-space indent, and it needs `id` to be
  // the first key of the document.
  EXPECT_NE(text->find("\n  \"document\": {\n    \"id\": 9,"), std::string::npos) << *text;
  // The input has the integer 72. The field is a float, and the writer gives floats a fraction
  // even when they are whole.
  EXPECT_NE(text->find("\"resolution_dpi\": 72.0"), std::string::npos);
  EXPECT_NE(text->find("\"layers\": []"), std::string::npos);
  const json written = json::parse(*text);
  // These keys disappear when their value is the default. They differ from the group of null keys
  // below, which stay in the text.
  for (const char *left_out : {"quick_mask_unselected", "file_encoding", "slices"})
    EXPECT_FALSE(written["document"].contains(left_out)) << left_out;
  EXPECT_FALSE(written["document"]["guides"].contains("colors"));
  // Unset values here are written as explicit nulls. `written` is const, and nlohmann's const
  // `operator[]` needs the key to exist, so a name belongs in this list only if the writer emits
  // it for an empty document.
  for (const char *null_key :
       {"icc_profile", "selection", "work_path", "clipping_path", "quick_mask", "color_table",
        "duotone", "last_applied_comp", "last_document_state", "timeline"})
    EXPECT_TRUE(written["document"][null_key].is_null()) << null_key;
  // An exact count, so a key that is newly written for a minimal document fails here until the
  // number is raised. The input has 11 document keys; the other 18 are defaults the writer spells
  // out.
  EXPECT_EQ(written["document"].size(), 29u);
  EXPECT_TRUE(written["thumbnail"].is_null() && written["composite"].is_null());
  // Reading the written text must give an equal manifest, which shows that nulls and left-out keys
  // read back as the same defaults.
  EXPECT_THAT(format::read_manifest_text(*text), HasValue(*manifest));
}

// Sets values that the minimal document leaves at their defaults, and checks that they survive
// open, save and a second open.
TEST(FormatManifestRecord, LayerTreeAndOptionalKeysRoundTrip) {
  json manifest = minimal_manifest_json();
  json &doc = manifest["document"];
  // Layer 4 sits inside group layer 2, and layer 3 is its sibling. The ids all differ, so a child
  // read into the wrong list would show.
  json inner = group_content_json(json::array({minimal_layer_json(4)}));
  doc["layers"] = json::array({minimal_layer_json(2, inner), minimal_layer_json(3)});
  doc["quick_mask_unselected"] = true;
  doc["guides"]["colors"] = json::parse(R"([{"vertical": true, "position": 2.5,
                                           "rgb": [1, 2, 3]}])");
  doc["last_applied_comp"] = 4;
  // The contents of this object are kept as they are: the check below expects the same key and the
  // integer 80, with no fraction added.
  doc["file_encoding"] = {{"jpegQuality", 80}};
  doc["ruler_origin"] = {1.5, -2};
  // A key the reader does not know is no error, but it is not kept either: the saved text must no
  // longer contain it.
  doc["unknown"] = {{"anything", json::array()}};
  manifest["thumbnail"] = "thumb.png";
  auto read = open_json(manifest);
  ASSERT_THAT(read, HasValue());
  // Asserted, not just expected, because the next check indexes the list.
  ASSERT_EQ(read->document.layers.size(), 2u);
  // `std::get` throws if the content was read as another kind, so this also checks that `kind`
  // selected the group type.
  EXPECT_EQ(std::get<format::GroupContentM>(read->document.layers[0].content).children[0].id, 4u);
  auto text = format::write_manifest_text(*read);
  ASSERT_THAT(text, HasValue());
  const json written = json::parse(*text);
  EXPECT_EQ(written["document"]["quick_mask_unselected"], true);
  EXPECT_EQ(written["document"]["file_encoding"].dump(), R"({"jpegQuality":80})");
  EXPECT_FALSE(written["document"].contains("unknown"));
  EXPECT_THAT(format::read_manifest_text(*text), HasValue(*read));
}

// One way to spoil the minimal manifest, with the full error text it must give. `edit` changes the
// JSON before it becomes text, and `what` only labels a failing case.
struct BrokenManifest {
  const char *what;
  std::function<void(json &)> edit;
  std::string error;
};

// The table holds two families of errors. Those starting with "manifest JSON:" come from a wrong
// shape or type and carry no path; those starting with "corrupt .velmar bundle:" include numbers
// that parsed well but do not fit a float, and these name the path. The exact wording is part of
// the test.
TEST(FormatManifestRecord, BrokenManifestsFailWithTheirErrors) {
  const BrokenManifest cases[] = {
      {"no metadata", [](json &m) { m["document"].erase("metadata"); },
       "manifest JSON: missing field `metadata`"},
      {"no name and no metadata",
       [](json &m) {
         // With two fields missing, `name` is the one reported. nlohmann keeps object keys sorted,
         // so `metadata` comes first in the text; the answer therefore follows the record's field
         // order and not the text's.
         m["document"].erase("metadata");
         m["document"].erase("name");
       },
       "manifest JSON: missing field `name`"},
      {"no layers", [](json &m) { m["document"].erase("layers"); },
       "manifest JSON: missing field `layers`"},
      {"layers not a list", [](json &m) { m["document"]["layers"] = json::object(); },
       "manifest JSON: invalid type: map, expected a sequence"},
      {"no document", [](json &m) { m.erase("document"); },
       "manifest JSON: missing field `document`"},
      {"width beyond u32", [](json &m) { m["document"]["size"]["width"] = 4294967296ull; },
       "manifest JSON: invalid value: integer `4294967296`, expected u32"},
      {"fractional id", [](json &m) { m["document"]["id"] = 1.5; },
       "manifest JSON: invalid type: floating point `1.5`, expected u64"},
      {"unknown mode", [](json &m) { m["document"]["mode"] = "Hsv"; },
       "manifest JSON: unknown variant `Hsv`, expected one of `Bitmap`, `Grayscale`, `Indexed`, "
       "`Rgb`, `Cmyk`, `Lab`, `Multichannel`, `Duotone`"},
      {"rgb above 255",
       [](json &m) {
         // 256 is the first integer that does not fit in a u8. It stands in the middle of the
         // triple, after a valid element.
         m["document"]["guides"]["colors"] =
             json::parse(R"([{"vertical": false, "position": 1, "rgb": [0, 256, 0]}])");
       },
       "manifest JSON: invalid value: integer `256`, expected u8"},
      {"layer missing name deep in a group",
       [](json &m) {
         // The missing field is two layers down, yet the message is the same as for a missing
         // top-level field: shape errors say what is wrong, not where.
         json child = minimal_layer_json(3);
         child.erase("name");
         json group = group_content_json(json::array({child}));
         m["document"]["layers"] = json::array({minimal_layer_json(2, group)});
       },
       "manifest JSON: missing field `name`"},
      {"broken child under a raster layer",
       [](json &m) {
         // A raster content has no use for `children`, but the reader still decodes the list when
         // it is present, so a broken entry fails the whole manifest instead of being ignored as
         // an unknown key.
         json raster = minimal_layer_json(2);
         raster["content"]["children"] = json::array({json("not a layer")});
         m["document"]["layers"] = json::array({raster});
       },
       "manifest JSON: invalid type: string \"not a layer\", expected struct LayerM"},
      {"resolution 1e39", [](json &m) { m["document"]["resolution_dpi"] = 1e39; },
       "corrupt .velmar bundle: `document.resolution_dpi` is out of range"},
      {"opacity 1e39 in a group",
       [](json &m) {
         // A negative value past the float range must fail like a positive one. The path has to
         // pass through the group, so it holds both the group's index and the child's.
         json child = minimal_layer_json(3);
         child["opacity"] = -1e39;
         m["document"]["layers"] =
             json::array({minimal_layer_json(2, group_content_json(json::array({child})))});
       },
       "corrupt .velmar bundle: `document.layers[0].content.children[0].opacity` is out of range"},
      {"duotone curve output",
       [](json &m) {
         // The first ink and the first two curve points are valid, so the expected
         // `inks[1].curve[2]` shows that both indexes are really counted.
         m["document"]["duotone"] = json::parse(R"({"inks": [
             {"name": "a", "color": [0, 0, 0], "curve": []},
             {"name": "b", "color": [0, 0, 0], "curve": [{"input": 0, "output": 0},
              {"input": 0, "output": 0}, {"input": 0, "output": 1e39}]}]})");
       },
       "corrupt .velmar bundle: `document.duotone.inks[1].curve[2].output` is out of range"},
      {"first of two bad values",
       [](json &m) {
         // Both numbers are out of range. `global_light` is edited first and also sorts first in
         // the JSON text, yet `resolution_dpi` is reported, because the number check walks the
         // document in the record's order.
         m["document"]["global_light"]["altitude"] = 1e39;
         m["document"]["resolution_dpi"] = 1e39;
       },
       "corrupt .velmar bundle: `document.resolution_dpi` is out of range"},
      {"newer format", [](json &m) { m["format_version"] = 2; },
       "bundle written by a newer version (format 2, this build reads up to 1)"},
      {"format 0", [](json &m) { m["format_version"] = 0; },
       "corrupt .velmar bundle: format_version 0 is invalid"},
  };
  // Every case starts from a fresh minimal manifest, so its error can come only from its own edit.
  for (const auto &c : cases) {
    json manifest = minimal_manifest_json();
    c.edit(manifest);
    EXPECT_THAT(open_json(manifest), HasErrorText(c.error)) << c.what;
  }
  // The passing side of the range: the largest float is about 3.4028e38, so 3.4e38 still fits
  // while the 1e39 used above does not.
  json largest = minimal_manifest_json();
  largest["document"]["resolution_dpi"] = 3.4e38;
  EXPECT_THAT(open_json(largest), HasValue());

  // Inserts an extra member just before the closing brace. The outer object is one level and the
  // 367 arrays inside it make 368, one more than allowed. The text is built by hand and read
  // directly, so no JSON value of that depth is needed.
  std::string deep = minimal_manifest_json().dump();
  deep.insert(deep.size() - 1, ", \"x\": " + std::string(367, '[') + std::string(367, ']'));
  EXPECT_THAT(format::read_manifest_text(deep),
              HasErrorText("limit exceeded: manifest JSON nested deeper than 367 levels"));
}

// The save side needs edited structs, because no manifest text can carry NaN or infinity. Each
// step starts again from the good copy so that earlier damage does not decide the result.
TEST(FormatManifestRecord, SaveRefusesNonFiniteValuesAndDeepGroups) {
  Manifest manifest = *open_json(minimal_manifest_json());
  Manifest bad = manifest;
  bad.document.resolution_dpi = std::numeric_limits<float>::quiet_NaN();
  EXPECT_THAT(format::write_manifest_text(bad),
              HasErrorText("`document.resolution_dpi` is NaN or infinite, which a .velmar "
                           "manifest cannot hold; reset that value and save again"));
  bad = manifest;
  // The fields are the vertical flag, the position and the rgb triple; only the position can be
  // non-finite.
  bad.document.guides.colors = {{false, std::numeric_limits<double>::infinity(), {0, 0, 0}}};
  EXPECT_THAT(format::validate_manifest(bad), testing::Not(HasValue()));
  EXPECT_EQ(format::validate_manifest(bad).error().path, "document.guides.colors[0].position");
  bad = manifest;
  // The origin is a pair in memory but a two-element list in the manifest, so `second` is reported
  // as `[1]`.
  bad.document.ruler_origin.second = -std::numeric_limits<double>::infinity();
  EXPECT_EQ(format::validate_manifest(bad).error().path, "document.ruler_origin[1]");

  // Wraps one raster layer in a group 101 times, for depth 0 to 100, which is one group more than
  // the limit of 100. The ids run from 1 for the innermost layer to 102 for the outermost group.
  json top = minimal_layer_json(1);
  for (int depth = 0; depth < 101; ++depth)
    top = minimal_layer_json(depth + 2, group_content_json(json::array({top})));
  json list = json::array({top});
  // Reading this tree from JSON succeeds; it is the writer that applies the group limit, so the
  // refusal below comes from the save.
  auto layers = format::take_layers(list);
  ASSERT_THAT(layers, HasValue());
  bad = manifest;
  bad.document.layers = std::move(*layers);
  EXPECT_THAT(format::write_manifest_text(bad),
              HasErrorText("limit exceeded: layer groups nested deeper than 100"));
}

} // namespace

namespace {

// The pretty layout of the gradient and effect fields inside a manifest: a colour stop spans its
// own lines, an empty stop list stays "[]" on the key's line, a disabled common block keeps all
// three keys, and each gradient style writes its own name.
TEST(FormatManifestRecord, GradientAndEffectFieldLayout) {
  // Only one colour stop is set and `opacity_stops` stays empty, so a single gradient shows both
  // list layouts.
  doc::Gradient gradient;
  gradient.stops = {{0.25f, doc::Color{color::ColorMode::Rgb, {1, 0, 0, 0}, 1}}};
  gradient.style = doc::GradientStyle::Diamond;
  doc::GradientOverlay overlay;
  overlay.common.enabled = false;
  overlay.gradient = gradient;
  format::LayerM layer = *format::read_record<format::LayerM>(minimal_layer_json());
  layer.effects.items = {overlay};
  Manifest manifest = *open_json(minimal_manifest_json());
  manifest.document.layers = {layer};
  auto text = format::write_manifest_text(manifest);
  ASSERT_THAT(text, HasValue());
  // Each level adds two spaces: `document` is at 2, `layers` at 4, the layer's brace at 6,
  // `effects` at 8, `items` at 10, the effect's brace at 12, its type name at 14, `gradient` at
  // 16, `stops` at 18, and so the stop itself at 20. Moving effects to another depth changes this
  // number and the 18 used for `common`.
  const std::string stop_indent(20, ' ');
  EXPECT_NE(text->find("\"stops\": [\n" + stop_indent + "[\n" + stop_indent + "  0.25,\n" +
                       stop_indent + "  {\n" + stop_indent + "    \"mode\": \"Rgb\","),
            std::string::npos)
      << *text;
  // The comma in the match means that another key must follow the empty list.
  EXPECT_NE(text->find("\"opacity_stops\": [],"), std::string::npos);
  EXPECT_NE(text->find("\"style\": \"Diamond\""), std::string::npos);
  // No comma after the opacity, so it must be the last of the three keys. `common` is a sibling of
  // `gradient` at 16 spaces, which puts its keys at 18.
  EXPECT_NE(text->find("\"common\": {\n" + std::string(18, ' ') + "\"enabled\": false,\n" +
                       std::string(18, ' ') + "\"blend\": \"Normal\",\n" + std::string(18, ' ') +
                       "\"opacity\": 1.0\n"),
            std::string::npos)
      << *text;
}

} // namespace
