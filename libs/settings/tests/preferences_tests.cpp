// The preferences record and its sections: defaults, both forms, the refusals with their texts, and
// value -> JSON -> value for every section.

#include "settings/color_settings.hpp"
#include "settings/preferences.hpp"
#include "settings/record_reader.hpp"
#include "settings/record_writer.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using namespace settings;

// Reads text that is expected to be accepted. A refusal marks the test as failed with the reader's
// message but does not stop it; the caller then gets a null value, and one that cannot go on with
// null has to assert on it.
json read_prefs(const char *text) {
  auto read = deserialize_preferences_ref(json::parse(text));
  EXPECT_TRUE(read) << text << ": " << (read ? "" : read.error().text);
  return read ? *read : json();
}

// An empty object, an empty array and an object of unknown keys must all give the same full
// record.
TEST(Preferences, EmptyFormsAndUnknownKeysGiveTheDefaultRecord) {
  const json defaults = default_preferences();
  // The size is tied to the array form: 35 members is also the longest array the reader takes, so
  // 36 elements are refused further down. A new member changes both numbers.
  EXPECT_EQ(defaults.size(), 35u);
  // Keys are matched with their case. "General" is an unknown key and not the general section, so
  // its value 5 is skipped instead of being refused as the wrong type.
  for (const char *text : {"{}", "[]", R"({"colorSettings": 1, "presets": {}, "General": 5})"})
    EXPECT_EQ(read_prefs(text), defaults) << text;
  EXPECT_EQ(defaults["tools"]["pressureCurve"], json::parse("[[0.0, 0.0], [1.0, 1.0]]"));
  // The raw string needs the ~ delimiter because the path ends in a parenthesis followed by a
  // quote, which would close a plain raw string early.
  EXPECT_EQ(defaults["scratchDisks"]["disks"],
            json::parse(R"~([{"enabled": true, "path": "(system temp)"}])~"));
  EXPECT_EQ(defaults["interface"]["language"], "zh-hans");
  // Null is the stored default here, so the member is present in the record with no choice made.
  EXPECT_TRUE(defaults["performance"]["renderingMode"].is_null());
  EXPECT_EQ(defaults["rawDefaults"]["bitDepth"], "16");
  EXPECT_EQ(defaults["shortcutSet"], "");
  EXPECT_TRUE(defaults["panelLayout"].is_null());
}

// Each input is valid JSON with a fault in its shape or values, and the message must match in
// full.
TEST(Preferences, RefusesEachFaultWithTheReadersText) {
  // When an input has two faults, the first in key order is reported: the parsed object is sorted,
  // so export is read before tools and the -1 is named, not the overscroll value written ahead of
  // it. The number rows sit at the edges of u32: 4294967296 is one above the largest value, and
  // 1000.0 is refused for being a floating point number although it is whole.
  const std::pair<const char *, const char *> cases[] = {
      {"null", "invalid type: null, expected struct Preferences"},
      {"5", "invalid type: integer `5`, expected struct Preferences"},
      {R"({"general": null})", "invalid type: null, expected struct General"},
      {R"({"shortcutSet": null})", "invalid type: null, expected a string"},
      {R"({"workspaceLocked": "yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"tools": {"overscroll": 1}, "export": {"jpegQuality": -1}})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"shortcuts": {"file.new": 5}})", "invalid type: integer `5`, expected a string"},
      {R"({"shortcuts": []})", "invalid type: sequence, expected a map"},
      {R"({"userDictionary": {}})", "invalid type: map, expected a sequence"},
      {R"({"tools": {"nudgeBundlePauseMs": 4294967296}})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"tools": {"nudgeBundlePauseMs": 1000.0}})",
       "invalid type: floating point `1000.0`, expected u32"},
      {R"({"tools": {"pressureCurve": [[0, 0, 0]]}})",
       "invalid length 3, expected fewer elements in array"},
      {R"({"tools": {"pressureCurve": [0, 1]}})",
       "invalid type: integer `0`, expected a tuple of size 2"},
      {R"({"tools": {"rightClickWithPaintingTools": "Erase"}})",
       "unknown variant `Erase`, expected `brushPicker` or `erase`"},
      {R"({"tools": {"rightClickWithPaintingTools": {"erase": 1}}})",
       "invalid type: integer `1`, expected unit"},
      {R"({"general": {"imageInterpolation": "automatic"}})",
       "unknown variant `automatic`, expected one of `bicubicAutomatic`, `nearestNeighbor`, "
       "`bilinear`, `bicubic`, `bicubicSmoother`, `bicubicSharper`, `preserveDetails`"},
      {R"({"interface": {"uiScale": 100}})", "invalid type: integer `100`, expected string or map"},
      {R"({"interface": {"darkTheme": "proLight"}})",
       "unknown variant `proLight`, expected one of `pro`, `proMedium`, `studio`, "
       "`solarizedDark`, `adwaitaDark`, `breezeDark`, `softDark`"},
      {R"({"cursors": {"other": "normalTip"}})",
       "unknown variant `normalTip`, expected `standard` or `precise`"},
      {R"({"rawDefaults": {"bitDepth": 16}})",
       "invalid type: integer `16`, expected string or map"},
      {R"({"unitsAndRulers": {"screenResolution": "72"}})",
       "invalid type: string \"72\", expected f64"},
      {R"({"scratchDisks": {"disks": [5]}})",
       "invalid type: integer `5`, expected struct ScratchDisk"},
      {R"({"scriptEvents": null})", "invalid type: null, expected struct ScriptEvents"},
      {R"({"scriptEvents": {"bindings": [["export", null, [], "x", 1]]}})",
       "invalid length 5, expected fewer elements in array"},
      {R"({"scriptEvents": {"bindings": [{"event": null}]}})",
       "invalid type: null, expected a string"},
      {R"({"menus": {"colors": {"edit.fill": 1}}})",
       "invalid type: integer `1`, expected a string"},
      {R"({"transparencyAndGamut": ["none", "dark", "#fff", "#000", "#f00", 40, 1]})",
       "invalid length 7, expected fewer elements in array"},
  };
  for (const auto &[input, error] : cases)
    EXPECT_THAT(deserialize_preferences_ref(json::parse(input)), HasErrorText(error)) << input;
  // One element more than the record has members. A null in first place would by itself be refused
  // as the general section, so getting the length message shows that the length is judged before
  // the elements.
  json too_long = json::array();
  for (int i = 0; i < 36; ++i)
    too_long.push_back(nullptr);
  EXPECT_THAT(deserialize_preferences_ref(too_long),
              HasErrorText("invalid length 36, expected fewer elements in array"));
}

// Builds arrays from the default record in section order and reads them back, first a short one,
// then one that reaches panelLayout, then one with a null where a section belongs.
TEST(Preferences, ArrayFormFillsByPositionAndStoresNullOnlyInJsonMembers) {
  const json defaults = default_preferences();
  json sections = json::array();
  // The position of a section in the array form is its position in preference_sections(), so
  // changing that order changes what existing arrays mean. The key is turned into a std::string
  // for the lookup.
  for (const SectionEntry &section : preference_sections())
    sections.push_back(defaults[std::string(section.key)]);
  json positional = json::array();
  // Fifteen elements fill positions 0 to 14, and the members after them are left to their
  // defaults. Position 14 is the type section, which the next lines depend on.
  for (std::size_t i = 0; i < 15; ++i)
    positional.push_back(sections[i]);
  // The member recentFonts takes JSON of another shape than a list, so the number must come back
  // as it was given.
  positional[14]["recentFonts"] = 3u;
  EXPECT_EQ(read_prefs(positional.dump().c_str())["type"]["recentFonts"], 3);

  // The 18 sections are followed by nine further members in their fixed order and then by a null,
  // 28 elements in all. The null therefore falls at position 27, on panelLayout.
  json with_layout = sections;
  for (const char *key : {"shortcuts", "alternateShortcuts", "shortcutSets", "shortcutSet", "menus",
                          "toolbar", "userDictionary", "workspaces", "workspaceLocked"})
    with_layout.push_back(defaults[key]);
  // This member stores plain JSON, so null is an acceptable value for it.
  with_layout.push_back(nullptr);
  ASSERT_EQ(with_layout.size(), 28u);
  EXPECT_TRUE(read_prefs(with_layout.dump().c_str())["panelLayout"].is_null());
  // The same null in the place of a section is refused, because a section must be an object or an
  // array.
  positional[0] = nullptr;
  EXPECT_THAT(deserialize_preferences_ref(positional),
              HasErrorText("invalid type: null, expected struct General"));
}

// Looks at how single sections fill their members: short arrays, misspelt keys, empty lists and
// the map form of an enum.
TEST(Preferences, SectionsReadAsTheirSpecGives) {
  // Three elements set the first three members of the section. The later animatedZoom is not
  // reached and keeps its default, true.
  const json general = read_prefs(R"({"general": ["system", "bilinear", true]})")["general"];
  EXPECT_EQ(general["colorPicker"], "system");
  EXPECT_EQ(general["imageInterpolation"], "bilinear");
  EXPECT_TRUE(general["beepWhenDone"].get<bool>());
  EXPECT_TRUE(general["animatedZoom"].get<bool>());

  // "Overscroll" differs in case from the real key and is skipped, so overscroll stays true. An
  // empty pressureCurve is a value in its own right and does not bring back the default curve, and
  // {"erase": null} is stored in its short form "erase".
  const json tools = read_prefs(R"({"tools": {"Overscroll": false, "pressureCurve": [],
      "rightClickWithPaintingTools": {"erase": null}}})")["tools"];
  EXPECT_TRUE(tools["overscroll"].get<bool>());
  EXPECT_EQ(tools["pressureCurve"], json::array());
  EXPECT_EQ(tools["rightClickWithPaintingTools"], "erase");

  // An empty list given explicitly stays empty. The default disk entry is used when the key is
  // missing.
  const json disks = read_prefs(R"({"scratchDisks": {"disks": []}})")["scratchDisks"];
  EXPECT_EQ(disks["disks"], json::array());
  // The binding's array holds event, script and steps in that order. The fourth member, name, is
  // missing and becomes an empty string.
  const json binding =
      read_prefs(R"({"scriptEvents": {"bindings": [["export", null, 3]]}})")["scriptEvents"];
  EXPECT_EQ(binding["bindings"][0], json::parse(R"({"event": "export", "script": null,
      "steps": 3, "name": ""})"));
  // Two elements set the first two members, and effectCacheMb shows the default 768 for a position
  // that was not given.
  const json perf = read_prefs(R"({"performance": [1024, 10]})")["performance"];
  EXPECT_EQ(perf["memoryUsageMb"], 1024);
  EXPECT_EQ(perf["historyStates"], 10);
  EXPECT_EQ(perf["effectCacheMb"], 768);
}

// A value of each section away from its defaults survives the writer and the reader.
TEST(Preferences, EverySectionRoundTripsThroughJson) {
  // Each section needs at least one value away from its default, or the comparison in the loop
  // below fails. The text also covers edges: 4294967295 is the largest u32, the transparency array
  // has its full six elements, and bitDepth uses the map form.
  const char *changed = R"({
    "general": {"colorPicker": "system", "imageInterpolation": "preserveDetails"},
    "interface": {"theme": "studio", "favoriteThemes": ["pro", "pro", "classic"],
                  "uiScale": "100", "canvasCustomColor": "red", "language": ""},
    "workspace": {"largeTabs": true},
    "tools": {"pressureCurve": [[0.25, 0.5], [0.1, 1]], "nudgeBundlePauseMs": 4294967295},
    "historyLog": {"enabled": true, "destination": "both", "filePath": "/tmp/log.txt"},
    "fileHandling": {"recentFiles": ["/a.png", "/b.tif"], "autosaveMinutes": 0},
    "export": {"quickExportFormat": "jpg", "metadata": "all", "jpegQuality": 1000},
    "performance": {"renderingMode": "gpu", "gpuBackend": "vulkan"},
    "scratchDisks": {"disks": [{"path": "/scratch", "enabled": false}]},
    "cursors": {"painting": "fullSizeTip", "brushPreviewColor": ""},
    "transparencyAndGamut": ["none", "dark", "#fff", "#000", "#ff0000", 40],
    "unitsAndRulers": {"rulers": "inches", "printResolution": -1, "gutter": 0.5},
    "guidesGridAndSlices": {"gridUnit": "percent", "subdivisions": 9},
    "plugIns": {"additionalPluginsFolder": "/nowhere"},
    "type": {"textEngine": "eastAsian", "fontPreview": "extraLarge"},
    "enhancedControls": [false],
    "rawDefaults": {"colorSpace": "srgb", "bitDepth": {"8": null}, "resolution": 240.5},
    "integrations": {"allowAgentControl": false, "controlPort": 7000},
    "shortcuts": {"file.new": "Cmd+N"},
    "alternateShortcuts": {"file.open": ["Ctrl+O", "F2"]},
    "shortcutSets": {"Mine": {"shortcuts": {"edit.undo": "Ctrl+Z"}}},
    "shortcutSet": "Mine",
    "menus": {"hidden": ["edit.fill"], "colors": {"file.new": "red"}},
    "toolbar": {"order": ["move", "brush"]},
    "userDictionary": ["Sorvanta"],
    "workspaces": {"Paint": {"panels": [1, 2]}},
    "workspaceLocked": true,
    "panelLayout": {"dock": "left"},
    "dialogs": {"levels": null},
    "brushPicker": [1], "lastBrush": "soft", "toolOptions": 4, "selectedTool": "brush",
    "viewExtras": false,
    "scriptEvents": {"enabled": true, "bindings": [{"event": "print", "script": "/s.js"}]}
  })";
  // read_prefs returns null after a refusal without ending the test, so the assertion below has to
  // do it before the record is used.
  const json read = read_prefs(changed);
  ASSERT_FALSE(read.is_null());
  const json written = serialize_preferences(read);
  EXPECT_EQ(written.size(), 35u);
  // Going through the dumped text, and not just the JSON value, also checks that the numbers
  // survive being printed and parsed.
  EXPECT_EQ(read_prefs(written.dump().c_str()), read);
  // The loop checks the sections one by one: the test text really changed the section, and reading
  // the written section by its own type gives the same value as reading the whole record.
  for (const SectionEntry &section : preference_sections()) {
    const std::string key(section.key);
    EXPECT_NE(read[key], default_preferences()[key]) << key << " kept only defaults";
    EXPECT_EQ(read_value(*section.type, written[key]), read[key]) << key;
  }
  // Curve points are held in single precision. The input 0.1 becomes the nearest float, which is
  // 0.10000000149011612 when widened to double; 0.25 and 0.5 in the other point are exact and
  // would not show this.
  EXPECT_EQ(written["tools"]["pressureCurve"][1][0].get<double>(), 0.10000000149011612);
  // The input was {"8": null}, and the writer puts out the short form.
  EXPECT_EQ(written["rawDefaults"]["bitDepth"], "8");
  EXPECT_EQ(written["interface"]["uiScale"], "100");
}

// JSON has no notation for NaN, so the writer puts null in its place. The f64 reader does not take
// null, and a record holding such a number can therefore be written but not read back.
TEST(Preferences, NonFiniteFloatsAreWrittenAsNullAndNoLongerRead) {
  json prefs = default_preferences();
  // The value is put straight into the record, since JSON text could not carry it through the
  // reader.
  prefs["unitsAndRulers"]["columnWidth"] = std::numeric_limits<double>::quiet_NaN();
  const json written = serialize_preferences(prefs);
  EXPECT_TRUE(written["unitsAndRulers"]["columnWidth"].is_null());
  EXPECT_THAT(deserialize_preferences_ref(written),
              HasErrorText("invalid type: null, expected f64"));
}

// Covers skipped keys at two depths and the exact text of small written parts.
TEST(Preferences, WrittenEmptyListsNullBindingsAndKeyOrder) {
  const json read = read_prefs(R"({"scratchDisks": {"disks": []}, "Type": {"recentFonts": 3},
      "historyLog": {"enabled": true, "colour": 1},
      "scriptEvents": {"bindings": [{"event": "print"}]}})");
  // "Type" is not the type section, so its recentFonts value is dropped and the section equals its
  // default. The unknown "colour" inside historyLog is likewise skipped without disturbing enabled
  // beside it.
  EXPECT_EQ(read["type"], default_preferences()["type"]);
  EXPECT_EQ(read["historyLog"]["enabled"], true);
  const json written = serialize_preferences(read);
  EXPECT_EQ(written["scratchDisks"].dump(), R"({"disks":[]})");
  EXPECT_EQ(written["shortcutSets"].dump(), "{}");
  // The binding was given with an event alone. The writer still puts out all four keys, with null
  // for script and steps and an empty string for name.
  EXPECT_EQ(written["scriptEvents"]["bindings"][0].dump(),
            R"({"event":"print","name":"","script":null,"steps":null})");
  // The positions in the text show the sorted order of the top-level keys. The quotes are part of
  // the search, so a longer name containing the word does not match.
  const std::string text = written.dump();
  EXPECT_LT(text.find(R"("alternateShortcuts")"), text.find(R"("brushPicker")"));
  EXPECT_LT(text.find(R"("brushPicker")"), text.find(R"("cursors")"));
}

// Runs the colour settings through the same ground as the preferences: defaults, both forms,
// refusals and a NaN.
TEST(ColorSettings, DefaultsFormsAndRefusals) {
  const json defaults = default_color_settings();
  EXPECT_EQ(defaults.size(), 14u);
  // The gamma is single precision, so 1.45 prints as the double nearest to its float,
  // 1.4500000476837158.
  EXPECT_EQ(defaults["blendTextGamma"].dump(), "1.4500000476837158");
  EXPECT_EQ(deserialize_color_settings(json::object()), defaults);
  EXPECT_EQ(deserialize_color_settings(json::array()), defaults);
  // One element fills the first member, workingRgb, and the rest of the record is left to the
  // defaults.
  auto p3 = deserialize_color_settings(json::parse(R"(["display-p3"])"));
  ASSERT_TRUE(p3);
  EXPECT_EQ((*p3)["workingRgb"], "display-p3");
  // An integer is accepted where an f32 is expected, and the unknown key "x" is ignored whatever
  // its value.
  auto gamma = deserialize_color_settings(json::parse(R"({"blendTextGamma": 2, "x": [1]})"));
  ASSERT_TRUE(gamma);
  EXPECT_EQ((*gamma)["blendTextGamma"].get<double>(), 2.0);
  EXPECT_EQ(deserialize_color_settings(serialize_color_settings(defaults)), defaults);

  // The row of numbers has 15 elements for 14 members. Its integers would also be refused as
  // policies, yet the length is what gets reported, so it is judged first here too.
  const std::pair<const char *, const char *> cases[] = {
      {R"({"blendTextGamma": "2"})", "invalid type: string \"2\", expected f32"},
      {R"({"blendTextGamma": true})", "invalid type: boolean `true`, expected f32"},
      {R"({"policyRgb": "Convert"})",
       "unknown variant `Convert`, expected one of `preserve`, `convert`, `off`"},
      {R"({"policyRgb": 1})", "invalid type: integer `1`, expected string or map"},
      {R"({"bpc": "yes"})", "invalid type: string \"yes\", expected a boolean"},
      {"[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15]",
       "invalid length 15, expected fewer elements in array"},
      {"null", "invalid type: null, expected struct ColorSettings"},
  };
  for (const auto &[input, error] : cases)
    EXPECT_THAT(deserialize_color_settings(json::parse(input)), HasErrorText(error)) << input;
  // The NaN is placed directly in the record. What the writer makes of it must no longer pass as
  // valid colour settings.
  json nan = defaults;
  nan["blendTextGamma"] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(is_valid_color_settings(serialize_color_settings(nan)));
}

} // namespace
