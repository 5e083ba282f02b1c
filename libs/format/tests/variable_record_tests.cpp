// Variables and data sets: the empty record, the tagged variable kinds with their defaults, the
// data values typed by their kind, and the reader's errors.

#include "codec/json_text.hpp"
#include "records/variable_specs.hpp"
#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using format::codec::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Parses and reads in one step; the tests below compare either the record it returns or the text
// of its error.
std::expected<doc::Variables, format::ReadError> read_variables_text(const std::string &text) {
  return format::codec::read_value<doc::Variables>(json::parse(text));
}

// Goes through `encode` and the text writer, so a comparison of its result covers key order and
// layout as well as the values.
std::string variables_text(const doc::Variables &v) {
  std::string text;
  format::codec::append_json_text(text, format::codec::encode(v));
  return text;
}

// The kind of the first definition as the model holds it: its members beside the name and layer.
json first_kind(const char *kind) {
  // The doubled braces are fmt's escape for single ones, so only the last `{}` is filled. `kind`
  // is pasted in as raw JSON and may be an object, an array or a bare string.
  auto read = read_variables_text(
      fmt::format(R"({{"defs": [{{"name": "v", "layer": 1, "kind": {}}}]}})", kind));
  // A failed read comes back as a JSON string holding the error text. The caller's comparison then
  // fails and prints the reason, and no missing value is dereferenced.
  if (!read)
    return json(read.error().text);
  // The model keeps a definition flat, with the kind's members beside `name` and `layer`. Erasing
  // those two from this copy leaves just the kind, for example `{"type": "visibility"}`.
  json def = read->defs.json()[0];
  def.erase("name");
  def.erase("layer");
  return def;
}

TEST(FormatVariables, EmptyRecordInEveryForm) {
  // No member is required at the top level: an empty object and an empty array both read as the
  // default record.
  EXPECT_THAT(read_variables_text("{}"), HasValue(doc::Variables{}));
  EXPECT_THAT(read_variables_text("[]"), HasValue(doc::Variables{}));
  // Defaults are written out in full, with the unset `active` as null and the two lists as empty
  // arrays.
  EXPECT_EQ(variables_text(doc::Variables{}),
            "{\n  \"defs\": [],\n  \"data_sets\": [],\n  \"active\": null\n}");
  // Zero is a real value for `active` and must not be confused with the unset state, which is
  // written as null.
  auto active = read_variables_text(R"({"active": 0})");
  ASSERT_THAT(active, HasValue());
  EXPECT_EQ(active->active, 0u);
}

TEST(FormatVariables, KindsReadWithTheirDefaults) {
  // What a `pixelReplacement` gets when nothing but its tag is given; the array cases below
  // replace these defaults from the left.
  const json pixel_default = json::parse(
      R"({"type": "pixelReplacement", "method": "fit", "align": "center", "clip": false})");
  EXPECT_EQ(first_kind(R"({"type": "pixelReplacement"})"), pixel_default);
  // In the array form the tag comes first, then method, align and clip by position. Members left
  // off the end take their defaults, so this one sets only the method.
  EXPECT_EQ(first_kind(R"(["pixelReplacement", "fill"])"),
            json::parse(R"({"type": "pixelReplacement", "method": "fill", "align": "center",
                            "clip": false})"));
  // A variant without data may also be written as a map with a single key whose value is null or
  // an empty map. Both spellings end up as the plain string in the model.
  EXPECT_EQ(first_kind(R"(["pixelReplacement", {"asIs": null}, {"topLeft": {}}, true])"),
            json::parse(R"({"type": "pixelReplacement", "method": "asIs", "align": "topLeft",
                            "clip": true})"));
  // `clip` belongs to `pixelReplacement` alone, so on a `visibility` kind it is dropped without an
  // error.
  EXPECT_EQ(first_kind(R"({"type": "visibility", "clip": true})"),
            json::parse(R"({"type": "visibility"})"));
  EXPECT_EQ(first_kind(R"(["textReplacement"])"), json::parse(R"({"type": "textReplacement"})"));
}

TEST(FormatVariables, FullRecordRoundTripsInKeyOrder) {
  // The input mixes the forms on purpose: keys out of order, a definition given as an array, a
  // data set with nothing but a name, and a variant given as a map. In the second data value
  // `value` stands before `kind` and must still be read as a boolean.
  auto read = read_variables_text(R"({"active": 1,
      "defs": [{"kind": {"type": "textReplacement"}, "layer": 7, "name": "title"},
               ["pic", 9, ["pixelReplacement", "conform", "bottomRight", true]]],
      "data_sets": [["only name"],
                    {"name": "set", "values": [
                      {"variable": "title", "kind": "text", "value": "Hello"},
                      {"value": true, "kind": {"visibility": null}, "variable": "v"},
                      {"variable": "pic", "kind": "pixels", "value": "a.png"}]}]})");
  ASSERT_THAT(read, HasValue());
  const std::string text = variables_text(*read);
  // The first definition gave `layer` before `name`, so this order can only come from the writer
  // and not from the input.
  EXPECT_LT(text.find("\"name\": \"title\""), text.find("\"layer\": 7"));
  EXPECT_LT(text.find("\"variable\": \"title\""), text.find("\"kind\": \"text\""));
  // The data set given as `["only name"]` gets an empty list of values, not a missing key.
  EXPECT_EQ(read->data_sets.json()[0]["values"], json::array());
  // The second pass starts from the writer's own text. Equal records show that nothing was lost,
  // and equal text shows that the written form is stable.
  auto again = read_variables_text(text);
  ASSERT_THAT(again, HasValue());
  EXPECT_EQ(*again, *read);
  EXPECT_EQ(variables_text(*again), text);
}

TEST(FormatVariables, TheModelsFlatDefinitionsAreWrittenNestedAndReadBackFlat) {
  doc::Variables variables;
  // Fills the model directly, without the reader, so no defaults have been applied yet: the first
  // definition has no `align`.
  variables.defs.json() = json::parse(R"([
      {"name": "photo", "layer": 4, "type": "pixelReplacement", "method": "fill", "clip": true},
      {"name": "title", "layer": 7, "type": "textReplacement"}])");
  variables.data_sets.json() = json::parse(
      R"([{"name": "Red", "values": [{"variable": "title", "kind": "text", "value": "Hi"}]}])");
  // Encoding gathers the flat members under `kind` and supplies the missing `align` as `center`,
  // so the written form is complete even when the model is not.
  const json written = format::codec::encode(variables);
  EXPECT_EQ(written["defs"][0]["kind"],
            json::parse(R"({"type": "pixelReplacement", "method": "fill", "align": "center",
                            "clip": true})"));
  EXPECT_EQ(written["defs"][1]["kind"], json::parse(R"({"type": "textReplacement"})"));
  auto read = read_variables_text(variables_text(variables));
  ASSERT_THAT(read, HasValue());
  // The definition read back is flat again but now holds `align`, so it is compared with a
  // spelled-out value and not with the model it started from.
  EXPECT_EQ(read->defs.json()[0],
            json::parse(R"({"name": "photo", "layer": 4, "type": "pixelReplacement",
                            "method": "fill", "align": "center", "clip": true})"));
  // `textReplacement` has no members to default, so this definition returns exactly as it was set.
  EXPECT_EQ(read->defs.json()[1], variables.defs.json()[1]);
  EXPECT_EQ(read->data_sets, variables.data_sets);
}

TEST(FormatVariables, ReaderErrors) {
  // Lengths are counted differently by level. A definition with too many elements asks for fewer,
  // while a kind counts only what follows its tag: `["visibility", true]` has length 1 where 0 is
  // expected. If several keys are missing, `name` is reported first, as `{"layer": 1}` shows. Data
  // values have no array form, and their kinds are `text` and `pixels`, not the `textReplacement`
  // and `pixelReplacement` of definitions. Whole floats such as 1.0 are refused for integers.
  const std::pair<const char *, const char *> cases[] = {
      {"3", "invalid type: integer `3`, expected struct Variables"},
      {"[[], [], null, 1]", "invalid length 4, expected fewer elements in array"},
      {R"({"active": -1})", "invalid value: integer `-1`, expected usize"},
      {R"({"active": 1.0})", "invalid type: floating point `1.0`, expected usize"},
      {R"({"active": "0"})", "invalid type: string \"0\", expected usize"},
      {R"({"defs": {}})", "invalid type: map, expected a sequence"},
      {R"({"defs": [1]})", "invalid type: integer `1`, expected struct VariableDef"},
      {R"({"defs": [["a", 1]]})", "invalid length 2, expected struct VariableDef with 3 elements"},
      {R"({"defs": [["a", 1, ["visibility"], 4]]})",
       "invalid length 4, expected fewer elements in array"},
      {R"({"defs": [{"layer": 1}]})", "missing field `name`"},
      {R"({"defs": [{"name": "a", "kind": ["visibility"]}]})", "missing field `layer`"},
      {R"({"defs": [{"name": "a", "layer": 1}]})", "missing field `kind`"},
      {R"({"defs": [{"name": 1, "layer": 1, "kind": ["visibility"]}]})",
       "invalid type: integer `1`, expected a string"},
      {R"({"defs": [{"name": "a", "layer": -1, "kind": ["visibility"]}]})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"defs": [{"name": "a", "layer": 1.5, "kind": ["visibility"]}]})",
       "invalid type: floating point `1.5`, expected u64"},
      {R"({"defs": [["a", 1, "visibility"]]})",
       "invalid type: string \"visibility\", expected internally tagged enum VarKind"},
      {R"({"defs": [["a", 1, {}]]})", "missing field `type`"},
      {R"({"defs": [["a", 1, []]]})", "missing field `type`"},
      {R"({"defs": [["a", 1, [0]]]})", "invalid type: integer `0`, expected variant identifier"},
      {R"({"defs": [["a", 1, ["Visibility"]]]})",
       "unknown variant `Visibility`, expected one of `visibility`, `textReplacement`, "
       "`pixelReplacement`"},
      {R"({"defs": [["a", 1, ["visibility", true]]]})",
       "invalid length 1, expected 0 elements in sequence"},
      {R"({"defs": [["a", 1, ["pixelReplacement", "fit", "center", false, 1]]]})",
       "invalid length 4, expected 3 elements in sequence"},
      {R"({"defs": [["a", 1, {"type": "pixelReplacement", "clip": 1}]]})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"defs": [["a", 1, {"type": "pixelReplacement", "method": "stretch"}]]})",
       "unknown variant `stretch`, expected one of `fit`, `fill`, `asIs`, `conform`"},
      {R"({"defs": [["a", 1, {"type": "pixelReplacement", "method": {"fill": 1}}]]})",
       "invalid type: integer `1`, expected unit"},
      {R"({"defs": [["a", 1, {"type": "pixelReplacement", "method": {}}]]})",
       "invalid value: map, expected map with a single key"},
      {R"({"defs": [["a", 1, {"type": "pixelReplacement", "align": 2}]]})",
       "invalid type: integer `2`, expected string or map"},
      {R"({"defs": [["a", 1, {"type": "pixelReplacement", "align": "middle"}]]})",
       "unknown variant `middle`, expected one of `topLeft`, `topCenter`, `topRight`, "
       "`centerLeft`, `center`, `centerRight`, `bottomLeft`, `bottomCenter`, `bottomRight`"},
      {R"({"data_sets": 1})", "invalid type: integer `1`, expected a sequence"},
      {R"({"data_sets": [1]})", "invalid type: integer `1`, expected struct DataSet"},
      {R"({"data_sets": [[]]})", "invalid length 0, expected struct DataSet with 2 elements"},
      {R"({"data_sets": [["a", [], 3]]})", "invalid length 3, expected fewer elements in array"},
      {R"({"data_sets": [{"values": []}]})", "missing field `name`"},
      {R"({"data_sets": [["a", [["v", "text", "x"]]]]})",
       "invalid type: sequence, expected struct DataValue"},
      {R"({"data_sets": [["a", [{"kind": "text", "value": "x"}]]]})", "missing field `variable`"},
      {R"({"data_sets": [["a", [{"variable": "v", "value": "x"}]]]})", "missing field `kind`"},
      {R"({"data_sets": [["a", [{"variable": "v", "kind": "text"}]]]})", "missing field `value`"},
      {R"({"data_sets": [["a", [{"variable": "v", "kind": "Text", "value": "x"}]]]})",
       "unknown variant `Text`, expected one of `visibility`, `text`, `pixels`"},
      {R"({"data_sets": [["a", [{"variable": "v", "kind": "visibility", "value": "x"}]]]})",
       "invalid type: string \"x\", expected a boolean"},
      {R"({"data_sets": [["a", [{"variable": "v", "kind": "pixels", "value": true}]]]})",
       "invalid type: boolean `true`, expected a string"},
  };
  // The input is streamed into the failure message, since the loop would otherwise not show which
  // case broke.
  for (const auto &[text, error] : cases)
    EXPECT_THAT(read_variables_text(text), HasErrorText(error)) << text;
}

} // namespace
