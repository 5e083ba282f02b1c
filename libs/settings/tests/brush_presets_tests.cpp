// The brush preset records: presets of exported files (from a value), stored presets and tip
// sizes of the preset store's group files (from JSON text, with repeated keys and positions),
// and the stored preset text writer.

#include "settings/brush_presets.hpp"
#include "settings/brush_settings.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;
using namespace settings;

// One input and its outcome, shared by the tables in these tests; some compare the whole error
// text, the last one just a part of it.
struct PresetTextCase {
  const char *input;
  const char *error; // null: reads
};

// Name and brush are the two required fields; the others fall back to the defaults checked here.
TEST(BrushPresets, ExportedPresetsTakeTheirDefaults) {
  auto read = deserialize_brush_presets(json::parse(R"([{"name": "Soft", "brush": {}}])"));
  ASSERT_THAT(read, HasValue());
  const json &preset = (*read)[0];
  EXPECT_EQ(preset["builtin"], false);
  EXPECT_EQ(preset["group"], "");
  EXPECT_EQ(preset["folder"], json::array());
  EXPECT_EQ(preset["captures"], json::parse(R"({"size": true, "toolSettings": true,
      "color": false})"));
  // An empty brush object inside a preset must read the same as an empty brush read by itself.
  EXPECT_EQ(preset["brush"], *deserialize_brush_settings(json::object()));
  // The array form may stop after the two required elements. Comparing with the first read shows
  // that object, array and text forms agree on the whole record.
  EXPECT_EQ(deserialize_brush_presets(json::parse(R"([["Soft", {}]])")), read);
  EXPECT_EQ(deserialize_brush_presets_stream(R"([{"name":"Soft","brush":{}}])"), read);
  // A file read into a value keeps the later of two equal keys; its text refuses them.
  EXPECT_THAT(deserialize_brush_presets(json::parse(R"([{"name":"A","name":"Soft","brush":{}}])")),
              HasValue());
  // Column 19 is the closing quote of the second "name".
  EXPECT_THAT(deserialize_brush_presets_stream(R"([{"name":"A","name":"Soft","brush":{}}])"),
              HasErrorText("duplicate field `name` at line 1 column 19"));

  // A default applies to an absent key, not to a null one, hence the refusals for a null group and
  // folder. Arrays must have at least the two required elements and at most the record's six: one
  // and seven both fail, with different texts.
  const PresetTextCase refusals[] = {
      {R"([{"name": "Soft", "brush": {}, "group": null}])",
       "invalid type: null, expected a string"},
      {R"([{"name": "Soft", "brush": {}, "folder": null}])",
       "invalid type: null, expected a sequence"},
      {R"([{"name": "Soft", "brush": {}, "builtin": "true"}])",
       "invalid type: string \"true\", expected a boolean"},
      {R"([{"name": "Soft"}])", "missing field `brush`"},
      {R"([["Soft"]])", "invalid length 1, expected struct BrushPreset with 6 elements"},
      {R"([["Soft", {}, false, "", [], {}, 7]])",
       "invalid length 7, expected fewer elements in array"},
      {"[3]", "invalid type: integer `3`, expected struct BrushPreset"},
      {"{}", "invalid type: map, expected a sequence"},
  };
  for (const PresetTextCase &c : refusals)
    EXPECT_THAT(deserialize_brush_presets(json::parse(c.input)), HasErrorText(c.error)) << c.input;
}

TEST(BrushPresets, StoredPresetsReadFromText) {
  const PresetTextCase cases[] = {
      {R"([{"name":"Ink","brush":{},"folder":["Inks","Wet"]}])", nullptr},
      {R"([["Ink",{}]])", nullptr},
      {R"([{"name":"Ink","brush":{},"tips":{"tip":null}}])", nullptr},
      {R"([{"name":"Ink","brush":{},"group":"x","builtin":true}])", nullptr},
      {"[]", nullptr},
      {R"([{"brush":{}}])", "missing field `name` at line 1 column 13"},
      {R"([{"name":"Ink"}])", "missing field `brush` at line 1 column 15"},
      {R"([{"name":"Ink","name":"Dry","brush":{}}])", "duplicate field `name` at line 1 column 21"},
      {"[{\"name\":\"Ink\",\n\"brush\":{\"size\":1,\"size\":2}}]",
       "duplicate field `size` at line 2 column 24"},
      {R"([{"name":"Ink","brush":{},"tips":null}])",
       "invalid type: null, expected struct TipRefs at line 1 column 37"},
      {R"([["Ink"]])",
       "invalid length 1, expected struct StoredPreset with 5 elements at line 1 column 8"},
      {R"([["Ink",{},{},[],{},5]])", "trailing characters at line 1 column 21"},
      {R"([{"name":"Ink","brush":{"spacing":"x"}}])",
       "invalid type: string \"x\", expected f32 at line 1 column 37"},
      {R"({"name":"Ink"})", "invalid type: map, expected a sequence at line 1 column 14"},
      {R"([{"name":"Ink","brush":{},}])", "trailing comma at line 1 column 27"},
  };
  for (const PresetTextCase &c : cases) {
    auto read = deserialize_stored_presets_stream(c.input);
    // Null selects the success check, since there is no text to compare with.
    if (c.error == nullptr)
      EXPECT_THAT(read, HasValue()) << c.input;
    else
      EXPECT_THAT(read, HasErrorText(c.error)) << c.input;
  }
  // Copies the preset out, because the read result is a temporary that ends with this statement.
  const json ink = (*deserialize_stored_presets_stream(R"([["Ink",{}]])"))[0];
  EXPECT_EQ(ink["tips"], json::parse(R"({"tip": null, "dualTip": null, "texture": null})"));
  EXPECT_EQ(ink["folder"], json::array());
  EXPECT_EQ(ink["brush"], *deserialize_brush_settings(json::object()));
}

// Both small records accept an object or an array that stops early, and each is tested inside the
// preset that carries it.
TEST(BrushPresets, CapturesAndTipReferences) {
  // One exported preset holding `captures`, and one stored preset holding `tips`.
  const auto captures_of = [](const std::string &captures) {
    // Everything around the inserted value is fixed, which is what keeps the columns expected
    // below predictable.
    return R"([{"name":"S","brush":{},"captures":)" + captures + "}]";
  };
  const auto tips_of = [](const std::string &tips) {
    return R"([{"name":"S","brush":{},"tips":)" + tips + "}]";
  };
  // Size and toolSettings default to true and color to false, so the rows set values that differ
  // from the default in at least one place. "Size": false has the wrong case and leaves size true.
  const std::pair<std::string, const char *> captures[] = {
      {"{}", R"({"size": true, "toolSettings": true, "color": false})"},
      {"[]", R"({"size": true, "toolSettings": true, "color": false})"},
      {R"({"color": true, "Size": false})",
       R"({"size": true, "toolSettings": true, "color": true})"},
      {"[false]", R"({"size": false, "toolSettings": true, "color": false})"},
      {"[false, false, true]", R"({"size": false, "toolSettings": false, "color": true})"},
  };
  for (const auto &[value, expected] : captures) {
    const auto read = deserialize_brush_presets(json::parse(captures_of(value)));
    // ASSERT leaves the test before the result is dereferenced; the same guard stands in the tips
    // loop.
    ASSERT_THAT(read, HasValue()) << value;
    EXPECT_EQ((*read)[0]["captures"], json::parse(expected)) << value;
  }
  // Array elements stand for tip, dualTip and texture, so a null in the middle skips the dual tip.
  // An empty string stays an empty string and is not turned into null.
  const std::pair<std::string, const char *> tips[] = {
      {R"({"tip":null,"texture":"x"})", R"({"tip": null, "dualTip": null, "texture": "x"})"},
      {R"(["a",null,"b"])", R"({"tip": "a", "dualTip": null, "texture": "b"})"},
      {R"({"tip":""})", R"({"tip": "", "dualTip": null, "texture": null})"},
  };
  for (const auto &[value, expected] : tips) {
    const auto read = deserialize_stored_presets_stream(tips_of(value));
    ASSERT_THAT(read, HasValue()) << value;
    EXPECT_EQ((*read)[0]["tips"], json::parse(expected)) << value;
  }

  const std::pair<std::string, const char *> parsed_refusals[] = {
      {captures_of(R"({"size":1})"), "invalid type: integer `1`, expected a boolean"},
      {captures_of(R"({"color":null})"), "invalid type: null, expected a boolean"},
      {captures_of("[true,true,false,true]"), "invalid length 4, expected fewer elements in array"},
  };
  for (const auto &[input, error] : parsed_refusals)
    EXPECT_THAT(deserialize_brush_presets(json::parse(input)), HasErrorText(error)) << input;
  // The fourth element starts at column 53. The text reader calls it trailing characters, where
  // the parsed reader above reports the length.
  EXPECT_THAT(deserialize_brush_presets_stream(captures_of("[true,true,false,true]")),
              HasErrorText("trailing characters at line 1 column 53"));
  // A tip reference takes a string or null; the 5 that breaks this sits at column 43.
  EXPECT_THAT(deserialize_stored_presets_stream(tips_of(R"({"dualTip":5})")),
              HasErrorText("invalid type: integer `5`, expected a string at line 1 column 43"));
}

TEST(BrushPresets, TipSizesReadFromText) {
  // Width and height must be written as integers from 0 to 4294967295. So 64.0 is refused for its
  // form, and -1 and 4294967296 for their value, each reported at the number's last character. An
  // entry needs exactly three elements in array form, because no field has a default here.
  const PresetTextCase cases[] = {
      {R"({"a":{"width":64,"height":32,"preview":""}})", nullptr},
      {R"({"a":[64,32,"p"]})", nullptr},
      {"{}", nullptr},
      {R"({"a":{"width":64.0,"height":32,"preview":""}})",
       "invalid type: floating point `64.0`, expected u32 at line 1 column 18"},
      {R"({"a":{"width":-1,"height":32,"preview":""}})",
       "invalid value: integer `-1`, expected u32 at line 1 column 16"},
      {R"({"a":{"width":4294967296,"height":32,"preview":""}})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 24"},
      {R"({"a":[64,32]})",
       "invalid length 2, expected struct TipInfo with 3 elements at line 1 column 12"},
      {R"({"a":[64,32,"p",1]})", "trailing characters at line 1 column 17"},
      {"[]", "invalid type: sequence, expected a map at line 1 column 2"},
  };
  for (const PresetTextCase &c : cases) {
    auto read = deserialize_tip_infos_stream(c.input);
    if (c.error == nullptr)
      EXPECT_THAT(read, HasValue()) << c.input;
    else
      EXPECT_THAT(read, HasErrorText(c.error)) << c.input;
  }
  // The outer keys are data rather than field names, so a repeated one is no error and the later
  // entry wins, unlike a repeated field inside a preset.
  auto repeated = deserialize_tip_infos_stream(R"({"a":[1,1,"first"],"a":[2,2,"second"]})");
  ASSERT_THAT(repeated, HasValue());
  EXPECT_EQ((*repeated)["a"]["preview"], "second");
}

TEST(BrushPresets, StoredPresetTextRoundTrips) {
  // The first preset gives the bare minimum and the second sets the optional parts, so the written
  // text shows what is left out and what is kept.
  auto presets = deserialize_stored_presets_stream(
      R"([["Plain",{}],{"name":"Wet","brush":{"spacing":0.1,"square":true},
          "tips":{"tip":"t1","texture":"t3"},"folder":["Inks","Wet"],
          "captures":{"color":true}}])");
  ASSERT_THAT(presets, HasValue());
  std::string text;
  // Appends the presets separated by commas but without enclosing brackets, which the last check
  // adds before reading the text back.
  write_stored_brush_presets(text, *presets);
  const std::string plain_brush = write_brush_settings_text((*presets)[0]["brush"]);
  // Cuts the text where the second preset begins; the + 1 keeps the brace that closes the first.
  // The plain preset is written with an empty "tips" object, and its default folder and captures
  // do not appear.
  EXPECT_EQ(text.substr(0, text.find("},{\"name\":\"Wet\"") + 1),
            R"({"name":"Plain","brush":)" + plain_brush + R"(,"tips":{}})");
  // Tips that are null are left out, but captures are written in full once they differ from the
  // default, including the two flags the input never gave.
  EXPECT_NE(text.find(R"("tips":{"tip":"t1","texture":"t3"},"folder":["Inks","Wet"],)"
                      R"("captures":{"size":true,"toolSettings":true,"color":true}})"),
            std::string::npos);
  // "square" is written when true and left out otherwise. Its place, between "aliased" and
  // "shapeDynamics", is checked in the next line.
  EXPECT_EQ(plain_brush.find("square"), std::string::npos);
  EXPECT_NE(text.find(R"("aliased":false,"square":true,"shapeDynamics")"), std::string::npos);
  // Pins the number format: 0.1 stays short instead of showing the digits of the nearest float,
  // and a whole number keeps its ".0".
  EXPECT_NE(plain_brush.find(R"("spacing":0.1,)"), std::string::npos);
  EXPECT_NE(plain_brush.find(R"("size":20.0,)"), std::string::npos);
  // Leaving out defaults must lose nothing, so reading the text back has to give the same presets.
  EXPECT_EQ(deserialize_stored_presets_stream("[" + text + "]"), presets);
}

TEST(BrushPresets, DynamicTextFormAndVersionField) {
  const std::string brush = write_brush_settings_text(*deserialize_brush_settings(json::object()));
  // Spells out a default dynamic as it is written: compact, with keys in a fixed order and the
  // curve as pairs of floats.
  EXPECT_NE(brush.find(R"({"jitter":0.0,"control":"off","fadeSteps":25,"minimum":0.0,)"
                       R"("curve":[[0.0,0.0],[1.0,1.0]]})"),
            std::string::npos);
  EXPECT_EQ(deserialize_brush_settings_stream(brush), deserialize_brush_settings(json::object()));

  // An object just opened: the version goes on a new line, indented by two spaces, with no comma
  // before it.
  std::string out = "{";
  PrettyObjectText first{out};
  write_version_field(first);
  EXPECT_EQ(out, "{\n  \"version\": 1");
  std::string later = "{\n  \"a\": 2";
  // Starts from an object that already has a member, which is why the expected text has a comma
  // before the new line.
  PrettyObjectText second{later, "  ", 1, true};
  write_version_field(second);
  EXPECT_EQ(later, "{\n  \"a\": 2,\n  \"version\": 1");
  EXPECT_TRUE(second.has_member);
}

TEST(BrushPresets, BrushSectionsReadFromText) {
  // These rows hold just the start or the core of each message and no position, so they are
  // matched by containment. Sections inside a brush read from text follow the same rules as
  // presets: repeated fields are refused, and a procedural pattern needs its three values in
  // either form. For "tip", "sampled" must carry data and so cannot be a bare string.
  const PresetTextCase cases[] = {
      {R"({"shapeDynamics":{},"scattering":[]})", nullptr},
      {R"({"texture":{"pattern":{"procedural":["dots",64,7]}}})", nullptr},
      {R"({"shapeDynamics":{"enabled":true,"enabled":false}})", "duplicate field `enabled`"},
      {R"({"texture":{"pattern":{"procedural":{"style":"dots","size":64}}}})",
       "missing field `seed`"},
      {R"({"texture":{"pattern":{"procedural":["dots",64]}}})",
       "invalid length 2, expected struct variant Pattern::Procedural with 3 elements"},
      {R"({"texture":{"pattern":"procedural"}})",
       "invalid type: unit variant, expected struct variant"},
      {R"({"scattering":{"count":1.5}})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"transfer":{"flow":{"fadeSteps":4294967296}}})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"tip":"sampled"})", "invalid type: unit variant, expected newtype variant"},
      {R"({"tip":{"brush":null}})",
       "unknown variant `brush`, expected one of `round`, `sampled`, `stored`"},
      {R"({"tip":5})", "expected value"},
      {R"({"locks":[true,true,true,true,true,true,true,true,true,true,true,true,true]})",
       "trailing characters"},
  };
  for (const PresetTextCase &c : cases) {
    auto read = deserialize_brush_settings_stream(c.input);
    if (c.error == nullptr)
      EXPECT_THAT(read, HasValue()) << c.input;
    else
      EXPECT_THAT(read, testing_support::HasErrorContaining(c.error)) << c.input;
  }
  // The array and object forms of a pattern must give equal brushes, not merely both succeed.
  EXPECT_EQ(
      deserialize_brush_settings_stream(R"({"texture":{"pattern":{"procedural":["dots",64,7]}}})"),
      deserialize_brush_settings_stream(
          R"({"texture":{"pattern":{"procedural":{"style":"dots","size":64,"seed":7}}}})"));
}

} // namespace
