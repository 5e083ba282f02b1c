// Export, document and tool presets, recorded actions and flame shapes.

#include "settings/preset_records.hpp"
#include "settings/record_reader.hpp"
#include "settings/record_writer.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using namespace settings;

// A complete export record with all 13 members. The cases below change or remove one member at a
// time, so a refusal can be traced to that member alone.
const char *const kExport = R"({"format": "png", "quality": 90, "lossless": false,
    "transparency": true, "scale": 150, "width": 800, "height": 600, "lockAspect": true,
    "sizing": "scale", "metadata": "none", "profile": "srgb", "embedProfile": true,
    "tgaBits": "auto"})";
// A document record that leaves out only the optional backgroundColor. Any other member removed
// from it leads to a refusal.
const char *const kDocument = R"({"width": 1920, "height": 1080, "resolution": 72,
    "mode": "grayscale", "depth": 12, "background": "white", "unit": "px",
    "resolutionUnit": "in"})";

// The type is held as the address of the object its accessor returns by reference, so the table
// copies no type descriptions.
struct RecordCase {
  const Type *type;
  std::string input;
  const char *error; // null: reads and round-trips
};

// Gives the text of `base` with one member replaced or removed. `value` is itself JSON text, so a
// string needs its own quotes, as in R"("bmp")". A null pointer erases the key, while the text
// "null" would store a null: with(kExport, "tgaBits", nullptr) gives "missing field", not a type
// error.
std::string with(const char *base, const char *key, const char *value) {
  json record = json::parse(base);
  if (value == nullptr)
    record.erase(key);
  else
    record[key] = json::parse(value);
  return record.dump();
}

TEST(PresetRecords, ReadRoundTripAndRefuse) {
  // Integer members are tested at their edges: a quality of 0 or 255 fits u8 and 256 does not.
  // Where an input has two faults, the order of checking decides the text: {"name": 5, "options":
  // 3} is refused for the type of its name although the tool is missing as well. For arrays, ["A",
  // "brush"] is enough for a tool preset because only the last position is optional, while ["A"]
  // stops at the second.
  const RecordCase cases[] = {
      {&export_settings_type(), kExport, nullptr},
      {&export_settings_type(), with(kExport, "quality", "0"), nullptr},
      {&export_settings_type(), with(kExport, "quality", "255"), nullptr},
      {&export_settings_type(), with(kExport, "format", R"("bmp")"), nullptr},
      {&export_settings_type(), with(kExport, "quality", "256"),
       "invalid value: integer `256`, expected u8"},
      {&export_settings_type(), with(kExport, "quality", "1.5"),
       "invalid type: floating point `1.5`, expected u8"},
      {&export_settings_type(), with(kExport, "width", "-1"),
       "invalid value: integer `-1`, expected u32"},
      {&export_settings_type(), with(kExport, "tgaBits", nullptr), "missing field `tgaBits`"},
      {&export_preset_type(), std::string(R"({"name": "Web", "settings": )") + kExport + "}",
       nullptr},
      {&export_preset_type(), R"({"settings": 1})",
       "invalid type: integer `1`, expected struct ExportPresetSettings"},
      {&document_settings_type(), kDocument, nullptr},
      {&document_settings_type(), with(kDocument, "backgroundColor", "[1, 0.5, 0]"), nullptr},
      {&document_settings_type(), with(kDocument, "backgroundColor", "[1, 0.5]"),
       "invalid length 2, expected an array of length 3"},
      {&document_settings_type(), with(kDocument, "backgroundColor", "[1, 0.5, 0, 1]"),
       "invalid length 4, expected fewer elements in array"},
      {&document_settings_type(), with(kDocument, "backgroundColor", R"("#ffffff")"),
       "invalid type: string \"#ffffff\", expected an array of length 3"},
      {&document_settings_type(), with(kDocument, "depth", "256"),
       "invalid value: integer `256`, expected u8"},
      {&document_settings_type(), with(kDocument, "width", nullptr), "missing field `width`"},
      {&document_preset_type(), std::string(R"({"name": "HD", "settings": )") + kDocument + "}",
       nullptr},
      {&tool_preset_type(), R"({"name": "Square", "tool": "crop", "options": [1, 2]})", nullptr},
      {&tool_preset_type(), R"({"name": 5, "options": 3})",
       "invalid type: integer `5`, expected a string"},
      {&tool_preset_type(), R"({"name": "x"})", "missing field `tool`"},
      {&tool_preset_type(), "{}", "missing field `name`"},
      {&tool_preset_type(), R"(["A", "brush"])", nullptr},
      {&tool_preset_type(), R"(["A"])",
       "invalid length 1, expected struct ToolPreset with 3 elements"},
      {&tool_preset_type(), R"(["A", "brush", {}, 1])",
       "invalid length 4, expected fewer elements in array"},
      {&tool_preset_type(), "true", "invalid type: boolean `true`, expected struct ToolPreset"},
      {&action_type(), R"({"name": "Resize", "steps": [["image.imageSize", {"width": 800}]],
          "disabled": [0], "color": "red", "comment": 1})",
       nullptr},
      {&action_type(), R"(["A", [], [], [], null, "red"])", nullptr},
      {&action_type(), "[]", "invalid length 0, expected struct Action with 6 elements"},
      {&action_type(), R"({"name": "A", "steps": [{"command": "x"}]})",
       "invalid type: map, expected a tuple of size 2"},
      {&action_type(), R"({"name": "A", "steps": [["x"]]})",
       "invalid length 1, expected a tuple of size 2"},
      {&action_type(), R"({"name": "A", "disabled": [-1]})",
       "invalid value: integer `-1`, expected usize"},
      {&action_type(), R"({"name": "A", "disabled": [1.5]})",
       "invalid type: floating point `1.5`, expected usize"},
      {&action_type(), R"({"name": "A", "color": null})", "invalid type: null, expected a string"},
      {&flame_shape_type(), R"("oval")", nullptr},
      {&measurement_row_type(), R"({"id": 7, "values": {}})", nullptr},
      {&measurement_row_type(), R"({"id": 5000000000, "values": {"width": 3, "area": 9}})",
       nullptr},
      {&measurement_row_type(), "[7]",
       "invalid length 1, expected struct MeasurementLogRow with 2 elements"},
      {&flame_shape_type(), R"("Oval")",
       "unknown variant `Oval`, expected one of `parallel`, `toCenter`, `spread`, `oval`, "
       "`pointed`"},
  };
  for (const RecordCase &c : cases) {
    const auto read = read_value(*c.type, json::parse(c.input));
    if (c.error == nullptr) {
      // A failed read ends the whole test here, not just this case, since the next line
      // dereferences the result.
      ASSERT_TRUE(read) << c.input << ": " << read.error().text;
      // The second read is compared with the first one and not with the input text, because
      // reading normalises: an array becomes an object and left-out members gain their defaults.
      EXPECT_EQ(read_value(*c.type, write_value(*c.type, *read)), *read) << c.input;
    } else {
      EXPECT_THAT(read, HasErrorText(c.error)) << c.input;
    }
  }
}

// `count` values of `record` taken in the order of `keys`, padded with nulls.
std::string preset_array_of(const char *record, std::initializer_list<const char *> keys,
                            std::size_t count) {
  // The object is const, so each key has to be checked with contains() before it is looked up.
  const json object = json::parse(record);
  json values = json::array();
  // A key the record lacks still takes up its position as a null, which keeps later values in
  // their places. Keys past `count` are dropped: a count of 12 with the 13 export keys loses
  // tgaBits.
  for (const char *key : keys)
    if (values.size() < count)
      values.push_back(object.contains(key) ? object[key] : json());
  // Nulls are added only when `count` exceeds the number of keys. A count of 14 with 13 keys gives
  // one surplus null, which is enough to trigger the length refusal.
  while (values.size() < count)
    values.push_back(nullptr);
  return values.dump();
}

TEST(PresetRecords, ExportAndDocumentSettingsByPosition) {
  // The keys stand in the positional order of the record, which differs from the sorted order json
  // would iterate in. Exchanging width and height here would swap 800 and 600 and break the
  // comparison with the object form.
  const auto export_array = [](std::size_t count) {
    return preset_array_of(kExport,
                           {"format", "quality", "lossless", "transparency", "scale", "width",
                            "height", "lockAspect", "sizing", "metadata", "profile", "embedProfile",
                            "tgaBits"},
                           count);
  };
  // backgroundColor holds the seventh position although kDocument lacks it, so the array carries a
  // null there. Without that entry, unit and resolutionUnit would each be read one position too
  // early.
  const auto document_array = [](std::size_t count) {
    return preset_array_of(kDocument,
                           {"width", "height", "resolution", "mode", "depth", "background",
                            "backgroundColor", "unit", "resolutionUnit"},
                           count);
  };
  // A full-length array and the object must give the same value, so code that uses a read record
  // need not know which form it came in.
  EXPECT_EQ(read_value(export_settings_type(), json::parse(export_array(13))),
            read_value(export_settings_type(), json::parse(kExport)));
  // A null colour in the seventh position reads the same as a colour left out of the object.
  EXPECT_EQ(read_value(document_settings_type(), json::parse(document_array(9))),
            read_value(document_settings_type(), json::parse(kDocument)));
  // With two members gone, the refusal names quality, the first of them in field order. The empty
  // object shows that this is not alphabetical order: it reports format, although embedProfile
  // sorts earlier.
  json no_quality = json::parse(kExport);
  no_quality.erase("quality");
  no_quality.erase("width");
  // A short array names the full number of elements expected, while a long one only says that
  // fewer were expected. The counts 12 and 14 sit on either side of the 13 that are accepted.
  const std::pair<std::string, const char *> export_refusals[] = {
      {"{}", "missing field `format`"},
      {no_quality.dump(), "missing field `quality`"},
      {export_array(12),
       "invalid length 12, expected struct ExportPresetSettings with 13 elements"},
      {export_array(14), "invalid length 14, expected fewer elements in array"},
      {"null", "invalid type: null, expected struct ExportPresetSettings"},
  };
  for (const auto &[input, error] : export_refusals)
    EXPECT_THAT(read_value(export_settings_type(), json::parse(input)), HasErrorText(error))
        << input;
  // With 8 elements only resolutionUnit is absent, and it is required. With 10, the extra null is
  // refused for its position and not for its value.
  const std::pair<std::string, const char *> document_refusals[] = {
      {"{}", "missing field `width`"},
      {document_array(8), "invalid length 8, expected struct DocumentSettings with 9 elements"},
      // The seventh element is the optional colour: the read stops only at the eighth.
      {document_array(6), "invalid length 7, expected struct DocumentSettings with 9 elements"},
      {document_array(10), "invalid length 10, expected fewer elements in array"},
      {R"("HD")", "invalid type: string \"HD\", expected struct DocumentSettings"},
  };
  for (const auto &[input, error] : document_refusals)
    EXPECT_THAT(read_value(document_settings_type(), json::parse(input)), HasErrorText(error))
        << input;
}

TEST(PresetRecords, ActionsKeepStepsAndIndexSets) {
  const auto actions = deserialize_actions(json::parse(R"([{"name": "A",
      "steps": [["edit.fill", null]], "disabled": [2, 0, 2]}, {"name": "B"}])"));
  ASSERT_TRUE(actions);
  // The disabled indices are read as an ordered set, so [2, 0, 2] loses its duplicate and comes
  // back sorted. The steps keep their order.
  EXPECT_EQ((*actions)[0]["disabled"], json::parse("[0, 2]"));
  // The second half of a step may be null and stays in place. A step always has two parts, so
  // dropping the null would make it unreadable.
  EXPECT_TRUE((*actions)[0]["steps"][0][1].is_null());
  // The second action gives only its name. Left-out steps become an empty array and a left-out set
  // becomes null, so both members can be looked up without a check.
  EXPECT_EQ((*actions)[1]["steps"], json::array());
  EXPECT_TRUE((*actions)[1]["set"].is_null());
  EXPECT_EQ((*actions)[1]["color"], "");
  EXPECT_THAT(deserialize_actions(json::parse(R"({"name": "A"})")),
              HasErrorText("invalid type: map, expected a sequence"));

  // The preset store reads actions.json as text: a surplus element is the parser's error.
  const std::pair<const char *, const char *> text_refusals[] = {
      {R"([{"name":"A","steps":[["image.imageSize",{},1]]}])",
       "trailing characters at line 1 column 45"},
      {R"([["A",[],[],[],null,"",7]])", "trailing characters at line 1 column 24"},
      {R"([{"name":"A","steps":[["image.imageSize"]]}])",
       "invalid length 1, expected a tuple of size 2 at line 1 column 41"},
      {R"([{"name":"A","disabled":[1.0]}])",
       "invalid type: floating point `1.0`, expected usize at line 1 column 28"},
      {R"([{"name":"A","color":null}])",
       "invalid type: null, expected a string at line 1 column 25"},
      {R"([{"steps":[]}])", "missing field `name` at line 1 column 13"},
      {"[[]]", "invalid length 0, expected struct Action with 6 elements at line 1 column 3"},
  };
  // Reading from text adds the position where the parser stood when it gave up. A surplus element
  // is reported where it starts: in the first input the 1 after {} is the 45th character. A short
  // array is reported at its closing bracket, column 41 in the third input, and a missing field at
  // the closing brace. A value of the wrong type is reported at its last character: 1.0 fills
  // columns 26 to 28, so the column is 28.
  for (const auto &[text, error] : text_refusals)
    EXPECT_THAT(deserialize_actions_stream(text), HasErrorText(error)) << text;

  // 1e40 is finite as a double but above the 32-bit float maximum of about 3.4e38, so it narrows
  // to infinity. The read accepts it, and only writing turns it into null.
  const auto document =
      read_value(document_settings_type(), json::parse(with(kDocument, "resolution", "1e40")));
  ASSERT_TRUE(document);
  EXPECT_TRUE(write_value(document_settings_type(), *document)["resolution"].is_null());
}

} // namespace
