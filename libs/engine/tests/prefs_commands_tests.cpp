// "prefs.get", "prefs.set", "prefs.reset" and the section commands through the catalogue: dotted
// paths, the value rules with their messages, and a set applied whole or not at all.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"

#include "compose/text_gamma.hpp"
#include "settings/preferences.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;

engine::Engine prefs_engine() { return engine::engine_new(engine::command_catalogue()); }

// Reads one path, and on failure records a test failure and returns null. It uses EXPECT because
// ASSERT returns without a value and cannot be used in a function that returns json, so callers go
// on and compare against null.
json prefs_get(engine::Engine &engine, const char *path) {
  auto got = engine::execute_and_wait(engine, "prefs.get", json{{"path", path}});
  EXPECT_TRUE(got) << path << ": " << (got ? "" : got.error().display());
  return got ? *got : json();
}

// Puts the command's prefix before a message. Despite the name of the parameter, callers pass the
// whole detail text, which may contain a path.
std::string set_error(const char *path) {
  return fmt::format("invalid parameters for `prefs.set`: {}", path);
}

// A missing path and one that is not text both return the whole tree. The count of top-level
// entries is exact, so adding or removing a section means changing it here.
TEST(PrefsGet, ReadsTheTreeAndDottedPaths) {
  engine::Engine engine = prefs_engine();
  for (const json &params : {json::object(), json{{"path", 5}}}) {
    auto whole = engine::execute_and_wait(engine, "prefs.get", params);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), 36u);
    EXPECT_TRUE(whole->contains("colorSettings"));
  }
  EXPECT_EQ(prefs_get(engine, "performance.historyStates"), 50);
  EXPECT_EQ(prefs_get(engine, "colorSettings.workingRgb"), "srgb");
  EXPECT_EQ(prefs_get(engine, "shortcuts"), json::object());
  // Reading is strict about empty parts. "shortcuts.x" fails for another reason: the map exists
  // but has no entry of that name.
  for (const char *bad : {"performance.nope", "general..colorPicker", "general.", "shortcuts.x"})
    EXPECT_THAT(engine::execute_and_wait(engine, "prefs.get", json{{"path", bad}}),
                HasErrorText(fmt::format(
                    "invalid parameters for `prefs.get`: unknown preference `{}`", bad)))
        << bad;
}

// One value set at one path on a new engine. The error is the detail text without the command's
// prefix, which the test adds.
struct SetCase {
  const char *path;
  json value;
  const char *error; // null: accepted
};

// Each refusal has to give the exact message of the rule that caught it, so the rows also fix the
// order of the checks. The list of fifteen favourite themes repeats "pro" but is reported as too
// long, which shows that the length is checked before duplicates. Ranges include their ends: 1000
// is accepted and 1000.5 is not.
TEST(PrefsSet, ChecksEachValueByItsPathsRules) {
  // Messages differ by where the value is refused. An unknown key in a normal section is reported
  // with its full path, but in the colour settings by its last part alone, so "colorSettings.nope"
  // gives just `nope`. Colour spaces must also fit their slot: a CMYK space is refused for
  // workingRgb and a grey one for the monitor profile.
  const SetCase cases[] = {
      {"performance.historyStates", 0,
       "`performance.historyStates` must be within 1..1000 (got 0)"},
      {"performance.historyStates", 1000, nullptr},
      {"performance.historyStates", 1000.5,
       "`performance.historyStates` must be within 1..1000 (got 1000.5)"},
      {"performance.historyStates", "50", "`performance.historyStates` must be a number"},
      {"guidesGridAndSlices.gridlineEvery", 0.001, nullptr},
      {"guidesGridAndSlices.gridlineEvery", 0.0005,
       "`guidesGridAndSlices.gridlineEvery` must be within 0.001..10000 (got 0.0005)"},
      {"interface.theme", "nope",
       "`interface.theme` must be one of pro|proMedium|proLightGray|proLight|studio|studioLight|"
       "classic|solarizedDark|adwaita|adwaitaDark|breezeLight|breezeDark|softDark|softLight "
       "(got `nope`)"},
      {"export.metadata", 1, "`export.metadata` must be one of none|copyright|all"},
      {"guidesGridAndSlices.gridColor", "#12345",
       "`guidesGridAndSlices.gridColor` must be a #rrggbb colour"},
      {"guidesGridAndSlices.gridColor", " ##a0b0C0 ", nullptr},
      {"tools.pressureCurve", json::parse("[[0,0],[1,1]]"), nullptr},
      {"tools.pressureCurve", json::parse("[[0,0]]"),
       "`tools.pressureCurve` needs 2..=16 points (got 1)"},
      {"tools.pressureCurve", json::parse("[[0,0],[1,1.5]]"),
       "`tools.pressureCurve` points are [input, output] pairs within 0..1 (got [1,1.5])"},
      {"tools.pressureCurve", 3, "`tools.pressureCurve` must be a list of [input, output] points"},
      {"interface.favoriteThemes", json::parse(R"(["pro","pro"])"),
       "duplicate favorite theme `pro`"},
      {"interface.favoriteThemes", json::parse(R"(["Pro"])"), "unknown favorite theme `\"Pro\"`"},
      {"interface.favoriteThemes",
       json::parse(R"(["pro","proMedium","proLightGray","proLight","studio","studioLight",
         "classic","solarizedDark","adwaita","adwaitaDark","breezeLight","breezeDark","softDark",
         "softLight","pro"])"),
       "`interface.favoriteThemes` contains too many themes"},
      {"interface.language", "auto", nullptr},
      {"interface.language", "",
       "`interface.language` must be `auto` or a language code such as `en` or `ja`"},
      {"interface.language", "en_US",
       "`interface.language` must be `auto` or a language code such as `en` or `ja`"},
      {"shortcuts.file.open", "Shift+", "`Shift+` is not a valid shortcut"},
      {"shortcuts.file.open", 5, "shortcut for `file.open` must be a string"},
      {"shortcuts.file.open", "", nullptr},
      {"alternateShortcuts.file.open", json::parse("[5]"),
       "`alternateShortcuts.file.open`: alternate shortcut `5` must be a string"},
      {"performance.renderingMode", nullptr, nullptr},
      {"tools", 5, "`tools` needs an object"},
      {"", json{{"tools", 5}},
       "invalid value for `tools`: invalid type: integer `5`, expected struct Tools"},
      {"", json{{"alternateShortcuts", json::array()}},
       "`alternateShortcuts` maps command ids to lists of shortcuts"},
      {"general.nope", true, "unknown preference `general.nope`"},
      {"general.beepWhenDone.x", true, "`general.beepWhenDone.x` is not inside a section"},
      {"general.beepWhenDone", "yes",
       "invalid value for `general.beepWhenDone`: invalid type: string \"yes\", expected a "
       "boolean"},
      {"colorSettings.policyRgb", "Convert",
       "invalid value for `colorSettings.policyRgb`: unknown variant `Convert`, expected one of "
       "`preserve`, `convert`, `off`"},
      {"colorSettings.nope", 1, "unknown preference `nope`"},
      {"colorSettings.workingRgb", "coated-cmyk", "working space `coated-cmyk` is CMYK, not RGB"},
      {"colorSettings.intent", "vivid",
       "unknown intent `vivid` (perceptual|relative|saturation|absolute)"},
      {"colorSettings.monitorProfile", "sgray", "monitor profile `sgray` is Gray, not RGB"},
      {"colorSettings.monitorProfile", "display-p3", nullptr},
  };
  for (const SetCase &c : cases) {
    // Accepted rows change the preferences, so sharing an engine would make later rows depend on
    // earlier ones.
    engine::Engine engine = prefs_engine();
    const json before = prefs_get(engine, "");
    auto set =
        engine::execute_and_wait(engine, "prefs.set", json{{"path", c.path}, {"value", c.value}});
    if (c.error == nullptr) {
      EXPECT_TRUE(set) << c.path << ": " << (set ? "" : set.error().display());
    } else {
      EXPECT_THAT(set, HasErrorText(set_error(c.error))) << c.path;
      // Compares the whole tree and not just the path that was set, so a side effect on another
      // setting would show as well.
      EXPECT_EQ(prefs_get(engine, ""), before) << c.path << " changed the preferences";
    }
  }
}

// Covers sets of several values, the reply to an accepted one, and which parameter form is used
// when both are given.
TEST(PrefsSet, AppliesAWholeSetOrNothing) {
  engine::Engine engine = prefs_engine();
  // Taken before the refused set, to compare with afterwards.
  const auto revision = engine.preferences_revision;
  auto refused = engine::execute_and_wait(engine, "prefs.set",
                                          json{{"values",
                                                {{"performance.historyStates", 30},
                                                 {"general.beepWhenDone", true},
                                                 {"general.nope", 1}}}});
  // Keys are visited in sorted order, so "general.beepWhenDone" comes before the bad
  // "general.nope" and must still read false afterwards.
  EXPECT_THAT(refused, HasErrorText(set_error("unknown preference `general.nope`")));
  EXPECT_EQ(prefs_get(engine, "performance.historyStates"), 50);
  EXPECT_EQ(prefs_get(engine, "general.beepWhenDone"), false);
  // The revision goes up even though the set was refused. A higher number therefore tells a reader
  // to look again, but does not prove that a value is different.
  EXPECT_GT(engine.preferences_revision, revision);

  // A path that is not text is ignored, so the 3 does not get in the way of "values".
  const json both = json::parse(R"({"path": 3, "values": {"performance.historyStates": 30,
      "shortcuts.file.open": "shift+cmd+o"}})");
  auto applied = engine::execute_and_wait(engine, "prefs.set", both);
  ASSERT_TRUE(applied);
  // The reply holds the values as stored, not as sent: the shortcut comes back with its modifiers
  // in standard order and case, so "shift+cmd+o" reads "Cmd+Shift+O".
  EXPECT_EQ(*applied, json::parse(R"({"performance.historyStates": 30,
      "shortcuts.file.open": "Cmd+Shift+O"})"));
  // Checks that the typed record the engine works with was updated too, not only the JSON view of
  // it.
  EXPECT_EQ(engine.preferences.history_states, 30u);

  // An empty "values" object counts as giving nothing to set, and is an error rather than a set
  // that does nothing.
  EXPECT_THAT(engine::execute_and_wait(engine, "prefs.set", json{{"values", json::object()}}),
              HasErrorText(set_error("give `path` and `value`, or `values: {path: value, …}`")));
  // A text path takes precedence over "values", so this call is read as a single set and fails for
  // want of a value, although the batch alone would be valid.
  EXPECT_THAT(engine::execute_and_wait(engine, "prefs.set",
                                       json{{"path", "general.beepWhenDone"},
                                            {"values", {{"general.beepWhenDone", true}}}}),
              HasErrorText(set_error("missing `value`")));
}

// Setting a theme also updates the settings that depend on it. The mode becomes dark or light to
// suit the theme, and the theme is remembered as the choice for that mode.
TEST(PrefsSet, KeepsTheAppearanceWithTheThemeAndTheTextGammaInRange) {
  engine::Engine engine = prefs_engine();
  ASSERT_TRUE(engine::execute_and_wait(
      engine, "prefs.set", json{{"path", "interface"}, {"value", {{"theme", "adwaitaDark"}}}}));
  EXPECT_EQ(prefs_get(engine, "interface.appearanceMode"), "dark");
  EXPECT_EQ(prefs_get(engine, "interface.darkTheme"), "adwaitaDark");
  ASSERT_TRUE(engine::execute_and_wait(
      engine, "prefs.set", json{{"path", "interface.theme"}, {"value", "breezeLight"}}));
  EXPECT_EQ(prefs_get(engine, "interface.appearanceMode"), "light");
  EXPECT_EQ(prefs_get(engine, "interface.lightTheme"), "breezeLight");
  // Choosing a light theme must leave the remembered dark one alone, otherwise switching the mode
  // back would lose it.
  EXPECT_EQ(prefs_get(engine, "interface.darkTheme"), "adwaitaDark");

  // The preference keeps the number as given while the compositor uses the clamped one: 5.0 is
  // stored and read back as 5.0, but text is blended with 2.2.
  for (const auto &[stored, in_force] : {std::pair{5.0, 2.2f}, std::pair{0.5, 1.0f}}) {
    ASSERT_TRUE(engine::execute_and_wait(
        engine, "prefs.set", json{{"path", "colorSettings.blendTextGamma"}, {"value", stored}}));
    EXPECT_FLOAT_EQ(compose::text_blending_gamma(), in_force);
    EXPECT_EQ(prefs_get(engine, "colorSettings.blendTextGamma"), stored);
  }
  // Restores the compositor's gamma, which is shared by the process and not by this engine.
  compose::set_text_blending_gamma(compose::kDefaultTextBlendingGamma);
}

// Moves five settings off their defaults, then resets them by growing scope: one value, one map
// entry, a section, the record and finally everything. The steps build on each other, since later
// checks rely on what the earlier resets left alone.
TEST(PrefsReset, PutsDefaultsBackAtEachKindOfTarget) {
  engine::Engine engine = prefs_engine();
  ASSERT_TRUE(engine::execute_and_wait(
      engine, "prefs.set",
      json{{"values",
            {{"tools.pressureCurve", json::parse("[[0,0],[0.5,0.8],[1,1]]")},
             {"tools.overscroll", false},
             {"shortcuts.file.open", "F2"},
             {"colorSettings.workingRgb", "display-p3"},
             {"performance.historyStates", 7}}}}));

  // The reply is the value now at the target, here the straight line from (0, 0) to (1, 1). The
  // next check makes sure that its neighbour in the same section was not reset along with it.
  EXPECT_EQ(*engine::execute_and_wait(engine, "prefs.reset", json{{"path", "tools.pressureCurve"}}),
            json::parse("[[0.0,0.0],[1.0,1.0]]"));
  EXPECT_EQ(prefs_get(engine, "tools.overscroll"), false);
  // A shortcut's default is to have no entry, so the reset removes the key. The reply is then null
  // and the map is empty again.
  EXPECT_EQ(*engine::execute_and_wait(engine, "prefs.reset", json{{"path", "shortcuts.file.open"}}),
            json());
  EXPECT_EQ(prefs_get(engine, "shortcuts"), json::object());
  // Resetting the section also brings back "tools.overscroll", which the reset of a single path
  // had left at false.
  EXPECT_EQ(*engine::execute_and_wait(engine, "prefs.reset", json{{"section", "tools"}}),
            settings::default_preferences()["tools"]);
  EXPECT_THAT(
      engine::execute_and_wait(engine, "prefs.reset", json{{"path", "tools.nope"}}),
      HasErrorText("invalid parameters for `prefs.reset`: unknown preference `tools.nope`"));

  // The empty path resets the record but not the colour settings; no target resets both.
  auto record = engine::execute_and_wait(engine, "prefs.reset", json{{"path", ""}});
  ASSERT_TRUE(record);
  EXPECT_EQ((*record)["performance"]["historyStates"], 50);
  // The working space set at the start is still in place, which shows that the colour settings are
  // kept apart from the rest of the record. They need a path of their own, as in the next call, or
  // a full reset.
  EXPECT_EQ((*record)["colorSettings"]["workingRgb"], "display-p3");
  EXPECT_EQ(
      *engine::execute_and_wait(engine, "prefs.reset", json{{"path", "colorSettings.workingRgb"}}),
      "srgb");
  // Moves the intent off its default again, so that the full reset below has something in the
  // colour settings to restore.
  ASSERT_TRUE(engine::execute_and_wait(
      engine, "prefs.set", json{{"path", "colorSettings.intent"}, {"value", "perceptual"}}));
  // A null path asks for everything and outranks the section beside it. Had "tools" been used, the
  // intent would still be "perceptual" and not "relative".
  auto everything = engine::execute_and_wait(engine, "prefs.reset",
                                             json{{"path", nullptr}, {"section", "tools"}});
  ASSERT_TRUE(everything);
  EXPECT_EQ((*everything)["colorSettings"]["intent"], "relative");
}

// Each section command replies with its section, a title for display and the current values. On a
// new engine those values equal the defaults, which is what the first comparison relies on.
TEST(PreferenceSections, ReplyWithTheirTitleAndValues) {
  engine::Engine engine = prefs_engine();
  auto raw = engine::execute_and_wait(engine, "edit.preferences.rawDefaults", json::object());
  ASSERT_TRUE(raw);
  EXPECT_EQ((*raw)["section"], "rawDefaults");
  EXPECT_EQ((*raw)["title"], "Camera Raw Defaults");
  EXPECT_EQ((*raw)["values"], settings::default_preferences()["rawDefaults"]);
  // The command decides the section itself, so a "__section" passed by the caller is overridden
  // and "type" has no effect.
  auto general =
      engine::execute_and_wait(engine, "edit.preferences.general", json{{"__section", "type"}});
  ASSERT_TRUE(general);
  EXPECT_EQ((*general)["section"], "general");
  auto performance =
      engine::execute_and_wait(engine, "edit.preferences.performance", json::object());
  ASSERT_TRUE(performance);
  EXPECT_TRUE((*performance)["values"].contains("cacheLevels"));
}

} // namespace
