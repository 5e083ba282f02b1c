// Script events: the manager command's sequences and texts, the bindings kept through the
// preferences file, and firing the bound steps once per event, never again from inside.

#include "engine_fixture.hpp"
#include "scratch_folder.hpp"

#include "engine/catalogue.hpp"
#include "engine/preferences.hpp"
#include "engine/script_events.hpp"
#include "engine/script_steps.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;

// Covers script events from the manager command that edits the bindings to the firing that runs
// them. The manager tests send parameters through execute_and_wait and compare the answered state,
// the refusal texts and the preferences revision, which must move for a stored change and stay put
// for a read or a refusal. The firing tests load bindings through the preferences JSON, fire an
// event directly or by running a command, and read the reports kept in the engine. The last test
// parses script text into steps with no engine at all.
constexpr const char *kManager = "file.scripts.scriptEventsManager";

// The engine has the full command catalogue but no document, so a document found later was made by
// the test's own commands or bindings.
engine::Engine events_engine() { return engine::engine_new(engine::command_catalogue()); }

// Runs the manager and hands back its answer. A failure is recorded without ending the test, and
// the result is then a null value. The error is read only on the failing branch, since an expected
// that holds a value has none to read.
json manage(engine::Engine &engine, const json &params) {
  auto result = engine::execute_and_wait(engine, kManager, params);
  EXPECT_TRUE(result) << params.dump() << ": " << (result ? "" : result.error().display());
  return result ? *result : json();
}

// Wraps the varying part of a refusal in its fixed prefix, so the case table holds just what
// differs.
std::string manager_error(std::string_view message) {
  return fmt::format("invalid parameters for `{}`: {}", kManager, message);
}

// A step is a pair of command id and parameters. The arrays are spelled out because a braced list
// of pairs that start with a string would become a JSON object.
const json invert_steps = json::array({json::array({"image.adjustments.invert", json::object()})});

// Builds a binding in the shape the manager answers with: the four keys are present, and whichever
// of script and steps is unused is null.
json binding(const char *event, json script, json steps, const char *name) {
  return {
      {"event", event}, {"script", std::move(script)}, {"steps", std::move(steps)}, {"name", name}};
}

TEST(ScriptEventsManager, AnswersTheSwitchBindingsAndEvents) {
  engine::Engine engine = events_engine();
  const json state = manage(engine, json::object());
  EXPECT_EQ(state["enabled"], false);
  EXPECT_EQ(state["bindings"], json::array());
  ASSERT_EQ(state["events"].size(), 8u);
  // Checking two positions as well as the count pins the order of the list, with the catch-all
  // event last.
  EXPECT_EQ(state["events"][5], (json{{"id", "print"}, {"label", "Print Document"}}));
  EXPECT_EQ(state["events"][7], (json{{"id", "everything"}, {"label", "Everything"}}));
  EXPECT_EQ(engine.preferences_revision, 0u) << "nothing changed, nothing stored";
}

struct ManagerCase {
  const char *name;
  json params;
  bool enabled;
  json bindings;
};

TEST(ScriptEventsManager, SequencesOfChanges) {
  // One binding has a script and null steps, the other null script and steps. Their names are the
  // defaults: the last part of the path, or Action when there is no path.
  const json tidy = binding("saveDocument", "C:\\scripts\\tidy.json", nullptr, "tidy.json");
  const json action = binding("openDocument", nullptr, invert_steps, "Action");
  const ManagerCase cases[] = {
      {"steps add a binding named Action and switch on",
       {{"add", {{"event", "openDocument"}, {"steps", invert_steps}}}},
       true,
       {action}},
      {"the top-level shorthand takes the script's file name",
       {{"event", "saveDocument"}, {"script", "C:\\scripts\\tidy.json"}},
       true,
       {tidy}},
      {"a forward slash ends the name too",
       {{"add", {{"event", "print"}, {"script", "/home/me/a.txt"}}}},
       true,
       {binding("print", "/home/me/a.txt", nullptr, "a.txt")}},
      {"an empty name is kept",
       {{"add", {{"event", "export"}, {"script", "x"}, {"name", ""}}}},
       true,
       {binding("export", "x", nullptr, "")}},
      {"adding switches on over enabled false",
       {{"enabled", false}, {"add", {{"event", "print"}, {"script", "p"}}}},
       true,
       {binding("print", "p", nullptr, "p")}},
      {"unless the add says enable false",
       {{"enabled", false}, {"add", {{"event", "print"}, {"script", "p"}, {"enable", false}}}},
       false,
       {binding("print", "p", nullptr, "p")}},
      {"enabled alone", {{"enabled", true}}, true, json::array()},
      {"a non-boolean switch is ignored", {{"enabled", "yes"}}, false, json::array()},
  };
  for (const ManagerCase &c : cases) {
    // A fresh engine for each case, so that no binding or switch carries over from the case
    // before.
    engine::Engine engine = events_engine();
    const json state = manage(engine, c.params);
    EXPECT_EQ(state["enabled"], c.enabled) << c.name;
    EXPECT_EQ(state["bindings"], c.bindings) << c.name;
    // A second call without changes reads the bindings back, which shows that the first one stored
    // them and did not merely answer with them.
    EXPECT_EQ(manage(engine, json::object())["bindings"], c.bindings) << c.name << ": stored";
  }
}

TEST(ScriptEventsManager, RemovesByIndex) {
  // A fractional index is rounded: 1.5 and 1.6 both become 2, so the third binding goes and a and
  // b stay. A negative number, a string, or a removeAll that is not the boolean true changes
  // nothing and is no error.
  const std::pair<json, std::vector<std::string>> cases[] = {
      {{{"remove", 0}}, {"b", "c"}},         {{{"remove", 1.6}}, {"a", "b"}},
      {{{"remove", 1.5}}, {"a", "b"}},       {{{"remove", -1}}, {"a", "b", "c"}},
      {{{"remove", "1"}}, {"a", "b", "c"}},  {{{"removeAll", true}}, {}},
      {{{"removeAll", 1}}, {"a", "b", "c"}},
  };
  for (const auto &[params, names] : cases) {
    engine::Engine engine = events_engine();
    // Without a name the binding takes its script's, so the three can be told apart as a, b and c.
    for (const char *name : {"a", "b", "c"})
      manage(engine, {{"add", {{"event", "print"}, {"script", name}}}});
    const json state = manage(engine, params);
    std::vector<std::string> left;
    for (const json &b : state["bindings"])
      left.push_back(b["name"].get<std::string>());
    EXPECT_EQ(left, names) << params.dump();
  }
}

TEST(ScriptEventsManager, RefusesWholeWithItsTexts) {
  // An unknown event is answered with the accepted ids, joined in the order the manager lists its
  // events.
  const std::string ids =
      "startApplication|newDocument|openDocument|saveDocument|closeDocument|print|export|"
      "everything";
  // An index too large for 64 bits is capped at 18446744073709551615. With removeAll and remove
  // together the list is emptied first, so even index 0 is missing. Event ids are case-sensitive,
  // and the commands named in steps are looked up when the binding is added, not first when it
  // fires.
  const std::pair<json, std::string> cases[] = {
      {{{"remove", 5}}, "no binding 5"},
      {{{"remove", 1e300}}, "no binding 18446744073709551615"},
      {{{"removeAll", true}, {"remove", 0}}, "no binding 0"},
      {{{"add", "print"}}, "add needs \"event\""},
      {{{"add", {{"event", 3}, {"script", "x"}}}}, "add needs \"event\""},
      {{{"add", {{"event", "save"}, {"script", "x"}}}}, "unknown event `save` (" + ids + ")"},
      {{{"add", {{"event", "Print"}, {"script", "x"}}}}, "unknown event `Print` (" + ids + ")"},
      {{{"add", {{"event", "print"}}}}, "add needs \"script\" (a file) or \"steps\" (an action)"},
      {{{"add", {{"event", "print"}, {"script", 4}, {"steps", nullptr}}}},
       "add needs \"script\" (a file) or \"steps\" (an action)"},
      {{{"add", {{"event", "print"}, {"steps", {{"command", "edit.fill"}}}}}},
       "steps must be an array"},
      {{{"add", {{"event", "print"}, {"steps", {json::array({3})}}}}}, "step id must be a string"},
      {{{"add", {{"event", "print"}, {"steps", {"image.adjustments.invert", "no.such"}}}}},
       "unknown command `no.such` in the script"},
      {{{"enabled", true}, {"add", {{"event", "nope"}, {"script", "x"}}}},
       "unknown event `nope` (" + ids + ")"},
  };
  for (const auto &[params, message] : cases) {
    engine::Engine engine = events_engine();
    // The engine starts with one binding and the switch off, so a half-applied request would show:
    // removeAll would lose the binding, and the last case would turn the switch on.
    manage(engine, {{"add", {{"event", "print"}, {"script", "keep"}, {"enable", false}}}});
    // Taken after the setup call, which is itself a stored change.
    const std::uint64_t revision = engine.preferences_revision;
    EXPECT_THAT(engine::execute_and_wait(engine, kManager, params),
                HasErrorText(manager_error(message)))
        << params.dump();
    const json state = manage(engine, json::object());
    EXPECT_EQ(state["enabled"], false) << params.dump();
    EXPECT_EQ(state["bindings"], json::array({binding("print", "keep", nullptr, "keep")}))
        << params.dump();
    // A refused request must not look like a change, or the preferences would be written for
    // nothing.
    EXPECT_EQ(engine.preferences_revision, revision) << params.dump();
  }
}

TEST(ScriptEventsManager, BindingsSurviveThePreferencesFile) {
  engine::Engine engine = events_engine();
  // One binding with steps and one with a script, so that a null on either side has to survive the
  // file.
  manage(engine, {{"add", {{"event", "newDocument"}, {"steps", invert_steps}, {"name", "inv"}}}});
  manage(engine, {{"event", "everything"}, {"script", "/tmp/s.txt"}});
  const std::uint64_t revision = engine.preferences_revision;
  EXPECT_GT(revision, 0u) << "the editor writes the file when the revision moves";

  const json written = engine::preferences_dialog_json(engine);
  // Adding has switched the events on, and the second name was taken from the end of its path.
  const json expected = {{"enabled", true},
                         {"bindings",
                          {binding("newDocument", nullptr, invert_steps, "inv"),
                           binding("everything", "/tmp/s.txt", nullptr, "s.txt")}}};
  EXPECT_EQ(written["scriptEvents"], expected);

  // Loading into a second engine proves that the text alone carries the bindings.
  engine::Engine reopened = events_engine();
  auto loaded = engine::load_preferences_json(reopened, written.dump());
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_TRUE(loaded->empty());
  const json state = manage(reopened, json::object());
  EXPECT_EQ(state["enabled"], expected["enabled"]);
  EXPECT_EQ(state["bindings"], expected["bindings"]);
}

// Installs bindings as a preferences file would hold them, without the manager's checks.
void install_bindings(engine::Engine &engine, json bindings, bool enabled = true) {
  const json file = {{"scriptEvents", {{"enabled", enabled}, {"bindings", std::move(bindings)}}}};
  // A fatal assertion returns from this helper only, not from the test that called it. It also
  // needs the helper to return nothing.
  ASSERT_TRUE(engine::load_preferences_json(engine, file.dump()));
}

// The bindings here make documents with file.new, so this number tells how many of those steps
// really ran.
std::size_t document_count(const engine::Engine &engine) { return engine.documents.size(); }

// Copies the kept reports into one array in their stored order, which puts the first binding that
// ran at index 0.
json reports(const engine::Engine &engine) {
  json out = json::array();
  for (const doc::JsonValue &report : engine.script_event_runs.reports)
    out.push_back(report.json());
  return out;
}

TEST(ScriptEventsFiring, ANewDocumentRunsItsBindingsOnceInListOrder) {
  engine::Engine engine = events_engine();
  // Both bindings make a document of their own: were "newDocument" fired from inside, they
  // would run again for every document they make.
  const json new_doc = json::array({json::array({"file.new", json::object()})});
  // The catch-all binding answers to the new document as well, while the print one must be passed
  // over although it stands between the two that run.
  install_bindings(engine, {binding("everything", nullptr, new_doc, "first"),
                            binding("print", nullptr, new_doc, "not this one"),
                            binding("newDocument", nullptr, new_doc, "second")});
  ASSERT_TRUE(engine::execute_and_wait(engine, "file.new", json::object()));
  // One document comes from the command and one from each of the two matching bindings, 1 + 2 = 3.
  // A firing from inside would push the number higher.
  EXPECT_EQ(document_count(engine), 3u);
  const json runs = reports(engine);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0]["binding"], "first");
  EXPECT_EQ(runs[1]["binding"], "second");
  EXPECT_EQ(runs[1]["event"], "newDocument");
  ASSERT_EQ(runs[1]["results"].size(), 1u);
  EXPECT_EQ(runs[1]["results"][0]["command"], "file.new");
  EXPECT_FALSE(runs[1]["results"][0].contains("error"));
  // The mark that keeps events from firing inside a run has to be cleared at the end, or later
  // events would stay silent.
  EXPECT_FALSE(engine.script_event_runs.running);
}

TEST(ScriptEventsFiring, NothingRunsWhileSwitchedOff) {
  engine::Engine engine = events_engine();
  install_bindings(engine, {binding("newDocument", nullptr, invert_steps, "x")}, false);
  // Both ways in are tried, a command that raises the event and a direct call, and neither may
  // leave a report.
  ASSERT_TRUE(engine::execute_and_wait(engine, "file.new", json::object()));
  EXPECT_EQ(engine::fire_script_events(engine, "newDocument"), 0u);
  EXPECT_TRUE(engine.script_event_runs.reports.empty());
}

TEST(ScriptEventsFiring, NothingRunsInsideAnOffScopeAndNestedScopesRestoreInTurn) {
  engine::Engine engine = events_engine();
  // An empty list of steps still counts as a binding that ran, so the returned count shows whether
  // firing is on without a command having to work.
  install_bindings(engine, {binding("export", nullptr, json::array(), "run")});
  {
    // The inner scope ends before the event is fired. If its end simply switched events on,
    // instead of restoring what it found, the fire would return 1 here.
    const engine::ScriptEventsOff outer(engine);
    { const engine::ScriptEventsOff inner(engine); }
    EXPECT_EQ(engine::fire_script_events(engine, "export"), 0u) << "the inner scope left it off";
  }
  EXPECT_EQ(engine::fire_script_events(engine, "export"), 1u);
  // The scope silences firing without writing to the preference record, so a save made in the
  // meantime could not store the switch as off.
  EXPECT_EQ(engine.preference_record.json()["scriptEvents"]["enabled"], true)
      << "the preferences keep the user's switch";
}

TEST(ScriptEventsFiring, AFailingBindingIsReportedAndTheNextRuns) {
  engine::Engine engine = events_engine();
  // These shapes reach the runner because the preferences file is not held to the manager's rules.
  // The manager would refuse the object, the unknown command and the binding with nothing to run.
  install_bindings(
      engine, {binding("print", nullptr, {{"command", "edit.fill"}}, "object steps"),
               binding("print", nullptr, 3, "number steps"),
               binding("print", "/no/such/script.txt", nullptr, "missing file"),
               binding("print", nullptr,
                       json::array({json::array({"no.such.command", json::object()}),
                                    json::array({"image.adjustments.invert", json::object()})}),
                       "failing step"),
               binding("print", nullptr, nullptr, "nothing to run")});
  // The count covers the bindings that were started, whether or not they succeeded.
  EXPECT_EQ(engine::fire_script_events(engine, "print"), 5u);
  const json runs = reports(engine);
  ASSERT_EQ(runs.size(), 5u);
  // The prefix names scriptEvent in place of a command id, since no command was called with these
  // steps.
  const std::string array_error = "invalid parameters for `scriptEvent`: steps must be an array";
  EXPECT_EQ(runs[0]["error"], array_error);
  EXPECT_EQ(runs[1]["error"], array_error);
  // Only the start is compared: the path comes first, and the reason after it is left open.
  EXPECT_TRUE(runs[2]["error"].get<std::string>().starts_with("/no/such/script.txt: "))
      << runs[2].dump();
  // The first failure ends its script, so the invert after it has no result. The error sits in the
  // step's own result, not on the report as it does for steps that cannot be read.
  EXPECT_EQ(runs[3]["results"], json::array({{{"command", "no.such.command"},
                                              {"error", "unknown command `no.such.command`"}}}))
      << runs[3].dump();
  // With neither steps nor script there is nothing to fail, so the results are just empty.
  EXPECT_EQ(runs[4]["results"], json::array());
}

TEST(ScriptEventsFiring, KeepsTheNewestReports) {
  engine::Engine engine = events_engine();
  install_bindings(engine, {binding("export", nullptr, json::array(), "run")});
  // The loop has to go past the number of reports kept. With a limit above 40 nothing would be
  // dropped and the size would stop at 40.
  for (int i = 0; i < 40; ++i)
    engine::fire_script_events(engine, "export");
  EXPECT_EQ(engine.script_event_runs.reports.size(), engine::kScriptEventReportsKept);
}

// Adds nothing to the scratch folder fixture but gives these tests a suite name of their own.
class ScriptEventFiles : public engine_test::ScratchFolder {};

TEST_F(ScriptEventFiles, ABindingRunsItsScriptFileUnlessItHasSteps) {
  engine::Engine engine = events_engine();
  // The text mixes a byte order mark, both comment signs, both kinds of line end, and a command
  // with and without parameters. Two steps are left once these are read correctly.
  const std::string script = write_text("make.txt", "\xEF\xBB\xBF# two documents\nfile.new\n"
                                                    "// again\r\nfile.new {}\r\n");
  // The second binding names the same file, but an empty array is not null, so it counts as steps
  // and the file is not read for it.
  install_bindings(engine, {binding("openDocument", script, nullptr, "file"),
                            binding("openDocument", script, json::array(), "steps win")});
  EXPECT_EQ(engine::fire_script_events(engine, "openDocument"), 2u);
  // Both documents come from the first binding. Had the second one run the file too, there would
  // be four.
  EXPECT_EQ(document_count(engine), 2u);
  const json runs = reports(engine);
  EXPECT_EQ(runs[0]["results"].size(), 2u);
  EXPECT_EQ(runs[1]["results"], json::array());
}

TEST(ScriptFile, ReadsJsonActionsAndCommandLists) {
  // JSON text may be an array of steps or an object with a steps key; other text is read line by
  // line as an id and optional JSON. Missing parameters become an empty object, a tab separates as
  // well as a space, and parameters need not be an object, as the 5 shows.
  const std::pair<std::string, std::string> cases[] = {
      {"", "[]"},
      {"  # only comments\n// and these\n\n", "[]"},
      {"[[\"a.b\", {\"x\": 1}], \"c.d\"]", R"([["a.b",{"x":1}],["c.d",{}]])"},
      {"{\"steps\": [{\"command\": \"a.b\"}]}", R"([["a.b",{}]])"},
      {"filter.blur.gaussianBlur {\"radius\": 2}\n  view.zoomIn  \n",
       R"([["filter.blur.gaussianBlur",{"radius":2}],["view.zoomIn",{}]])"},
      {"a.b\t5", R"([["a.b",5]])"},
  };
  for (const auto &[text, steps] : cases) {
    auto read = engine::parse_script_file(text);
    ASSERT_TRUE(read) << text << ": " << read.error().display();
    // The steps are turned back into pairs of id and parameters, so the different input forms can
    // be compared as one kind of text.
    json got = json::array();
    for (const engine::ActionStep &step : *read)
      got.push_back(json::array({step.id, step.params.json()}));
    EXPECT_EQ(got.dump(), steps) << text;
  }
  auto bad_line = engine::parse_script_file("a.b\n\nc.d {oops");
  ASSERT_FALSE(bad_line);
  EXPECT_TRUE(bad_line.error().display().starts_with(
      "invalid parameters for `file.scripts.browse`: line 3: "))
      << bad_line.error().display();
  // The opening bracket marks the text as JSON, so the error speaks of the script as a whole and
  // gives no line number of a command list.
  auto bad_json = engine::parse_script_file("[1,");
  ASSERT_FALSE(bad_json);
  EXPECT_TRUE(bad_json.error().display().starts_with(
      "invalid parameters for `file.scripts.browse`: script JSON: "))
      << bad_json.error().display();
}

} // namespace
