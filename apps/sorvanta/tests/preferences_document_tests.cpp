// preferences.json as one document: its forms, the common reading rules, the syntax errors with
// their positions, and the default record.

#include "app/preferences.hpp"

#include "preferences_test_support.hpp"
#include "settings/preferences.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using prefs_testing::error_of;
using prefs_testing::nested_arrays;
using prefs_testing::record_of;
using prefs_testing::value_at;

// Treats preferences.json as one text and fixes what loads, what is refused and with which
// message. Most tests pass a text to a support helper: record_of gives the canonical JSON,
// value_at one value within it, and error_of the message without its position, or "(read)" when
// the text loads. Cases pair a text with the expected message, so a change of wording or of the
// order in which faults are found shows up here. One test calls load_preferences directly to check
// line and column.
struct DocumentCase {
  std::string text;
  std::string error; // "(read)": the text reads
};

TEST(PreferencesDocument, FormsThatReadAsTheDefaultRecord) {
  const json defaults = app::canonical_record(app::default_preferences());
  // Keys that match no member leave no trace in the record, whatever they hold: "General" differs
  // from "general" by case, so its odd content does no harm. White space around the document is
  // allowed too.
  for (const char *text :
       {"{}", "[]", " { } ", "[ ]", "{}\n\n", "\t\r\n[]", R"({"General": {"x": [1, {"y": null}]}})",
        R"({"colorSettings": 1, "version": "2", "presets": {}})"})
    EXPECT_EQ(record_of(text), defaults) << text;
}

TEST(PreferencesDocument, WholeDocumentRefusals) {
  // A byte order mark is not skipped and counts as a bad value. "nul" runs out of input while
  // "nulL" has a wrong letter, so their messages differ. A repeated record field is an error even
  // when both values are equal, unlike a repeated key in a map, where the last one wins.
  const DocumentCase cases[] = {
      {"", "EOF while parsing a value"},
      {"  \n\t", "EOF while parsing a value"},
      {"\xEF\xBB\xBF{}", "expected value"},
      {"x", "expected value"},
      {"{}x", "trailing characters"},
      {"{} {}", "trailing characters"},
      {"[] ]", "trailing characters"},
      {"null", "invalid type: null, expected struct Preferences"},
      {"true", "invalid type: boolean `true`, expected struct Preferences"},
      {"12", "invalid type: integer `12`, expected struct Preferences"},
      {"-1.5", "invalid type: floating point `-1.5`, expected struct Preferences"},
      {R"("{}")", "invalid type: string \"{}\", expected struct Preferences"},
      {"nul", "EOF while parsing a value"},
      {"nulL", "expected ident"},
      {R"({"general": null})", "invalid type: null, expected struct General"},
      {R"({"shortcutSet": "a", "shortcutSet": "a"})", "duplicate field `shortcutSet`"},
      {R"({"general": {}, "general": {}})", "duplicate field `general`"},
      // The first error ends the read: the later fault is never reached.
      {R"({"workspaceLocked": 1, "general": null, "x": })",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"general": {}, "x": })", "expected value"},
  };
  for (const DocumentCase &c : cases)
    EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

TEST(PreferencesDocument, ArrayFormFillsTheFieldsByPosition) {
  // 22 elements: "general" to "shortcutSet"; the rest keep their defaults.
  std::string text = "[{}, {\"systemTitleBar\": true}";
  // Here i counts elements from 1, and two are already written. Elements 19 to 21 are maps, which
  // refuse an array and so get objects; the others accept an empty array as a record or list.
  // "mine" then becomes element 22.
  for (int i = 3; i <= 21; ++i)
    text += i == 19 ? R"(, {"file.print": "Cmd+P"})" : (i == 20 || i == 21) ? ", {}" : ", []";
  text += R"(, "mine"])";
  const json record = record_of(text);
  const json defaults = app::canonical_record(app::default_preferences());
  EXPECT_EQ(record["interface"]["systemTitleBar"], true);
  EXPECT_EQ(record["shortcuts"], json::parse(R"({"file.print": "Cmd+P"})"));
  EXPECT_EQ(record["shortcutSet"], "mine");
  // menus and scriptEvents lie beyond the 22 elements, so they keep their defaults.
  EXPECT_EQ(record["menus"], defaults["menus"]);
  EXPECT_EQ(record["scriptEvents"], defaults["scriptEvents"]);
  EXPECT_TRUE(app::load_preferences(text)->interface.system_title_bar);

  std::string full = "[";
  // Here i counts from 0, so the maps are 18 to 20, 25 and 28, the string is 21 and the boolean
  // 26. The test for 28 comes before the one for i >= 27, which would otherwise give it null. The
  // last element, 34, is scriptEvents: a record, which refuses the null it gets.
  for (int i = 0; i < 35; ++i)
    full += i == 0                                       ? "{}"
            : (i >= 18 && i <= 20) || i == 25 || i == 28 ? ", {}"
            : i == 21                                    ? ", \"\""
            : i == 26                                    ? ", false"
            : i >= 27                                    ? ", null"
                                                         : ", []";
  EXPECT_EQ(error_of(full + "]"), "invalid type: null, expected struct ScriptEvents");
  // Cuts the text at the last comma, dropping the final null, and puts an empty object there. The
  // result has 35 elements that each leave their member at its default.
  const std::string whole = full.substr(0, full.rfind(',')) + ", {}";
  EXPECT_EQ(record_of(whole + "]"), defaults);
  // A 36th element is reported as trailing characters, a lone comma as a trailing comma, and a
  // missing bracket as the end of input within a list.
  EXPECT_EQ(error_of(whole + ", {}]"), "trailing characters");
  EXPECT_EQ(error_of(whole + ",]"), "trailing comma");
  EXPECT_EQ(error_of(whole), "EOF while parsing a list");
}

TEST(PreferencesDocument, NestingLimitCountsFromTheDocumentButNotSkippedValues) {
  // No member takes "unknown", so its value is skipped without counting depth. lastBrush is kept
  // as JSON, so the same 200 levels are too many there.
  EXPECT_EQ(error_of(R"({"unknown": )" + nested_arrays(200) + "}"), "(read)");
  EXPECT_EQ(error_of(R"({"lastBrush": )" + nested_arrays(200) + "}"), "recursion limit exceeded");
  // The document object is level 1: 126 arrays beneath it make 127 levels, the most there is.
  EXPECT_EQ(value_at(R"({"lastBrush": )" + nested_arrays(126) + "}", "/lastBrush"),
            json::parse(nested_arrays(126)));
  // With the document object, 127 arrays make 128 levels, one over the limit.
  EXPECT_EQ(error_of(R"({"lastBrush": )" + nested_arrays(127) + "}"), "recursion limit exceeded");
  // A skipped value still has to be well-formed.
  EXPECT_EQ(error_of(R"({"unknown": )" + nested_arrays(200).substr(1) + "}"),
            "expected `,` or `}`");
  EXPECT_EQ(error_of(R"({"unknown": [1,]})"), "trailing comma");
  EXPECT_EQ(error_of(R"({"unknown": {"a" 1}})"), "expected `:`");
  // Escapes are checked even in a string that is thrown away.
  EXPECT_EQ(error_of(R"({"unknown": "\q"})"), "invalid escape");
}

TEST(PreferencesDocument, SyntaxErrorsWithTheirTexts) {
  const DocumentCase cases[] = {
      {R"({"userDictionary": ["a", "b")", "EOF while parsing a list"},
      {R"({"userDictionary": ["a" "b"]})", "expected `,` or `]`"},
      {R"({"userDictionary": ["a",]})", "trailing comma"},
      {R"({"general": {})", "EOF while parsing an object"},
      {R"({"general" {}})", "expected `:`"},
      {R"({"general": {} "x": 1})", "expected `,` or `}`"},
      {R"({"general": {},})", "trailing comma"},
      {R"({general: {}})", "key must be a string"},
      {R"({"shortcutSet": "abc)", "EOF while parsing a string"},
      {R"({"shortcutSet": )", "EOF while parsing a value"},
      {R"({"shortcutSet": "a\x"})", "invalid escape"},
      {R"({"shortcutSet": "\u12G4"})", "invalid escape"},
      {R"({"shortcutSet": "\ud800"})", "unexpected end of hex escape"},
      {R"({"shortcutSet": "\ud800\u0041"})", "lone leading surrogate in hex escape"},
      {R"({"shortcutSet": "\udc00"})", "lone leading surrogate in hex escape"},
      {"{\"shortcutSet\": \"a\tb\"}",
       "control character (\\u0000-\\u001F) found while parsing a string"},
      {"{\"shortcutSet\": \"\xff\"}", "invalid unicode code point"},
      {"{\"shortcutSet\": \"\xc0\xaf\"}", "invalid unicode code point"},
      {"{\"shortcutSet\": \"\xed\xa0\x80\"}", "invalid unicode code point"},
      {"{\"shortcutSet\": \"\xe2\x82\"}", "invalid unicode code point"},
      {R"({"lastBrush": 01})", "invalid number"},
      {R"({"lastBrush": -})", "invalid number"},
      {R"({"lastBrush": 1.})", "invalid number"},
      {R"({"lastBrush": 1e+})", "invalid number"},
      {R"({"lastBrush": 1e400})", "number out of range"},
      {R"({"lastBrush": tru})", "expected ident"},
      {R"({"lastBrush": +1})", "expected value"},
      {R"({"lastBrush": [1] // note
})",
       "expected `,` or `}`"},
  };
  for (const DocumentCase &c : cases)
    EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

TEST(PreferencesDocument, ErrorsNameTheLineAndByteColumn) {
  auto read = app::load_preferences("{\n  \"general\": null\n}");
  ASSERT_FALSE(read);
  // The column is that of the last byte of the refused value: two spaces, nine bytes for the
  // quoted key, a colon and a space make 13, and null ends at 17.
  EXPECT_EQ(read.error().text, "invalid type: null, expected struct General at line 2 column 17");
  read = app::load_preferences("{}\n x");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text, "trailing characters at line 2 column 2");
  read = app::load_preferences("");
  ASSERT_FALSE(read);
  // No byte has been read, so the column is 0 while lines still count from 1.
  EXPECT_EQ(read.error().text, "EOF while parsing a value at line 1 column 0");
}

TEST(PreferencesDocument, TopLevelValuesOfTheirOwnKinds) {
  EXPECT_EQ(value_at(R"({"workspaceLocked": true})", "/workspaceLocked"), true);
  // Compares only the first 13 characters, the length of "invalid type:", because the rest names
  // the value found.
  for (const char *bad : {"1", R"("true")", "null"})
    EXPECT_EQ(error_of(std::string(R"({"workspaceLocked": )") + bad + "}").substr(0, 13),
              "invalid type:")
        << bad;
  EXPECT_EQ(value_at(R"({"userDictionary": []})", "/userDictionary"), json::array());
  EXPECT_EQ(value_at(R"({"userDictionary": ["a", "b", "a"]})", "/userDictionary"),
            json::parse(R"(["a", "b", "a"])"));
  EXPECT_EQ(error_of(R"({"userDictionary": null})"), "invalid type: null, expected a sequence");
  EXPECT_EQ(error_of(R"({"userDictionary": "a"})"),
            "invalid type: string \"a\", expected a sequence");
  // dialogs is a map with free keys, so a repeat replaces the earlier value, and the array form
  // that records allow is refused.
  EXPECT_EQ(value_at(R"({"dialogs": {"a": 1, "a": 2}})", "/dialogs"), json::parse(R"({"a": 2})"));
  EXPECT_EQ(error_of(R"({"dialogs": []})"), "invalid type: sequence, expected a map");
  // Equality here does not tell number kinds apart, since the JSON library compares integers and
  // floating point by value; the kinds are checked separately below.
  for (const char *kept : {"null", "42", R"({"b": [1, -2, 3.5, "x", {}], "a": null})", "-0"}) {
    const json value = value_at(std::string(R"({"selectedTool": )") + kept + "}", "/selectedTool");
    EXPECT_EQ(value, json::parse(kept)) << kept;
  }
  // Raw values keep what kind of number they were.
  const json numbers =
      value_at(R"({"viewExtras": [1, -1, 1.0, -0, 18446744073709551616]})", "/viewExtras");
  EXPECT_TRUE(numbers[0].is_number_unsigned());
  // is_number_integer is also true for unsigned numbers, so the second condition is needed to
  // prove a signed one.
  EXPECT_TRUE(numbers[1].is_number_integer() && !numbers[1].is_number_unsigned());
  EXPECT_TRUE(numbers[2].is_number_float());
  // -0 is held as floating point because an integer has no negative zero, and signbit is used
  // because -0.0 equals 0.0.
  EXPECT_TRUE(numbers[3].is_number_float() && std::signbit(numbers[3].get<double>()));
  // The number is 2 to the power 64, one more than the largest 64-bit unsigned integer, so it is
  // held as floating point.
  EXPECT_TRUE(numbers[4].is_number_float());
}

TEST(PreferencesDocument, DefaultRecordIsTheEngineDefaults) {
  const app::Preferences first = app::default_preferences();
  const json r = app::canonical_record(first);
  EXPECT_EQ(r, settings::default_preferences());
  // Catches a member added to or removed from both sides at once, which the comparison above would
  // not notice.
  EXPECT_EQ(r.size(), 35u);
  EXPECT_FALSE(first.interface.system_title_bar);
  EXPECT_EQ(r["shortcutSet"], "");
  EXPECT_EQ(r["workspaceLocked"], false);
  // Maps default to an empty object, whereas the members kept as raw JSON below default to null.
  for (const char *key :
       {"shortcuts", "alternateShortcuts", "shortcutSets", "workspaces", "dialogs"})
    EXPECT_EQ(r[key], json::object()) << key;
  for (const char *key :
       {"panelLayout", "brushPicker", "lastBrush", "toolOptions", "selectedTool", "viewExtras"})
    EXPECT_TRUE(r[key].is_null()) << key;
  EXPECT_EQ(r["userDictionary"], json::array());
  EXPECT_EQ(r["menus"], json::parse(R"({"hidden": [], "colors": {}})"));
  EXPECT_EQ(r["toolbar"], json::parse(R"({"hidden": [], "order": []})"));
  EXPECT_EQ(r["scriptEvents"], json::parse(R"({"enabled": false, "bindings": []})"));
}

} // namespace
