// The layer content record: the kind tag, the seven kinds' bodies in object and array form with
// their defaults, the reader's errors (records inside a content read as a buffered copy), and
// the number check's paths inside text and smart-object contents.

#include "format/layer_m.hpp"
#include "format/record_io.hpp"
#include "layer_test_records.hpp"
#include "support/expected_matchers.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <limits>

namespace {

using format::ContentM;
using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Parsing and reading are separate steps. Malformed JSON makes json::parse throw and would end the
// test, so the texts here must be valid JSON; a ReadError only tells that valid JSON does not fit
// the record.
std::expected<ContentM, format::ReadError> read_content_text(const std::string &text) {
  return format::read_record<ContentM>(json::parse(text));
}

// Keeps the keys in the order in which the written object yields them. The tests compare that
// order, so the result of write_record must not be converted to a plain json first, since that
// type sorts its keys.
std::vector<std::string> written_keys(const ContentM &content) {
  const auto written = format::write_record(content);
  std::vector<std::string> keys;
  for (const auto &[key, value] : written.items())
    keys.push_back(key);
  return keys;
}

const std::string kSurface = format_test::kTestSurfaceText;
// This and the two texts below are complete JSON values that get spliced into larger texts, both
// as object members and as array elements.
const std::string kColor = R"({"mode": "Rgb", "c": [1, 0, 0, 0], "alpha": 1})";
const std::string kTransform = R"({"m": [1, 0, 0, 1, 0, 0]})";
const std::string kLinked = R"({"kind": "linked", "path": "a.png"})";

// Holds just the required keys of a text content. The extra text must begin with a comma, as it
// goes in before the closing brace. It may repeat a key that is already there: the parser keeps
// the last value, so an extra size_pt of "12" replaces the number 12.
std::string text_content(const std::string &extra = "") {
  return R"({"kind": "text", "text": "", "font_family": "Sans", "size_pt": 12, "color": )" +
         kColor + R"(, "transform": )" + kTransform + extra + "}";
}

// Works like text_content for a smart object. Cases that need another source or transform pass the
// key again and rely on the last one being kept.
std::string smart_content(const std::string &extra = "") {
  return R"({"kind": "smart", "source": )" + kLinked + R"(, "transform": )" + kTransform +
         R"(, "smart_filters": [])" + extra + "}";
}

// The written object has fourteen keys: the kind tag and the thirteen fields that the array form
// also counts.
TEST(FormatLayerContent, TextWithRequiredKeysOnlyTakesDefaultsAndWritesAllThirteen) {
  auto content = read_content_text(text_content());
  ASSERT_THAT(content, HasValue());
  const auto &text = std::get<format::TextContentM>(*content);
  EXPECT_EQ(text.size_pt, 12.0f);
  EXPECT_FALSE(text.cache || text.psd_raw || text.warp);
  EXPECT_TRUE(text.runs.empty() && text.paragraphs.empty());
  EXPECT_TRUE(std::holds_alternative<doc::PointText>(text.shape));
  EXPECT_EQ(text.orientation, doc::TextOrientation::Horizontal);
  EXPECT_EQ(text.antialias, doc::TextAntialias::Smooth);
  // This is the writer's order, not the alphabet's. The number check follows it too, so moving a
  // field changes which bad number is reported first.
  EXPECT_EQ(written_keys(*content),
            (std::vector<std::string>{"kind", "text", "font_family", "size_pt", "color",
                                      "transform", "cache", "psd_raw", "runs", "paragraphs",
                                      "shape", "orientation", "antialias", "warp"}));
  // Unset options are written as null and empty lists as [], so a reader of the file sees each
  // field.
  const json written = format::write_record(*content);
  EXPECT_TRUE(written["cache"].is_null() && written["warp"].is_null());
  EXPECT_EQ(written["runs"].dump(), "[]");
  EXPECT_THAT(format::read_record<ContentM>(json::parse(written.dump())), HasValue(*content));

  // In array form the tag comes first and the fields follow in writer order. Seven are given here,
  // and the last six, from runs to warp, may be left off. With just one null at the end psd_raw
  // would be missing, and ReaderErrors shows that this fails with length 6.
  const std::string elements =
      R"(["text", "", "Sans", 12, )" + kColor + ", " + kTransform + ", null, null]";
  EXPECT_THAT(read_content_text(elements), HasValue(*content));
}

// Different spellings of the same content must give equal values: object and array, name and
// index, missing key and null.
TEST(FormatLayerContent, OtherFormsReadAlike) {
  // In the array the first three fields must be present even when they are null, while the object
  // form may leave them out. Path, stroke and live can be missing in both forms.
  EXPECT_THAT(read_content_text(R"({"kind": "shape"})"),
              HasValue(*read_content_text(R"(["shape", null, null, null])")));
  const auto shape = std::get<format::ShapeContentM>(*read_content_text(R"({"kind": "shape"})"));
  EXPECT_FALSE(shape.fill || shape.cache || shape.psd_raw || shape.stroke || shape.live);
  EXPECT_EQ(shape.path, doc::Path{});

  // A variant without data may also be written as a map with one key that holds null.
  EXPECT_THAT(read_content_text(text_content(R"(, "orientation": {"Vertical": null})")),
              HasValue(*read_content_text(text_content(R"(, "orientation": "Vertical")"))));
  // Inside a content the one-key form may also hold an empty map.
  EXPECT_THAT(read_content_text(text_content(R"(, "orientation": {"Vertical": {}})")),
              HasValue(*read_content_text(text_content(R"(, "orientation": "Vertical")"))));
  // The kind may be an index, with 0 standing for raster. The other side carries font_family with
  // a number in it: a raster content has no such field, so the key is ignored and its type does
  // not matter.
  EXPECT_THAT(read_content_text(R"({"kind": 0, "surface": )" + kSurface + "}"),
              HasValue(*read_content_text(R"({"kind": "raster", "surface": )" + kSurface +
                                          R"(, "font_family": 3})")));
  // The artboard is the last of the three group elements and may be left off; in object form null
  // means the same.
  EXPECT_THAT(read_content_text(R"(["group", [], true])"),
              HasValue(*read_content_text(R"({"kind": "group", "children": [], "expanded": true,
                                               "artboard": null})")));

  auto smart = read_content_text(smart_content());
  ASSERT_THAT(smart, HasValue());
  const auto &held = std::get<format::SmartContentM>(*smart);
  EXPECT_TRUE(held.filters_enabled);
  // The contents_id is unset here. Further down it is given as 0, which must stay a real value and
  // not turn into unset.
  EXPECT_FALSE(held.contents_id || held.cache || held.filter_mask || held.warp || held.stack_mode ||
               held.perspective);
  // The eleven keys are the kind tag and ten fields. The eleventh field, perspective, is written
  // only when it is set, unlike the other options, which appear as null.
  EXPECT_EQ(written_keys(*smart).size(), 11u) << "no perspective key without a perspective";
  // Position 0 is contents_id, given as null, and source and transform come after it. The fields
  // left off at the end take the same defaults as in the object.
  EXPECT_THAT(
      read_content_text(R"(["smart", null, )" + kLinked + ", " + kTransform + ", [], null, null]"),
      HasValue(*smart));
  // The second source replaces the first one, so this reads the index form: 1 means the same as
  // "linked".
  EXPECT_THAT(read_content_text(smart_content(R"(, "source": {"kind": 1, "path": "a.png"})")),
              HasValue(*smart));
  // Checks the opposite case, with the optional keys present. The nine numbers of perspective come
  // last in the written object and survive being dumped to text and parsed again.
  auto zero = read_content_text(smart_content(R"(, "contents_id": 0, "stack_mode": "Median",
                                                "perspective": [1, 0, 0, 0, 1, 0, 0, 0, 1])"));
  ASSERT_THAT(zero, HasValue());
  EXPECT_EQ(std::get<format::SmartContentM>(*zero).contents_id, 0u);
  EXPECT_EQ(written_keys(*zero).back(), "perspective");
  EXPECT_THAT(format::read_record<ContentM>(json::parse(format::write_record(*zero).dump())),
              HasValue(*zero));
}

// Holds strings of its own because many of the texts are joined at run time from the pieces above.
struct ContentErrorCase {
  std::string content;
  std::string error;
};

// The messages are compared word for word, so they are part of what the reader must keep. The
// cases begin with the kind tag, go on to the array lengths and then take the kinds' own fields.
TEST(FormatLayerContent, ReaderErrors) {
  const std::string seven = "one of `raster`, `group`, `adjustment`, `fill`, `text`, `shape`, "
                            "`smart`";
  // In array form the tag is not counted. When elements are missing, the length in the message is
  // the position of the first one that cannot be left off: ["shape"] gives 0 and ["group", []]
  // gives 1. Both ["smart"] and ["smart", 5] give 1, because contents_id at position 0 may be
  // absent but source at position 1 may not. When there are too many, the full count is given with
  // the wording "elements in sequence". A null counts as unset for an option, but it is an error
  // for fields with a plain default, such as runs, path or filters_enabled.
  const ContentErrorCase cases[] = {
      {R"({"kind": "video"})", "unknown variant `video`, expected " + seven},
      {R"({"surface": )" + kSurface + "}", "missing field `kind`"},
      {R"({"kind": 7})", "invalid value: integer `7`, expected variant index 0 <= i < 7"},
      {R"({"kind": true})", "invalid type: boolean `true`, expected variant identifier"},
      {"[]", "missing field `kind`"},
      {R"("raster")", "invalid type: string \"raster\", expected internally tagged enum ContentM"},
      {R"(["shape"])", "invalid length 0, expected struct variant ContentM::Shape with 6 elements"},
      {R"(["shape", null, null])",
       "invalid length 2, expected struct variant ContentM::Shape with 6 elements"},
      {R"(["shape", null, null, null, )" + std::string(R"({"subpaths": [], "fill_rule": "NonZero",
          "inverted": false}, null, null, 1])"),
       "invalid length 7, expected 6 elements in sequence"},
      {R"(["raster", )" + kSurface + ", 1]", "invalid length 2, expected 1 element in sequence"},
      {R"({"kind": "raster"})", "missing field `surface`"},
      {R"({"kind": "adjustment"})", "missing field `adjustment`"},
      {R"({"kind": "fill", "fill": null})", "invalid type: null, expected string or map"},
      {R"({"kind": "fill"})", "missing field `fill`"},
      {R"({"kind": "group", "children": []})", "missing field `expanded`"},
      {R"({"kind": "group"})", "missing field `children`"},
      {R"({"kind": "group", "children": null, "expanded": false})",
       "invalid type: null, expected a sequence"},
      {R"({"kind": "group", "children": [], "expanded": 0})",
       "invalid type: integer `0`, expected a boolean"},
      {R"(["group", []])", "invalid length 1, expected struct variant ContentM::Group with 3 "
                           "elements"},
      {R"({"kind": "text", "text": "", "font_family": "Sans", "size_pt": 1, "color": )" + kColor +
           "}",
       "missing field `transform`"},
      {R"({"kind": "text", "font_family": "Sans", "size_pt": 1, "color": )" + kColor + "}",
       "missing field `text`"},
      {text_content(R"(, "size_pt": "12")"), "invalid type: string \"12\", expected f32"},
      {text_content(R"(, "runs": null)"), "invalid type: null, expected a sequence"},
      {text_content(R"(, "orientation": "vertical")"),
       "unknown variant `vertical`, expected `Horizontal` or `Vertical`"},
      {text_content(R"(, "antialias": 4)"), "invalid type: integer `4`, expected string or map"},
      {text_content(R"(, "antialias": "Blurry")"),
       "unknown variant `Blurry`, expected one of `None`, `Sharp`, `Crisp`, `Strong`, `Smooth`, "
       "`Windows`, `WindowsLcd`"},
      {R"(["text", "", "Sans", 12, )" + kColor + ", " + kTransform + ", null]",
       "invalid length 6, expected struct variant ContentM::Text with 13 elements"},
      {R"({"kind": "shape", "path": null})", "invalid type: null, expected struct Path"},
      {R"({"kind": "smart", "source": )" + kLinked + R"(, "transform": )" + kTransform + "}",
       "missing field `smart_filters`"},
      {R"({"kind": "smart", "transform": )" + kTransform + "}", "missing field `source`"},
      {smart_content(R"(, "filters_enabled": null)"), "invalid type: null, expected a boolean"},
      {smart_content(R"(, "contents_id": -1)"), "invalid value: integer `-1`, expected u64"},
      {smart_content(R"(, "perspective": [1, 2, 3, 4, 5, 6, 7, 8])"),
       "invalid length 8, expected an array of length 9"},
      {smart_content(R"(, "perspective": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10])"),
       "invalid length 10, expected 9 elements in sequence"},
      {smart_content(R"(, "perspective": ["a", 2, 3, 4, 5, 6, 7, 8, 9])"),
       "invalid type: string \"a\", expected f64"},
      {smart_content(R"(, "stack_mode": "median")"),
       "unknown variant `median`, expected one of `Entropy`, `Kurtosis`, `Maximum`, `Mean`, "
       "`Median`, `Minimum`, `Range`, `Skewness`, `StandardDeviation`, `Summation`, `Variance`"},
      {smart_content(R"(, "source": {"kind": 2, "path": "a.png"})"),
       "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {smart_content(R"(, "source": {"kind": "Linked"})"),
       "unknown variant `Linked`, expected `embedded` or `linked`"},
      {smart_content(R"(, "source": {"kind": "embedded", "file_name": "a.psb"})"),
       "missing field `blob`"},
      {smart_content(R"(, "transform": {"m": [1, 0, 0, 1, 0]})"),
       "invalid length 5, expected an array of length 6"},
      {R"(["smart", 5])", "invalid length 1, expected struct variant ContentM::Smart with 11 "
                          "elements"},
      {R"(["smart"])", "invalid length 1, expected struct variant ContentM::Smart with 11 "
                       "elements"},
  };
  for (const auto &c : cases)
    EXPECT_THAT(read_content_text(c.content), HasErrorText(c.error)) << c.content;
}

// The result is never compared with the source text, because the samples use short forms that the
// writer spells out. The comparison is between the value read first and the value read from its
// own written text.
TEST(FormatLayerContent, RichContentsRoundTrip) {
  // The samples fill the nested records that the tests above leave at their defaults. In the text
  // content, one run is an object and the other the array [2, {}], so both forms meet in one list.
  // The smart sample replaces the linked source with an embedded one and repeats smart_filters to
  // replace the empty list.
  const std::string contents[] = {
      text_content(R"(, "cache": )" + kSurface + R"(, "psd_raw": ")" + std::string(64, 'c') +
                   R"(", "runs": [{"len": 3, "style": {"size_pt": 9.5}}, [2, {}]],
                   "paragraphs": [{"len": 5, "style": {}}], "shape": {"Box": {"x": 1, "y": 2,
                   "width": 3, "height": 4}}, "antialias": "WindowsLcd", "warp": {"style": "arc",
                   "value": 0.5, "horizontal_distortion": 0, "vertical_distortion": -0.25,
                   "horizontal": false})"),
      R"({"kind": "shape", "fill": {"Solid": )" + kColor + R"(}, "path": {"subpaths": [
          {"closed": true, "knots": [{"anchor": {"x": 1, "y": 2}, "in_ctrl": {"x": 1, "y": 2},
          "out_ctrl": {"x": 1.5, "y": 2}, "smooth": true}], "op": "Subtract"}],
          "fill_rule": "EvenOdd", "inverted": true}, "stroke": {"width": 2, "dashes": [1, 2]},
          "live": {"kind": "rect", "rect": [0, 0, 10, 10], "radii": [1, 1, 1, 1]}})",
      smart_content(R"(, "contents_id": 12, "source": {"kind": "embedded", "file_name":
          "a.psb", "blob": ")" +
                    std::string(64, 'b') + R"("}, "smart_filters": [{"command":
          "filter.blur.gaussianBlur", "params": {"radius": 2, "amount": 1.5}, "blend": "Screen",
          "opacity": 0.75, "visible": false}], "filters_enabled": false, "filter_mask":
          {"surface": )" +
                    kSurface + R"(, "enabled": true, "linked": false, "density": 0.5,
          "feather": 2}, "warp": {"style": "arc", "bounds": [0, 0, 4, 4]},
          "stack_mode": "Median")"),
      R"({"kind": "adjustment", "adjustment": "Invert"})",
      R"({"kind": "fill", "fill": {"Solid": )" + kColor + "}}",
      R"({"kind": "group", "children": [], "expanded": true, "artboard": {"rect": {"x0": 0,
          "y0": 0, "x1": 8, "y1": 8}, "background": "black", "preset": "Phone"}})",
  };
  for (const auto &text : contents) {
    auto content = read_content_text(text);
    // Stops at the first sample that cannot be read, since the lines below use the value without
    // asking again.
    ASSERT_THAT(content, HasValue()) << text;
    // The record goes through real text and not just a tree, so the way numbers and strings are
    // printed is part of the round trip.
    const std::string written = format::write_record(*content).dump();
    EXPECT_THAT(format::read_record<ContentM>(json::parse(written)), HasValue(*content)) << text;
    // Written, read and written again gives the same text.
    EXPECT_EQ(format::write_record(*format::read_record<ContentM>(json::parse(written))).dump(),
              written);
  }
}

// Spoils records that were read correctly and looks at where the check says the bad number is.
// Infinity and NaN have to be set in memory, as JSON text has no way to write them.
TEST(FormatLayerContent, CheckPathsInsideContents) {
  const float inf = std::numeric_limits<float>::infinity();
  auto text = std::get<format::TextContentM>(*read_content_text(text_content()));
  text.transform.m[3] = inf;
  // The same path object serves all four checks below. Each expected path starts from this prefix
  // again, so a check that fails must still leave the path as it found it.
  format::CheckPath path(".document.layers[2].content");
  auto checked = format::check_record(ContentM(text), path);
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().path, "document.layers[2].content.transform.m[3]");
  text.size_pt = inf; // earlier in writer order: reported first
  checked = format::check_record(ContentM(text), path);
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().path, "document.layers[2].content.size_pt");

  auto smart = std::get<format::SmartContentM>(*read_content_text(smart_content()));
  // Index 4 is the middle of the nine numbers, and the four in front of it are finite. This NaN
  // stays in place for the next check as well.
  smart.perspective = std::array<double, 9>{1, 0, 0, 0, std::nan(""), 0, 0, 0, 1};
  checked = format::check_record(ContentM(smart), path);
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().path, "document.layers[2].content.perspective[4]");
  doc::SmartFilter filter;
  // The key contains a quote on purpose: in a path such a key is put in quotes, with the inner
  // quote escaped by a backslash. It also shows that the check goes into the free-form params of a
  // filter.
  filter.params = doc::JsonValue(json{{"a\"b", std::nan("")}});
  // The perspective is still bad, but it is written last, so the filter's value is reported
  // instead.
  smart.smart_filters = {filter};
  checked = format::check_record(ContentM(smart), path);
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().path, R"(document.layers[2].content.smart_filters[0].params."a\"b")");
}

} // namespace
