// Loading the stored preferences document: the strict read, the theme migration, the tolerant
// read that keeps what it can and reports the rest, and the document written back.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"

#include "prefs_cmds/preference_load.hpp"
#include "prefs_cmds/preference_store.hpp"
#include "settings/preferences.hpp"
#include "support/hostile_json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Runs JSON texts through the preferences loader and checks three results: the settings now in
// force, the list of settings reported as dropped, and the document written back. Loaded pairs a
// new engine with that list, and load_text fills both, so each text is read on top of the defaults
// and not on top of an earlier one. Its at() looks a dotted path up in the current preferences and
// gives JSON null for a missing one, which then fails the comparison. The refusal tests call the
// loader directly because they need its error, and the last test drives the lenient merge with a
// checker of its own.
struct Loaded {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  std::vector<engine::prefs::DroppedSetting> dropped;
  json at(const char *path) const {
    return engine::prefs::preference_at_path(engine::prefs::current_preferences(engine), path)
        .value_or(json());
  }
};

// A refused text is recorded as a non-fatal failure, and the engine comes back with an empty
// dropped list, so the caller's expectations still run. Tests that expect a refusal therefore
// cannot use this helper.
Loaded load_text(const std::string &text) {
  Loaded loaded;
  auto result = engine::prefs::load_preferences_document(loaded.engine, text);
  EXPECT_TRUE(result) << text << ": " << (result ? "" : result.error());
  if (result)
    loaded.dropped = std::move(*result);
  return loaded;
}

// An index past the end gives an empty path, so a missing report fails the comparison instead of
// reading outside the vector.
std::vector<std::string> dropped_path(const Loaded &loaded, std::size_t i) {
  return i < loaded.dropped.size() ? loaded.dropped[i].path : std::vector<std::string>{};
}

TEST(PrefsLoad, RefusesOnlyUnparsableTextAndNonObjects) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  const auto array = engine::prefs::load_preferences_document(engine, "[]");
  ASSERT_FALSE(array);
  EXPECT_EQ(array.error(), "preferences: expected a JSON object");
  const auto cut = engine::prefs::load_preferences_document(engine, R"({"general": {)");
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().starts_with("preferences: ")) << cut.error();
  EXPECT_NE(cut.error().find("line 1"), std::string::npos) << cut.error();
  const auto huge = engine::prefs::load_preferences_document(engine, R"({"general": 1e999})");
  ASSERT_FALSE(huge) << "a number beyond a double is refused, not fatal";
  EXPECT_TRUE(huge.error().starts_with("preferences: ")) << huge.error();
  // 200 arrays inside the document object make 201 levels, well past the limit of 127.
  const std::string deep = R"({"general": )" + std::string(200, '[') + std::string(200, ']') + "}";
  const auto nested = engine::prefs::load_preferences_document(engine, deep);
  ASSERT_FALSE(nested) << "copying a deep value would overflow the stack";
  EXPECT_EQ(nested.error(), "preferences: nested deeper than 127 levels");
  // 100 arrays plus the object make 101 levels. An array is no usable value for "general", but the
  // tolerant read only has to succeed here, because refusal is kept for the document as a whole.
  const std::string shallow =
      R"({"general": )" + std::string(100, '[') + std::string(100, ']') + "}";
  EXPECT_TRUE(engine::prefs::load_preferences_document(engine, shallow));
}

TEST(PrefsLoad, HostileTextsAreRefusedNeverFatal) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  for (const auto &hostile : testing_support::hostile_json_texts()) {
    const auto loaded = engine::prefs::load_preferences_document(engine, hostile.text);
    ASSERT_FALSE(loaded) << hostile.name;
    EXPECT_TRUE(loaded.error().starts_with("preferences: ")) << loaded.error();
  }
  // The document object is the first level.
  const auto nesting = [](std::size_t levels) {
    // The object takes one level, so 127 levels ask for 126 arrays and 128 ask for 127. The two
    // calls below sit on either side of the limit.
    return R"({"general": )" + testing_support::nested_json_arrays(levels - 1) + "}";
  };
  EXPECT_TRUE(engine::prefs::load_preferences_document(engine, nesting(127)));
  const auto deep = engine::prefs::load_preferences_document(engine, nesting(128));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error(), "preferences: nested deeper than 127 levels");
}

TEST(PrefsLoad, MigratesThemesAndKeepsEveryReadableSetting) {
  const Loaded empty = load_text("{}");
  EXPECT_TRUE(empty.dropped.empty());
  EXPECT_EQ(engine::prefs::current_preferences(empty.engine), settings::default_preferences());

  // The single old theme key becomes two settings: the appearance mode, and the theme used in that
  // mode.
  const Loaded light = load_text(R"({"interface": {"theme": "adwaita"}})");
  EXPECT_EQ(light.at("interface.appearanceMode"), "light");
  EXPECT_EQ(light.at("interface.lightTheme"), "adwaita");
  // A darkTheme already in the document wins over the migrated name: "breezeDark" still switches
  // the mode to dark, but "pro" stays as the theme.
  const Loaded kept = load_text(R"({"interface": {"theme": "breezeDark", "darkTheme": "pro"}})");
  EXPECT_EQ(kept.at("interface.appearanceMode"), "dark");
  EXPECT_EQ(kept.at("interface.darkTheme"), "pro");

  // Two values cannot be read, an unknown theme and a text where a number belongs. Their
  // neighbours in the same sections must still arrive, and the version 7 is not reported as
  // dropped.
  const Loaded bad = load_text(R"({"interface": {"theme": "neon", "language": "en"},
      "performance": {"historyStates": "many", "memoryUsageMb": 512}, "version": 7})");
  ASSERT_EQ(bad.dropped.size(), 2u);
  EXPECT_EQ(dropped_path(bad, 0), (std::vector<std::string>{"interface", "theme"}));
  EXPECT_EQ(bad.dropped[0].value.json(), "neon");
  EXPECT_EQ(dropped_path(bad, 1), (std::vector<std::string>{"performance", "historyStates"}));
  EXPECT_EQ(bad.at("interface.language"), "en");
  EXPECT_EQ(bad.at("performance.memoryUsageMb"), 512);
  // The refused "many" leaves the default of 50 in place.
  EXPECT_EQ(bad.at("performance.historyStates"), 50);
  // The value must also reach the engine's typed field, not just the JSON view of the preferences.
  EXPECT_EQ(bad.engine.preferences.memory_usage_mb, 512u);
}

TEST(PrefsLoad, ColourSettingsFallBackKeyByKey) {
  const Loaded loaded =
      load_text(R"({"colorSettings": {"workingRgb": "display-p3", "policyRgb": "Convert"}})");
  // "Convert" is not accepted as a policy, so that one key falls back to Preserve while workingRgb
  // from the same object is kept.
  ASSERT_EQ(loaded.dropped.size(), 1u);
  EXPECT_EQ(dropped_path(loaded, 0), (std::vector<std::string>{"colorSettings", "policyRgb"}));
  EXPECT_EQ(loaded.engine.color_settings.working_rgb, "display-p3");
  EXPECT_EQ(loaded.engine.color_settings.policy_rgb, engine::ColorPolicy::Preserve);

  // With a number in place of the object there are no keys to try one by one, so a single report
  // names the section itself.
  const Loaded whole = load_text(R"({"colorSettings": 5})");
  ASSERT_EQ(whole.dropped.size(), 1u);
  EXPECT_EQ(dropped_path(whole, 0), (std::vector<std::string>{"colorSettings"}));
}

TEST(PrefsLoad, TheSavedDocumentKeepsThePresetsAndReadsBack) {
  const Loaded loaded = load_text(R"({"presets": {"gradients": [1, 2],
      "pattern_groups": [{"name": "Mine", "items": ["p1"]}]}, "tools": {"overscroll": false},
      "version": 3})");
  // A library that does not read keeps what the engine had and is reported, since the next save
  // writes the library in force over it.
  ASSERT_EQ(loaded.dropped.size(), 1u);
  EXPECT_EQ(dropped_path(loaded, 0), (std::vector<std::string>{"presets", "gradients"}));
  EXPECT_EQ(loaded.dropped[0].value.json(), json::parse("[1, 2]"));
  const json document = engine::prefs::preferences_document(loaded.engine);
  // The loaded text said version 3; the writer puts its own version and does not echo the one it
  // read.
  EXPECT_EQ(document["version"], 1);
  EXPECT_EQ(document["presets"]["pattern_groups"],
            json::parse(R"([{"name": "Mine", "items": ["p1"]}])"));
  // The new engine had no gradients, so the refused list leaves an empty one to be written.
  EXPECT_EQ(document["presets"]["gradients"], json::array());
  EXPECT_TRUE(document.contains("colorSettings"));
  // Whatever the writer emits has to pass the tolerant read without a single drop, otherwise a
  // save followed by a load would lose settings.
  const Loaded again = load_text(document.dump());
  EXPECT_TRUE(again.dropped.empty());
  EXPECT_EQ(engine::prefs::current_preferences(again.engine),
            engine::prefs::current_preferences(loaded.engine));
  EXPECT_EQ(engine::prefs::preferences_document(again.engine), document);
  EXPECT_EQ(again.at("tools.overscroll"), false);
}

TEST(PrefsLoad, LenientMergeRecordsEachRefusedKey) {
  json root = json::parse(R"({"general": {"beepWhenDone": false, "zoomWithScrollWheel": false}})");
  // The check judges a whole tree and cannot say which key is at fault, so the merge has to find
  // that out itself. It reads "general" through a const reference, which requires the key to
  // exist; the root above supplies it.
  const engine::prefs::TreeCheck booleans = [](const json &tree) {
    for (const auto &[key, value] : tree["general"].items())
      if (!value.is_boolean())
        return false;
    return true;
  };
  std::vector<std::string> parent;
  std::vector<engine::prefs::DroppedSetting> rejected;
  engine::prefs::merge_json_leniently(
      root, parent,
      json::parse(R"({"general": {"beepWhenDone": "yes", "zoomWithScrollWheel": true}})"), booleans,
      {}, rejected);
  // Taken as a whole the patch fails the check because of "yes", yet the valid boolean beside it
  // must still be merged.
  ASSERT_EQ(rejected.size(), 1u);
  EXPECT_EQ(rejected[0].path, (std::vector<std::string>{"general", "beepWhenDone"}));
  EXPECT_EQ(rejected[0].value.json(), "yes");
  EXPECT_EQ(root["general"]["beepWhenDone"], false);
  EXPECT_EQ(root["general"]["zoomWithScrollWheel"], true);
  // The merge uses this vector as its path prefix and must hand it back as it got it, or later
  // paths would start with leftover keys.
  EXPECT_TRUE(parent.empty());
}

} // namespace
