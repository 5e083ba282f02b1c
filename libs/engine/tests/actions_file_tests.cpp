// The action library's file: its exact layout, a round trip through the preset store's load, a
// save after each command that changed the library and only then, an unreadable file left alone,
// a failed write tried again, and the size limit.

#include "engine/action_library.hpp"
#include "engine/actions_file.hpp"
#include "engine/catalogue.hpp"
#include "engine/preset_store.hpp"
#include "engine/presets_startup.hpp"
#include "engine/run_command.hpp"

#include "preset_store_fixture.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <unistd.h>

namespace {

using engine_tests::StoreFolder;
using nlohmann::json;

// Set, colour and marks stay at their defaults; tests that need them fill them in afterwards.
engine::Action file_action(std::string name, std::vector<std::pair<std::string, json>> steps = {}) {
  engine::Action action;
  action.name = std::move(name);
  for (auto &[id, params] : steps)
    action.steps.push_back({id, doc::JsonValue(std::move(params))});
  return action;
}

// An engine with the whole catalogue and the store of `folder` installed the way the editor
// installs it.
engine::Engine engine_with_store(const StoreFolder &folder) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  (void)engine::apply_loaded_brush_presets(engine, folder.load());
  return engine;
}

// Needs an engine with a store installed; for one made without a store the pointer is null.
engine::PresetStore &store_of(engine::Engine &engine) { return *engine.presets->brushes.store; }

// Tests look at the file right after this returns, so the save has to be finished by then. The
// ASSERT leaves only this helper: after a failed command the calling test still goes on.
void run_saving_command(engine::Engine &engine, std::string_view id, json params = json::object()) {
  const auto result = engine::execute_and_wait(engine, id, std::move(params));
  ASSERT_TRUE(result) << result.error().display();
}

// Compares the text byte for byte, including the indent of two and the missing line end. The
// fields of an action keep a fixed order, but parameter keys come out sorted, as nlohmann::json
// stores them: "opacity" is given first here and written after "name".
TEST(ActionsFile, IsLaidOutAsTheEditorWritesIt) {
  engine::Action tone =
      file_action("Tone", {{"layer.new.layer", {{"opacity", 0.5}, {"name", "Base"}}},
                           {"layer.flattenImage", json::object()}});
  tone.disabled = {1};
  tone.color = "red";
  EXPECT_EQ(engine::actions_file_text({tone}).value(), R"({
  "version": 1,
  "actions": [
    {
      "name": "Tone",
      "steps": [
        [
          "layer.new.layer",
          {
            "name": "Base",
            "opacity": 0.5
          }
        ],
        [
          "layer.flattenImage",
          {}
        ]
      ],
      "disabled": [
        1
      ],
      "color": "red"
    }
  ]
})");
  EXPECT_EQ(engine::actions_file_text({}).value(), "{\n  \"version\": 1,\n  \"actions\": []\n}");

  engine::Action in_set = file_action("In set");
  in_set.set = "Mine";
  engine::Action gray = file_action("Gray");
  gray.color = "gray";
  gray.dialogs = {0, 4};
  // Parsing first makes the comparison independent of field order. It shows which fields are
  // optional: an unset set or colour and empty marks are left out, while "steps" is written even
  // when empty.
  const json written =
      json::parse(engine::actions_file_text({file_action("Bare"), in_set, gray}).value());
  EXPECT_EQ(written["actions"][0], (json{{"name", "Bare"}, {"steps", json::array()}}));
  EXPECT_EQ(written["actions"][1],
            (json{{"name", "In set"}, {"set", "Mine"}, {"steps", json::array()}}));
  EXPECT_EQ(
      written["actions"][2],
      (json{{"color", "gray"}, {"dialogs", {0, 4}}, {"name", "Gray"}, {"steps", json::array()}}));

  // A name that is not UTF-8 cannot be written as JSON text.
  EXPECT_TRUE(engine::actions_file_text({file_action("bad \xff")}).error().find("UTF-8") !=
              std::string::npos);
}

// Saves through one store and loads through another on the same folder, so the file is all that
// links the two. The library holds what commands would hardly produce: parameters that are a text,
// an empty name, and a disabled mark 7 on an action without steps.
TEST(ActionsFile, WhatIsSavedLoadsBackTheSame) {
  StoreFolder folder;
  engine::Action first = file_action(
      "Résumé ✓", {{"image.flip", {{"axis", "x"}, {"deep", {{"b", 1}, {"a", {1.25, nullptr}}}}}},
                   {"layer.select", "not an object"}});
  first.disabled = {0};
  first.dialogs = {1};
  first.set = "Set";
  first.color = "violet";
  // Loaded files are taken as they stand: repeated names stay, and marks need no such step.
  engine::Action twin = file_action("Résumé ✓");
  twin.disabled = {7};
  const std::vector<engine::Action> library = {first, twin, file_action("")};
  engine::PresetStore writer{engine::StoreBackend(folder.path())};
  engine::save_actions_library(writer, library, 1);
  ASSERT_TRUE(writer.warnings.empty()) << writer.warnings.front();

  engine::Engine engine = engine_with_store(folder);
  const auto &loaded = engine::library_actions(engine);
  // Both loops index the loaded data by the sizes of the saved library, so the sizes are asserted
  // before anything is read.
  ASSERT_EQ(loaded.size(), library.size());
  for (std::size_t i = 0; i < library.size(); ++i) {
    EXPECT_EQ(loaded[i].name, library[i].name);
    EXPECT_EQ(loaded[i].set, library[i].set);
    EXPECT_EQ(loaded[i].color, library[i].color);
    EXPECT_EQ(loaded[i].disabled, library[i].disabled);
    EXPECT_EQ(loaded[i].dialogs, library[i].dialogs);
    ASSERT_EQ(loaded[i].steps.size(), library[i].steps.size());
    for (std::size_t s = 0; s < library[i].steps.size(); ++s) {
      EXPECT_EQ(loaded[i].steps[s].id, library[i].steps[s].id);
      EXPECT_EQ(loaded[i].steps[s].params.json(), library[i].steps[s].params.json());
    }
  }
  // A library no command changed is never written back.

  std::filesystem::remove(folder.path() / "actions.json");
  // With the file removed beforehand, a write by this query would show as the file coming back.
  run_saving_command(engine, "actions.list");
  EXPECT_FALSE(folder.has("actions.json"));
}

// Loading is all or nothing: one bad action makes the whole file unreadable, sets
// `actions_unreadable` on the store and leaves a single warning.
TEST(ActionsFile, TheLoadTakesWhatTheFileHoldsOrNothing) {
  struct LoadCase {
    const char *text;
    const char *skipped; // the start of the reason, or null when the file loads
  };
  // The first text loads despite blanks around it, an unknown field, a null set and no "steps".
  // Repeated names of a field, a step without parameters, a missing version and text after the
  // document are refused.
  const LoadCase cases[] = {
      {" \n{\"version\": 1, \"actions\": [{\"name\": \"A\", \"other\": 5, \"set\": null, "
       "\"disabled\": [2, 2, 0]}]}\n",
       nullptr},
      {R"({"version": 1, "actions": [{"name": "A", "name": "B"}]})", "duplicate field `name`"},
      {R"({"version": 1, "actions": [{"steps": []}]})", "missing field `name`"},
      {R"({"version": 1, "actions": [{"name": "A", "steps": [["x"]]}]})", ""},
      {R"({"actions": []})", "missing field `version`"},
      {R"({"version": 1, "actions": []} [])", ""},
  };
  for (const LoadCase &c : cases) {
    SCOPED_TRACE(c.text);
    StoreFolder folder;
    folder.write("actions.json", c.text);
    const engine::LoadedPresets loaded = folder.load();
    EXPECT_EQ(loaded.store->actions_unreadable, c.skipped != nullptr);
    if (c.skipped) {
      ASSERT_EQ(loaded.warnings.size(), 1u);
      // The reason follows this prefix. Where the table gives an empty reason, `find` matches at
      // once, so only the prefix is tested and the parser's wording is left free.
      EXPECT_TRUE(loaded.warnings[0].starts_with("actions: actions.json skipped: "));
      EXPECT_NE(loaded.warnings[0].find(c.skipped), std::string::npos) << loaded.warnings[0];
      continue;
    }
    engine::Engine engine = engine::engine_new(engine::command_catalogue());
    (void)engine::apply_loaded_brush_presets(engine, folder.load());
    const auto &library = engine::library_actions(engine);
    ASSERT_EQ(library.size(), 1u);
    EXPECT_TRUE(library[0].steps.empty());
    EXPECT_EQ(library[0].set, std::nullopt);
    // Marks are a set, so the file's 2, 2, 0 becomes {0, 2}.
    EXPECT_EQ(library[0].disabled, (std::set<std::uint64_t>{0, 2}));
  }
}

// Saving hangs on the library's revision, not on which command ran, so queries must not touch the
// disk.
TEST(ActionsFile, EachCommandThatChangesTheLibraryWritesItOnce) {
  StoreFolder folder;
  engine::Engine engine = engine_with_store(folder);
  run_saving_command(engine, "actions.list");
  EXPECT_FALSE(folder.has("actions.json")); // a missing file is created by the first change

  run_saving_command(engine, "actions.record", {{"name", "Frame"}});
  run_saving_command(engine, "actions.stop");
  ASSERT_TRUE(folder.has("actions.json"));
  EXPECT_EQ(json::parse(folder.read("actions.json"))["actions"][0]["name"], "Frame");
  // The store remembers the revision it last saved; equal numbers mean nothing is waiting to be
  // written.
  EXPECT_EQ(store_of(engine).saved_actions_revision, engine.action_play.revision);

  // Queries leave the file alone: removed, it stays away until the next change.
  std::filesystem::remove(folder.path() / "actions.json");
  run_saving_command(engine, "actions.get", {{"action", 0}});
  EXPECT_FALSE(folder.has("actions.json"));
  run_saving_command(engine, "actions.setColor", {{"action", "Frame"}, {"color", "blue"}});
  EXPECT_EQ(json::parse(folder.read("actions.json"))["actions"][0]["color"], "blue");
  EXPECT_TRUE(store_of(engine).warnings.empty());

  // An engine without a store writes nothing anywhere.
  engine::Engine bare = engine::engine_new(engine::command_catalogue());
  // The library of an engine without a store still changes, it just lives in memory only.
  run_saving_command(bare, "actions.record", {{"name", "Loose"}});
  EXPECT_EQ(bare.presets->brushes.store, nullptr);
}

// Three ways to be unreadable: a comma too many, text after the document, and a version other than
// 1. The engine then starts with an empty library, and saving that would wipe out the user's
// actions.
TEST(ActionsFile, AFileThatCouldNotBeReadIsNeverOverwritten) {
  const char *unreadable[] = {
      R"({"version": 1, "actions": [{"name": "Keep", "steps": []},]})",
      R"({"version": 1, "actions": []} extra)",
      R"({"version": 2, "actions": []})",
  };
  for (const char *text : unreadable) {
    StoreFolder folder;
    folder.write("actions.json", text);
    engine::Engine engine = engine_with_store(folder);
    ASSERT_TRUE(store_of(engine).actions_unreadable) << text;
    EXPECT_TRUE(engine::library_actions(engine).empty());

    run_saving_command(engine, "actions.record", {{"name", "New"}});
    run_saving_command(engine, "actions.list"); // no change since, so no second message
    run_saving_command(engine, "actions.stop");
    run_saving_command(engine, "actions.setColor", {{"action", 0}, {"color", "red"}});
    // The file must still hold the very same bytes after commands that changed the library in
    // memory.
    EXPECT_EQ(folder.read("actions.json"), text);
    const std::string refused =
        "Couldn't save actions: actions.json, could not be read, so it was left unchanged";
    // Four commands leave two messages, since a refusal is reported per change of the library and
    // not per command.
    EXPECT_EQ(store_of(engine).warnings, (std::vector<std::string>{refused, refused})) << text;
  }
}

TEST(ActionsFile, AFailedWriteKeepsTheOldFileAndIsTriedAgain) {
  StoreFolder folder;
  engine::Engine engine = engine_with_store(folder);
  // Written after the engine loaded the folder, so the engine knows nothing of it; it only serves
  // as the old content that a failed save must preserve.
  folder.write("actions.json", R"({"version": 1, "actions": []})");
  // A folder that cannot take the temporary file: read-only for an ordinary user, and for root
  // (whom permissions do not stop) a file in the way of the new name.
  const bool root = ::geteuid() == 0;
  const auto blocker = folder.path() / "actions.json";
  // Root gets past folder permissions, but a file cannot be renamed onto a directory whoever asks.
  if (root) {
    std::filesystem::remove(blocker);
    std::filesystem::create_directories(blocker / "in the way");
  } else {
    // Without write permission no new file can be made in the folder, while read and execute still
    // let the test read the old one.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::owner_exec);
  }
  run_saving_command(engine, "actions.record", {{"name", "Kept"}});
  ASSERT_EQ(store_of(engine).warnings.size(), 1u);
  EXPECT_TRUE(store_of(engine).warnings[0].starts_with("Couldn't save actions: actions.json: "))
      << store_of(engine).warnings[0];
  // The saved revision stays behind after a failed write. That difference is what makes the next
  // command save again, even a query such as `actions.list`.
  EXPECT_NE(store_of(engine).saved_actions_revision, engine.action_play.revision);
  if (!root) {
    EXPECT_EQ(folder.read("actions.json"), R"({"version": 1, "actions": []})");
  }

  // The obstacle has to be gone before the next command runs, as that command is the second
  // attempt.
  if (root)
    std::filesystem::remove_all(blocker);
  else
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all);
  run_saving_command(engine, "actions.list"); // any command tries again
  EXPECT_EQ(json::parse(folder.read("actions.json"))["actions"][0]["name"], "Kept");
  EXPECT_EQ(store_of(engine).saved_actions_revision, engine.action_play.revision);
}

TEST(ActionsFile, SixteenMebibytesAreWrittenAndOneByteMoreIsRefused) {
  // Builds a library whose file has exactly `size` bytes. The text around an empty parameter is
  // measured first, then filled up with letters that need no escaping and so take one byte each: a
  // frame of 90 bytes and a size of 1000 need 910 letters.
  const auto library_of_size = [](std::size_t size) {
    const std::size_t frame = engine::actions_file_text({file_action("", {{"x", ""}})})->size();
    return std::vector<engine::Action>{file_action("", {{"x", std::string(size - frame, 'a')}})};
  };
  for (const std::size_t size : {engine::kActionsFileLimit, engine::kActionsFileLimit + 1}) {
    StoreFolder folder;
    engine::PresetStore store{engine::StoreBackend(folder.path())};
    const auto library = library_of_size(size);
    ASSERT_EQ(engine::actions_file_text(library)->size(), size);
    engine::save_actions_library(store, library, 3);
    // A library over the limit also counts as dealt with at this revision, unlike a failed write:
    // trying again cannot help until the library changes.
    EXPECT_EQ(store.saved_actions_revision, 3u);
    // The limit itself is still allowed; one byte more gives a warning and no file.
    const bool fits = size == engine::kActionsFileLimit;
    EXPECT_EQ(folder.has("actions.json"), fits);
    EXPECT_EQ(store.warnings.empty(), fits);
    if (!fits) {
      EXPECT_EQ(store.warnings.front(),
                "actions: the action list is too large to save (16 MB limit)");
    }
  }
}

} // namespace
