// "edit.keyboardShortcuts" through the catalogue: assignments with conflict removal, reserved
// chords and unknown ids, resets, saved sets, the listing, and a refused call changing nothing.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;

// Drives the "edit.keyboardShortcuts" command through a real engine and checks its reply against
// the stored preferences. Each test builds its own session, sends JSON text through run, and reads
// back what was kept through prefs, so one test's assignments can't reach another. Calls within a
// session build on each other: later steps rely on shortcuts, alternates or a saved set left by
// earlier ones. Where a call must change nothing, the engine's preferences revision or the stored
// shortcuts are compared as well as the reply.
struct ShortcutsSession {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  engine::EngineResult<json> run(const char *params) {
    return engine::execute_and_wait(engine, "edit.keyboardShortcuts", json::parse(params));
  }
  json prefs(const char *path) {
    auto got = engine::execute_and_wait(engine, "prefs.get", json{{"path", path}});
    return got ? *got : json("<none>");
  }
};

// Adds the prefix that the command's parameter errors share, so the table of refusals holds just
// the part that differs.
std::string shortcuts_refusal(const char *message) {
  return fmt::format("invalid parameters for `edit.keyboardShortcuts`: {}", message);
}

TEST(KeyboardShortcuts, AnEmptyCallListsOnlyCustomisedEntriesAndChangesNothing) {
  ShortcutsSession session;
  // Taken before the call, so an equal revision afterwards shows that listing wrote no
  // preferences.
  const auto revision = session.engine.preferences_revision;
  auto reply = session.run("{}");
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["commands"], json::array());
  EXPECT_EQ((*reply)["conflicts"], json::array());
  EXPECT_EQ((*reply)["defaultsName"], "Sorvanta Defaults");
  EXPECT_EQ((*reply)["modified"], false);
  EXPECT_EQ(session.engine.preferences_revision, revision);
}

TEST(KeyboardShortcuts, AssigningTakesTheShortcutFromOtherEntries) {
  ShortcutsSession session;
  // The chord is given in lower case and comes back as "Cmd+O", so it is normalised before it is
  // stored.
  auto reply = session.run(R"({"set": {"file.new": "cmd+o"}})");
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["overrides"]["file.new"], "Cmd+O");
  // An empty string is a real override meaning no shortcut. A missing key would mean that the
  // default still applies.
  EXPECT_EQ((*reply)["overrides"]["file.open"], "") << "the window's Open lost its Cmd+O";
  EXPECT_EQ((*reply)["conflicts"], json::array());
  EXPECT_EQ(session.prefs("shortcuts.file.new"), "Cmd+O");
  EXPECT_EQ((*reply)["modified"], true);

  // file.new still holds Cmd+O from the first call. With removal off, both commands keep the chord
  // and the reply names the pair as a conflict.
  auto kept = session.run(R"({"set": {"file.close": "Cmd+O"}, "removeConflicts": false})");
  ASSERT_TRUE(kept);
  EXPECT_EQ((*kept)["conflicts"],
            json::parse(R"([{"commands": ["file.new", "file.close"], "shortcut": "Cmd+O"}])"));

  // A new session, so that the overrides made above can't hide whether the move tool was touched.
  ShortcutsSession tools;
  auto crop = tools.run(R"({"set": {"tools.select.crop": "V"}})");
  ASSERT_TRUE(crop);
  EXPECT_FALSE((*crop)["overrides"].contains("tools.select.move")) << "tools may share a key";
}

TEST(KeyboardShortcuts, UnknownIdsAndReservedChordsAreRefusedAndNothingIsKept) {
  ShortcutsSession session;
  // Both `set` and `alternates` are tried, and the refusal quotes the chord as it was typed,
  // "alt+f4" and not "Alt+F4". The saveSet case pairs a valid assignment with a refused name, so
  // it also shows that a call is applied whole or not at all.
  const std::pair<const char *, const char *> cases[] = {
      {R"({"set": {"no.such": "F2"}})", "unknown command `no.such`"},
      {R"({"set": {"file.new": "alt+f4"}})",
       "`alt+f4` (for `file.new`) is reserved by the system and can't be assigned"},
      {R"({"alternates": {"file.new": "Alt+Tab"}})",
       "`Alt+Tab` (for `file.new`) is reserved by the system and can't be assigned"},
      {R"({"alternates": {"file.new": ["F9", "Cmd+Escape"]}})",
       "`Cmd+Escape` (for `file.new`) is reserved by the system and can't be assigned"},
      {R"({"alternates": "F3"})", "`alternates` maps command ids to lists of shortcuts"},
      {R"({"set": {"file.new": "Cmd+"}})", "`Cmd+` is not a valid shortcut"},
      {R"({"set": {"file.new": "F9"}, "saveSet": "Sorvanta defaults"})",
       "`Sorvanta Defaults` is the built-in set"},
      {R"({"useSet": "Nope"})", "no shortcut set named `Nope`"},
      {R"({"exportKys": 5})", "expected true or {\"path\": …}"},
      {R"({"summarize": {"path": " "}})", "`path` must be a non-empty string"},
  };
  // All cases share one session, so anything a refused call left behind would show in the check of
  // the stored shortcuts.
  for (const auto &[params, message] : cases) {
    EXPECT_THAT(session.run(params), HasErrorText(shortcuts_refusal(message))) << params;
    EXPECT_EQ(session.prefs("shortcuts"), json::object()) << params;
  }
  auto allowed = session.run(R"({"set": {"no.such": "F2"}, "allowUnknown": true})");
  ASSERT_TRUE(allowed);
  EXPECT_EQ((*allowed)["alternateOverrides"]["edit.cut"], json::array())
      << "F2 was taken from Cut's built-in alternates";
}

TEST(KeyboardShortcuts, ResetsSetsAndListings) {
  ShortcutsSession session;
  // The set and the alternates are applied before the set is saved, so "Mine" holds both F9 and
  // F10.
  ASSERT_TRUE(session.run(R"({"set": {"file.new": "F9"}, "alternates": {"edit.copy": ["F10"]},
      "saveSet": "Mine"})"));
  EXPECT_EQ(session.prefs("shortcutSet"), "Mine");
  ASSERT_TRUE(session.run(R"({"reset": ["file.new"]})"));
  // A reset removes the entry itself, leaving an empty object. It does not store an empty string,
  // which would mean unassigned.
  EXPECT_EQ(session.prefs("shortcuts"), json::object());
  EXPECT_EQ(session.prefs("alternateShortcuts.edit.copy"), json::array({"F10"}));
  auto back = session.run(R"({"useSet": "Mine"})");
  ASSERT_TRUE(back);
  // Modified is judged against the set in use, not against the defaults: loading "Mine" brings its
  // overrides back and still reads as unmodified.
  EXPECT_EQ((*back)["modified"], false);
  EXPECT_EQ((*back)["sets"], json::array({"Mine"}));

  auto copy = session.run(R"({"filter": "COPY"})");
  ASSERT_TRUE(copy);
  const json &entries = (*copy)["commands"];
  // The filter may match other entries too, so the wanted one is found by its id and not by
  // position.
  const auto edit_copy = std::find_if(entries.begin(), entries.end(),
                                      [](const json &e) { return e["id"] == "edit.copy"; });
  // Must be an ASSERT, because the lines below dereference the iterator.
  ASSERT_NE(edit_copy, entries.end());
  EXPECT_EQ((*edit_copy)["alternates"], json::array({"F10"}));
  EXPECT_EQ((*edit_copy)["defaultAlternates"], json::array({"F3"}));

  // A filter that is not a string is ignored, so the full listing comes back, tools included.
  auto all = session.run(R"({"list": true, "filter": 5})");
  ASSERT_TRUE(all);
  const json &listed = (*all)["commands"];
  const auto hold = std::find_if(listed.begin(), listed.end(),
                                 [](const json &e) { return e["id"] == "tools.temporary.hand"; });
  ASSERT_NE(hold, listed.end());
  EXPECT_EQ((*hold)["hold"], true);
  EXPECT_EQ((*hold)["menu"], json::array({"Tools", "Temporary"}));
}

TEST(KeyboardShortcuts, LooseParametersFollowTheirRules) {
  ShortcutsSession session;
  // Kept for two comparisons: the ignored `set` must leave it equal, and the empty reset after it
  // must raise it.
  auto revision = session.engine.preferences_revision;
  ASSERT_TRUE(session.run(R"({"set": "Cmd+K"})")) << "a set that is no object assigns nothing";
  EXPECT_EQ(session.engine.preferences_revision, revision);
  ASSERT_TRUE(session.run(R"({"reset": []})"));
  EXPECT_GT(session.engine.preferences_revision, revision) << "an empty reset still counts";

  auto taken = session.run(R"({"alternates": {"file.new": "F2"}})");
  ASSERT_TRUE(taken);
  EXPECT_EQ((*taken)["alternateOverrides"]["file.new"], json::array({"F2"}));
  EXPECT_EQ((*taken)["alternateOverrides"]["edit.cut"], json::array())
      << "an alternate given as a string takes its shortcut from Cut too";

  // The string "no" is not the boolean false, so conflicts are still removed and file.new loses
  // Cmd+N.
  auto loose = session.run(R"({"set": {"file.close": "Cmd+N"}, "removeConflicts": "no"})");
  ASSERT_TRUE(loose);
  EXPECT_EQ((*loose)["overrides"]["file.new"], "") << "only false keeps conflicts";

  auto all = session.run(R"({"list": true})");
  auto filtered = session.run(R"({"filter": ""})");
  ASSERT_TRUE(all && filtered);
  EXPECT_EQ((*filtered)["commands"].size(), (*all)["commands"].size())
      << "an empty filter lists every entry";
  // A lower bound and not an exact count, so new commands don't break the test.
  EXPECT_GT((*all)["commands"].size(), 145u);
}

} // namespace
