// "brush.presets.list", "save", "update" and "delete": the list they change, the current
// brush's preset name, and their errors, all with no document open.

#include "brush_test_records.hpp"

#include "brush_cmds/current_brush.hpp"

#include "engine/catalogue.hpp"
#include "engine/run_command.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using brush_test::brush_preset;
using brush_test::brush_record;
using nlohmann::json;
using testing_support::HasErrorText;

// The tests below address these presets by position: 0 is the built-in one, 1 has a sampled tip
// and lower-case name, and 2 leaves its size at the default.
engine::Engine preset_engine() {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  json builtin = brush_preset("Hard Round", {{"size", 30}});
  // Marked by hand so that the tests can see the mark being cleared by an update.
  builtin["builtin"] = true;
  engine.presets->brushes.presets = engine::SharedJson(json::array(
      {builtin, brush_preset("soft", {{"size", 10}, {"tip", brush_test::sampled_tip()}}),
       brush_preset("Ink", {{"hardness", 0.5}})}));
  return engine;
}

// Returns a copy of the list, so a value taken before a command is not affected by it.
json presets_of(const engine::Engine &engine) { return engine::brush_preset_list(engine); }

// Runs a command that should succeed; a failure is recorded and a null json returned, so the test
// carries on.
json run_preset_command(engine::Engine &engine, const char *id, const json &params) {
  auto got = engine::execute_and_wait(engine, id, params);
  EXPECT_TRUE(got) << id << " " << params.dump() << ": " << (got ? "" : got.error().display());
  return got ? *got : json();
}

// The names in list order, which lets a test check position as well as presence.
std::vector<std::string> names_of(const engine::Engine &engine) {
  std::vector<std::string> names;
  for (const json &preset : presets_of(engine))
    names.push_back(preset["name"]);
  return names;
}

// The short form gives a few fields per preset and reduces the tip to the name of its kind, which
// keeps bitmap data out of the answer.
TEST(BrushPresetsList, ListsEachPresetAndItsBrushOnlyWhenFullIsTrue) {
  engine::Engine engine = preset_engine();
  const json listed = run_preset_command(engine, "brush.presets.list", json::object());
  ASSERT_EQ(listed["presets"].size(), 3u);
  EXPECT_EQ(listed["presets"][0], json({{"name", "Hard Round"},
                                        {"builtin", true},
                                        {"size", 30},
                                        {"hardness", 1},
                                        {"tip", "round"}}));
  EXPECT_EQ(listed["presets"][1]["tip"], "sampled");
  // Only a boolean true asks for the full form; the text "true" gives the short one without an
  // error.
  EXPECT_EQ(run_preset_command(engine, "brush.presets.list", {{"full", "true"}}), listed);
  const json full = run_preset_command(engine, "brush.presets.list", {{"full", true}});
  EXPECT_EQ(full["presets"][1]["brush"], settings::brush_to_json(presets_of(engine)[1]["brush"]));
}

// Saving under a name that exists in any case overwrites that entry where it stands, and takes the
// new spelling.
TEST(BrushPresetsSave, StoresTheCurrentBrushReplacingASameNamedPresetInPlace) {
  engine::Engine engine = preset_engine();
  // 77 differs from the size 10 of the preset about to be replaced.
  run_preset_command(engine, "tools.setBrush", {{"size", 77}});
  const std::uint64_t revision = engine.presets->brush_presets_revision;
  // The blanks are trimmed and "Soft" matches "soft", so the count stays at 3.
  EXPECT_EQ(run_preset_command(engine, "brush.presets.save", {{"name", "  Soft "}}),
            json({{"name", "Soft"}, {"count", 3}}));
  EXPECT_EQ(names_of(engine), (std::vector<std::string>{"Hard Round", "Soft", "Ink"}));
  const json saved = presets_of(engine)[1];
  EXPECT_EQ(saved["group"], "") << "a replaced preset ends up ungrouped";
  EXPECT_EQ(saved["builtin"], false);
  EXPECT_EQ(saved["brush"], engine::current_brush(engine));
  // The defaults when the command gives no options: size and tool settings are captured, colour is
  // not.
  EXPECT_EQ(saved["captures"], json({{"size", true}, {"toolSettings", true}, {"color", false}}));
  // The saved preset also becomes the current one.
  EXPECT_EQ(engine.brush.preset, "Soft");
  EXPECT_EQ(engine.presets->brush_presets_revision, revision + 1);
}

// A new name goes to the end of the list. The "brush" fields are laid over the current brush for
// the saved copy only.
TEST(BrushPresetsSave, ReadsItsOptionsAndAppendsANewName) {
  engine::Engine engine = preset_engine();
  engine.foreground = {0, 1, 0, 1};
  // Options that are not booleans fall back to their defaults: "no" leaves size captured and 1
  // leaves colour out. Only the real false for "toolSettings" has an effect.
  const json params = {{"name", "Fresh"},
                       {"brush", {{"size", 12}}},
                       {"captureSize", "no"},
                       {"toolSettings", false},
                       {"color", 1}};
  EXPECT_EQ(run_preset_command(engine, "brush.presets.save", params)["count"], 4);
  const json fresh = presets_of(engine)[3];
  EXPECT_EQ(fresh["captures"], json({{"size", true}, {"toolSettings", false}, {"color", false}}));
  EXPECT_EQ(fresh["brush"]["size"], 12);
  EXPECT_EQ(engine::current_brush(engine)["size"], 20) << "saving leaves the current brush";

  run_preset_command(engine, "brush.presets.save", {{"name", "Green"}, {"color", true}});
  // With colour captured, the foreground at the time of saving is stored in the preset's brush.
  EXPECT_EQ(presets_of(engine)[4]["brush"]["color"], json({0, 1, 0, 1}));
}

// An update changes the settings of a preset that must already exist. With no name given it takes
// the current preset.
TEST(BrushPresetsUpdate, ReplacesTheSettingsOfTheNamedOrCurrentPreset) {
  engine::Engine engine = preset_engine();
  // The answer shows the stored spelling, "Hard Round", and not the one the caller used.
  EXPECT_EQ(run_preset_command(engine, "brush.presets.update",
                               {{"name", "hard round"}, {"brush", {{"size", 31}}}}),
            json({{"name", "Hard Round"}, {"group", "Mine"}}));
  EXPECT_EQ(presets_of(engine)[0]["brush"]["size"], 31);
  EXPECT_EQ(presets_of(engine)[0]["builtin"], false) << "an updated built-in is the user's";

  // The current name is kept as "INK", so the update below must again match it to "Ink" ignoring
  // case.
  run_preset_command(engine, "tools.setBrush", {{"preset", "INK"}});
  run_preset_command(engine, "tools.setBrush", {{"size", 5}});
  // A null name counts as no name. The size edit before it did not clear the current preset, so
  // preset 2 gets size 5.
  run_preset_command(engine, "brush.presets.update", {{"name", nullptr}});
  EXPECT_EQ(presets_of(engine)[2]["brush"]["size"], 5);
  EXPECT_EQ(presets_of(engine)[2]["name"], "Ink");
}

// Deleting matches names ignoring case and removes all entries that match, not just the first.
TEST(BrushPresetsDelete, RemovesEveryPresetOfTheNameAndForgetsItAsCurrent) {
  engine::Engine engine = preset_engine();
  // Replaces "Ink" in place and makes "INK" the current preset, which the deletion must then
  // forget.
  run_preset_command(engine, "brush.presets.save", {{"name", "INK"}});
  // The second entry is added to the list directly, because saving it would replace the first one
  // instead.
  json &list = engine.presets->brushes.presets.edit();
  list.push_back(brush_preset("ink", {}));
  // Of the four entries, "INK" and "ink" go and two stay.
  EXPECT_EQ(run_preset_command(engine, "brush.presets.delete", {{"name", "Ink"}}),
            json({{"count", 2}}));
  EXPECT_EQ(names_of(engine), (std::vector<std::string>{"Hard Round", "soft"}));
  EXPECT_EQ(engine.brush.preset, std::nullopt);
  // Built-in presets can be deleted like the others.
  run_preset_command(engine, "brush.presets.delete", {{"name", "Hard Round"}});
  EXPECT_EQ(names_of(engine), (std::vector<std::string>{"soft"}));
}

// Each refusal must leave both the list and the current preset name as they were.
TEST(BrushPresetCommands, RefuseBadNamesAndChangeNothing) {
  struct Case {
    const char *id;
    json params;
    // A null means that the reason comes from the brush reader, so only the beginning of the text
    // is compared.
    const char *error;
  };
  // For "update" an absent name and an empty one differ: the first falls back to the current
  // preset, which a fresh engine does not have, while the second is refused as missing.
  const Case cases[] = {
      {"brush.presets.save", json::object(), "missing `name`"},
      {"brush.presets.save", {{"name", " \t"}}, "missing `name`"},
      {"brush.presets.save", {{"name", "x"}, {"brush", {{"size", "big"}}}}, nullptr},
      {"brush.presets.delete", {{"name", 4}}, "missing `name`"},
      {"brush.presets.delete", {{"name", "Nope"}}, "no brush preset named `Nope`"},
      {"brush.presets.update", {{"name", ""}}, "missing `name`"},
      {"brush.presets.update", json::object(), "the current brush was not picked from a preset"},
      {"brush.presets.update", {{"name", "Nope"}}, "no brush preset named `Nope`"},
  };
  // A new engine for each case keeps one refusal from hiding a change made by another.
  for (const Case &c : cases) {
    engine::Engine engine = preset_engine();
    const json before = presets_of(engine);
    auto got = engine::execute_and_wait(engine, c.id, c.params);
    ASSERT_FALSE(got) << c.id << " " << c.params.dump();
    const std::string prefix = fmt::format("invalid parameters for `{}`: ", c.id);
    if (c.error != nullptr)
      EXPECT_EQ(got.error().display(), prefix + c.error) << c.params.dump();
    else
      EXPECT_TRUE(got.error().display().starts_with(prefix + "invalid brush: "));
    EXPECT_EQ(presets_of(engine), before) << c.id;
    EXPECT_EQ(engine.brush.preset, std::nullopt) << c.id;
  }
}

} // namespace
