// Loading a Photoshop action file into the library: what the answer lists, the set a second
// load replaces or keeps (with unique names the loaded calls follow), function keys becoming
// shortcuts, and the refusals that leave the library alone.

#include "engine/action_library.hpp"
#include "engine/catalogue.hpp"
#include "engine/run_command.hpp"
#include "prefs_cmds/preference_store.hpp"

#include "engine_fixture.hpp"
#include "scratch_folder.hpp"
#include "support/atn_bytes.hpp"

#include "settings/base64.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using testing_support::AtnBytes;

// A Play step calling the action `name` through a name reference of class "Actn".
AtnBytes &play_step(AtnBytes &file, std::string_view name) {
  file.u8(0).u8(1).u8(0).u8(0).raw("long").raw("Ply ").byte_string("Play");
  file.u32(0xFFFFFFFF).unicode("").u32(0).raw("null").u32(1).u32(0).raw("null");
  // The reference holds a single item, the action's name, and the first test expects it to come
  // out as the params {"action": "B"}. Returning `file` lets the caller chain the next step onto
  // the same bytes.
  return file.raw("obj ").u32(1).raw("name").unicode("").u32(0).raw("Actn").unicode(name);
}

// Set "Set": "A" plays "B" and then embosses (switched off, with its dialog); "B" embosses
// and sits on Cmd+Shift+F5.
std::vector<std::uint8_t> load_fixture() {
  // The counts are given ahead of what they count, so set("Set", 2) must be followed by two
  // actions and action("A", 2) by two steps. Another step here also changes the totals and indexes
  // the tests expect.
  AtnBytes file;
  file.set("Set", 2).action("A", 2);
  play_step(file, "B").step("Embs", "Emboss", false, true);
  return file.action("B", 1, 5, true, true).step("Embs", "Emboss").bytes;
}

// One engine with the full command catalogue and, at first, an empty library. Loads run through
// the `actions.load` command, so a test sees the command's JSON answer, or {"error": text} when it
// refuses.
struct LoadSession {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());

  json load(json params) {
    return engine_test::value_of(
        engine::execute_and_wait(engine, "actions.load", std::move(params)));
  }
  json load_fixture_data(json params = json::object()) {
    // Only `data` is set here; members such as `set` or `replace` passed by the caller stay in
    // place.
    params["data"] = settings::base64_encode(load_fixture());
    return load(std::move(params));
  }
  const std::vector<engine::Action> &actions() const { return engine::library_actions(engine); }
  // A key joins the command id and the action name, as in "actions.play:B"; its value is the key
  // chord.
  json shortcuts() const { return engine::prefs::current_preferences(engine)["shortcuts"]; }
};

TEST(ActionLoad, AddsTheSetAndAnswersWhatItLoaded) {
  LoadSession s;
  json preferences = engine::prefs::current_preferences(s.engine);
  // The library holds no action "Old"; its shortcut takes the chord beforehand so that the load
  // has to move it.
  preferences["shortcuts"]["actions.play:Old"] = "Cmd+Shift+F5";
  engine::prefs::install_preferences(s.engine, preferences);

  const json result = s.load_fixture_data();
  // Step indexes count from 0 within each action: Emboss is the second step of "A", hence 1, and
  // the first of "B", hence 0.
  const json emboss_a{{"action", "A"}, {"step", 1}, {"event", "Embs"}, {"name", "Emboss"}};
  const json emboss_b{{"action", "B"}, {"step", 0}, {"event", "Embs"}, {"name", "Emboss"}};
  // Unsupported steps still count in `steps` (2 + 1 = 3) and raise no warning. The parentheses
  // around json{...} keep its commas from splitting the macro's arguments.
  EXPECT_EQ(result, (json{{"set", "Set"},
                          {"actions", {"A", "B"}},
                          {"steps", 3},
                          {"unsupported", {emboss_a, emboss_b}},
                          {"functionKeys", {{{"action", "B"}, {"key", "Cmd+Shift+F5"}}}},
                          {"warnings", json::array()}}));
  ASSERT_EQ(s.actions().size(), 2u);
  const engine::Action &a = s.actions()[0];
  EXPECT_EQ(a.set, "Set");
  EXPECT_EQ(a.steps[0].id, "actions.play");
  EXPECT_EQ(a.steps[0].params.json(), (json{{"action", "B"}}));
  // An unsupported event stays in the action as a step with its code and name, so the indexes in
  // `disabled` and `dialogs` still match the file.
  EXPECT_EQ(a.steps[1].params.json(),
            (json{{"descriptor", nullptr}, {"event", "Embs"}, {"name", "Emboss"}}));
  EXPECT_EQ(a.disabled, (std::set<std::uint64_t>{1}));
  EXPECT_EQ(a.dialogs, (std::set<std::uint64_t>{1}));
  // value() with a default turns a missing key into a failed comparison instead of an exception.
  EXPECT_EQ(s.shortcuts().value("actions.play:B", ""), "Cmd+Shift+F5");
  EXPECT_FALSE(s.shortcuts().contains("actions.play:Old")) << "the key leaves the other action";
}

TEST(ActionLoad, ASecondLoadReplacesItsSetOrKeepsBothWithUniqueNames) {
  LoadSession s;
  ASSERT_FALSE(s.load_fixture_data().contains("error"));
  // A null `replace` counts as not given.
  ASSERT_FALSE(s.load_fixture_data({{"replace", nullptr}}).contains("error"));
  EXPECT_EQ(s.actions().size(), 2u) << "the default replaces the set";

  const json kept = s.load_fixture_data({{"replace", false}});
  EXPECT_EQ(kept["actions"], (json{"A 2", "B 2"}));
  EXPECT_EQ(kept["functionKeys"], (json{{{"action", "B 2"}, {"key", "Cmd+Shift+F5"}}}));
  EXPECT_EQ(kept["unsupported"][1]["action"], "B") << "unsupported steps name the file's action";
  ASSERT_EQ(s.actions().size(), 4u);
  EXPECT_EQ(s.actions()[2].steps[0].params.json(), (json{{"action", "B 2"}}))
      << "the loaded call follows the renamed action";
  // The first set's call must stay on its own "B"; only the calls that came with this load are
  // renamed.
  EXPECT_EQ(s.actions()[0].steps[0].params.json(), (json{{"action", "B"}}));
  // A chord belongs to one shortcut, so it moves from the first "B" to the copy loaded last.
  EXPECT_EQ(s.shortcuts().value("actions.play:B 2", ""), "Cmd+Shift+F5");
  EXPECT_FALSE(s.shortcuts().contains("actions.play:B"));

  // Another set name: nothing is replaced, and names stay unique across sets.
  const json other = s.load_fixture_data({{"set", "  Mine "}});
  EXPECT_EQ(other["set"], "Mine");
  // "A" and "A 2" are both taken by now, so the next free number is 3.
  EXPECT_EQ(other["actions"], (json{"A 3", "B 3"}));
  EXPECT_EQ(s.actions().size(), 6u);
  EXPECT_EQ(s.actions()[5].set, "Mine");
}

TEST(ActionLoad, RefusalsLeaveTheLibraryAlone) {
  const std::string invalid = "invalid parameters for `actions.load`: ";
  AtnBytes version;
  // The version number is the whole content, so it has to be judged before anything after it is
  // read.
  version.u32(12);
  const std::string fixture = settings::base64_encode(load_fixture());
  // Blank text counts as empty for both `path` and `set`. Parameter faults carry the `invalid`
  // prefix, while a file that cannot be opened is reported by its path and the system's text
  // alone.
  const std::pair<json, std::string> cases[] = {
      {json::object(), invalid + "give `path` (.atn file) or `data` (base64)"},
      {{{"path", "  "}}, invalid + "give `path` (.atn file) or `data` (base64)"},
      {{{"data", 5}}, invalid + "`data` must be a base64 string"},
      {{{"data", "a*b"}}, invalid + "`data` is not valid base64"},
      {{{"data", settings::base64_encode(version.bytes)}},
       invalid + "unsupported: actions file version 12 (only version 16, Photoshop 6 and later, is "
                 "supported)"},
      {{{"data", fixture}, {"set", " "}}, invalid + "`set` must be a non-empty string"},
      {{{"data", fixture}, {"set", 4}}, invalid + "`set` must be a non-empty string"},
      {{{"data", fixture}, {"replace", "yes"}}, invalid + "`replace` must be true or false"},
      {{{"path", "/nonexistent/sorvanta/a.atn"}},
       "/nonexistent/sorvanta/a.atn: No such file or directory"},
  };
  for (const auto &[params, error] : cases) {
    // A fresh engine for each case means an empty library proves that this very load added
    // nothing.
    LoadSession s;
    EXPECT_EQ(s.load(params), (json{{"error", error}})) << params;
    EXPECT_TRUE(s.actions().empty()) << params;
  }

  LoadSession s;
  ASSERT_FALSE(s.load_fixture_data().contains("error"));
  // Raising the depth by hand stands for a running play, so no action has to be caught midway.
  s.engine.action_play.depth = 1;
  EXPECT_EQ(s.load_fixture_data(),
            (json{{"error", invalid + "stop recording or playing before loading actions"}}));
  EXPECT_EQ(s.actions().size(), 2u);
}

class ActionLoadFile : public engine_test::ScratchFolder {};

TEST_F(ActionLoadFile, ReadsThePathWhenNoDataIsGiven) {
  const std::string path = (folder_ / "set.atn").string();
  const std::vector<std::uint8_t> bytes = load_fixture();
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the load below opens the file.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  LoadSession s;
  EXPECT_EQ(s.load({{"path", path}})["actions"], (json{"A", "B"}));
}

} // namespace
