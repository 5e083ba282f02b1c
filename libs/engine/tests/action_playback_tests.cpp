// Playing actions: step order, disabled steps, "from", failures of a step and of a nested play,
// cycles and the nesting limit, the library refusing edits while an action plays, and a
// recording that holds one call of the played action.

#include "engine/action.hpp"
#include "engine/action_library.hpp"
#include "engine/action_playback.hpp"
#include "engine/action_report.hpp"
#include "engine/catalogue.hpp"

#include "engine_fixture.hpp"
#include "prefs_cmds/preference_store.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Params default to an empty object rather than null, the form the commands get when a test has
// nothing to pass.
engine::ActionStep playback_step(std::string id, json params = json::object()) {
  return {std::move(id), doc::JsonValue(std::move(params))};
}

// Set, color and dialogs keep their defaults; the edit refusal test relies on the color starting
// out empty.
engine::Action playback_action(std::string name, std::vector<engine::ActionStep> steps,
                               std::set<std::uint64_t> disabled = {}) {
  engine::Action action;
  action.name = std::move(name);
  action.steps = std::move(steps);
  action.disabled = std::move(disabled);
  return action;
}

engine::ActionStep play_of(const std::string &name) {
  return playback_step("actions.play", {{"action", name}});
}

// Paints the top-left 8 x 8 pixels in the given red: the last step to run decides the pixel.
engine::ActionStep paint_red(float red) {
  // The square covers pixel (1, 1), the one PlaybackSession::red() reads.
  return playback_step("test.paint", engine_test::paint(0, 0, 8, 8, red));
}

// The test commands, the actions commands of the catalogue, and one open document.
struct PlaybackSession {
  engine::Engine engine;

  // Builds a table of the test commands plus the listed catalogue commands. A step whose id is in
  // neither group fails when it runs, which is how "test.missing" gets its error.
  explicit PlaybackSession(std::vector<engine::Action> actions) {
    auto specs = engine_test::test_commands(std::make_shared<engine_test::SlowGate>());
    // Each id is looked up and dereferenced without a check, so it has to exist in the catalogue.
    // A test that runs a further catalogue command must add its id here.
    for (std::string_view id :
         {"actions.play", "actions.list", "actions.get", "actions.setColor", "actions.record",
          "actions.stop", "actions.delete", "actions.toggle", "actions.move", "actions.rename"})
      specs.push_back(*engine::find_command(id));
    // This assignment replaces the whole engine, so the document and the library have to be put in
    // afterwards.
    engine = engine::engine_new(engine::make_command_table(std::move(specs)));
    engine::add_document(engine, engine_test::small_document());
    // The library is installed directly, not through a command, so `action_play.revision` is still
    // 0 when a test begins and counts only the test's own edits.
    engine.actions = std::make_shared<const std::vector<engine::Action>>(std::move(actions));
  }

  // Gives the command's result or, when it is refused, {"error": text}; tests compare either form
  // as one JSON value.
  json run(std::string_view id, json params) {
    return engine_test::value_of(engine::execute_and_wait(engine, id, std::move(params)));
  }
  json play(json params) { return run("actions.play", std::move(params)); }
  // Needs an active document, which the constructor provides.
  std::size_t history_steps() { return engine::active_entry(engine)->history.undo.size(); }
  float red() { return engine_test::pixel_at(engine, 1, 1)[0]; }
  // Depth and the stack of playing actions must unwind after failures as well as successes. A
  // depth left above 0 would make later plays answer "an action is already playing" and make edits
  // be refused.
  void expect_idle() const {
    EXPECT_EQ(engine.action_play.depth, 0);
    EXPECT_TRUE(engine.action_play.playing.empty());
  }
};

// What "test.missing" answers when run by itself.
std::string missing_step_text() {
  // Asking the engine for the text keeps its wording out of the tests; they check only how the
  // text is passed on and wrapped.
  PlaybackSession s({});
  return s.run("test.missing", json::object())["error"];
}

// The three steps paint 0.25, 0.5 and 0.75 over the same pixels, so the red value tells which step
// ran last and the history size tells how many ran.
TEST(ActionPlayback, RunsEnabledStepsInOrderFromTheGivenStep) {
  struct Case {
    const char *what;
    std::set<std::uint64_t> disabled;
    // Null stands for a `from` that is not given: the play begins at step 0.
    json from;
    json expected; // the result, or {"error": text}
    float red;     // the painted pixel afterwards (0: nothing painted)
    std::size_t history;
  };
  // The 3 in the text is the number of steps, not the last index. Starting at 3 is allowed and
  // runs nothing; 4 is the first value refused.
  const std::string past = "invalid parameters for `actions.play`: \"from\" 4 is past the last "
                           "step (3)";
  // `from` is rounded before its range is checked: 1.5 becomes 2 and leaves one step to run, -0.4
  // becomes 0 and runs all three, -0.6 becomes -1 and is refused. `ran` counts the steps that were
  // run, so disabled ones are left out: with step 1 off it is 2.
  const Case cases[] = {
      {"all steps", {}, nullptr, {{"action", "A"}, {"ran", 3}}, 0.75f, 3},
      {"step 1 off", {1}, nullptr, {{"action", "A"}, {"ran", 2}}, 0.75f, 2},
      {"last step off", {2}, 0, {{"action", "A"}, {"ran", 2}}, 0.5f, 2},
      {"from the end", {}, 3, {{"action", "A"}, {"ran", 0}}, 0, 0},
      {"1.5 rounds to 2", {}, 1.5, {{"action", "A"}, {"ran", 1}}, 0.75f, 1},
      {"-0.4 rounds to 0", {}, -0.4, {{"action", "A"}, {"ran", 3}}, 0.75f, 3},
      {"past the end", {}, 4, {{"error", past}}, 0, 0},
      {"negative",
       {},
       -1,
       {{"error", "invalid parameters for `actions.play`: \"from\" is negative"}},
       0,
       0},
      {"-0.6 rounds below 0",
       {},
       -0.6,
       {{"error", "invalid parameters for `actions.play`: \"from\" is negative"}},
       0,
       0},
      {"text",
       {},
       "1",
       {{"error", "invalid parameters for `actions.play`: \"from\" must be a step index"}},
       0,
       0},
  };
  for (const Case &c : cases) {
    // A new session per case gives an unpainted document and an empty history to measure from.
    PlaybackSession s(
        {playback_action("A", {paint_red(0.25f), paint_red(0.5f), paint_red(0.75f)}, c.disabled)});
    EXPECT_EQ(s.play({{"action", "A"}, {"from", c.from}}), c.expected) << c.what;
    EXPECT_NEAR(s.red(), c.red, 0.01) << c.what;
    EXPECT_EQ(s.history_steps(), c.history) << c.what << ": one history step per step run";
    s.expect_idle();
  }
}

TEST(ActionPlayback, AFailingStepStopsThePlayButTheCommandSucceeds) {
  PlaybackSession s(
      {playback_action("A", {paint_red(0.5f), playback_step("test.missing"), paint_red(1.0f)})});
  // The action is given by index here, yet the answer names it "A".
  const json result = s.play({{"action", 0}});
  // The failure sits inside a normal result, not under a top-level "error". `ran` counts the one
  // step that finished, and `step` is the failing step's index counted from 0.
  EXPECT_EQ(
      result,
      (json{{"action", "A"},
            {"ran", 1},
            {"failed", {{"step", 1}, {"id", "test.missing"}, {"error", missing_step_text()}}}}));
  // The report for people counts steps from 1, so index 1 in the result reads "step 2" here.
  EXPECT_EQ(engine::action_error_report("actions.play", result),
            "action `A` step 2 failed: " + missing_step_text());
  EXPECT_NEAR(s.red(), 0.5f, 0.01) << "the step before the failure keeps its edit";
  EXPECT_EQ(s.history_steps(), 1u);
  s.expect_idle();
}

// The `step` and `id` of a failure belong to the action that was asked for. What went wrong deeper
// down is folded into `error`, with one "action ... step ... failed:" prefix for each nested
// action.
TEST(ActionPlayback, NestedPlaysReportTheInnerFailureAtTheCallingStep) {
  struct Case {
    const char *what;
    std::vector<engine::Action> library;
    json expected;
  };
  // A cycle is refused when the repeated call is made, before any of its steps run, so `ran` stays
  // 0 in both cycle cases.
  const std::string recursive =
      "invalid parameters for `actions.play`: recursive action call to `A`";
  // In the first case `ran` is 2 although "B" has two steps of its own: a nested play counts as
  // one step of its caller. In the last case the refusal happens inside "B", so "B" appears as a
  // prefix and "A" as the recursive name.
  const Case cases[] = {
      {"A plays B, which succeeds",
       {playback_action("A", {play_of("B"), paint_red(0.5f)}),
        playback_action("B", {paint_red(1.0f), playback_step("test.noop")})},
       {{"action", "A"}, {"ran", 2}}},
      {"B's first step fails",
       {playback_action("A", {playback_step("test.noop"), play_of("B")}),
        playback_action("B", {playback_step("test.missing")})},
       {{"action", "A"},
        {"ran", 1},
        {"failed",
         {{"step", 1},
          {"id", "actions.play"},
          {"error", "action `B` step 1 failed: " + missing_step_text()}}}}},
      {"A plays itself",
       {playback_action("A", {play_of("A")})},
       {{"action", "A"},
        {"ran", 0},
        {"failed", {{"step", 0}, {"id", "actions.play"}, {"error", recursive}}}}},
      {"A plays B, which plays A",
       {playback_action("A", {play_of("B")}), playback_action("B", {play_of("A")})},
       {{"action", "A"},
        {"ran", 0},
        {"failed",
         {{"step", 0},
          {"id", "actions.play"},
          {"error", "action `B` step 1 failed: " + recursive}}}}},
  };
  for (const Case &c : cases) {
    PlaybackSession s(c.library);
    EXPECT_EQ(s.play({{"action", "A"}}), c.expected) << c.what;
    s.expect_idle();
  }
}

// A1 plays A2 ... plays A<count>, whose one step does nothing.
std::vector<engine::Action> playback_chain(int count) {
  // The chain is as many levels deep as `count`. With a count of 1 the loop is skipped and A1
  // holds the idle step itself.
  std::vector<engine::Action> chain;
  for (int i = 1; i < count; ++i)
    chain.push_back(playback_action(fmt::format("A{}", i), {play_of(fmt::format("A{}", i + 1))}));
  chain.push_back(playback_action(fmt::format("A{}", count), {playback_step("test.noop")}));
  return chain;
}

// Sixteen actions may be playing at once, the first one included. In the longer chain A1 to A16
// are under way when A16 calls A17, and that call is the one refused.
TEST(ActionPlayback, SixteenLevelsPlayAndTheSeventeenthIsRefused) {
  PlaybackSession sixteen(playback_chain(16));
  EXPECT_EQ(sixteen.play({{"action", "A1"}}), (json{{"action", "A1"}, {"ran", 1}}));
  sixteen.expect_idle();

  PlaybackSession seventeen(playback_chain(17));
  const json result = seventeen.play({{"action", "A1"}});
  // Stops the test before the next line reads "failed" from a const JSON value, where a missing
  // key may not be looked up with [].
  ASSERT_TRUE(result.contains("failed")) << result;
  const std::string error = result["failed"]["error"];
  // A1 is absent from the text because it is the action the result reports on; the prefixes run
  // from A2 to A16, 15 in all.
  EXPECT_TRUE(error.starts_with("action `A2` step 1 failed: action `A3` step 1 failed: ")) << error;
  EXPECT_TRUE(error.ends_with("action `A16` step 1 failed: invalid parameters for `actions.play`: "
                              "action nesting exceeds 16 levels"))
      << error;
  seventeen.expect_idle();
}

TEST(ActionPlayback, TheLibraryRefusesEditsWhileAnActionPlays) {
  const std::string refused = "cannot edit actions during playback";
  struct Case {
    engine::ActionStep step;
    std::string error; // empty: the step runs
  };
  // Each command runs as the only step of "A", so it meets the engine in the middle of a play.
  // `actions.stop` shows the order of checks: nothing is being recorded, yet the answer is the
  // playback refusal and not "not recording". The two commands that only read the library still
  // run.
  const Case cases[] = {
      {playback_step("actions.setColor", {{"action", "A"}, {"color", "red"}}),
       "invalid parameters for `actions.setColor`: " + refused},
      {playback_step("actions.record", {{"name", "New"}}),
       "invalid parameters for `actions.record`: " + refused},
      {playback_step("actions.stop"), "invalid parameters for `actions.stop`: " + refused},
      {playback_step("actions.delete", {{"action", "A"}}),
       "invalid parameters for `actions.delete`: " + refused},
      {playback_step("actions.toggle", {{"action", "A"}}),
       "invalid parameters for `actions.toggle`: " + refused},
      {playback_step("actions.move", {{"action", "A"}, {"to", 0}}),
       "invalid parameters for `actions.move`: " + refused},
      {playback_step("actions.rename", {{"action", "A"}, {"name", "Z"}}),
       "invalid parameters for `actions.rename`: " + refused},
      {playback_step("actions.get", {{"action", "A"}}), ""},
      {playback_step("actions.list"), ""},
  };
  for (const Case &c : cases) {
    PlaybackSession s({playback_action("A", {c.step})});
    const json result = s.play({{"action", "A"}});
    if (c.error.empty())
      EXPECT_EQ(result, (json{{"action", "A"}, {"ran", 1}})) << c.step.id;
    else
      EXPECT_EQ(result["failed"]["error"], c.error) << c.step.id;
    // One action with an empty color is what the session began with, so neither delete, record nor
    // setColor left a trace.
    EXPECT_EQ(s.engine.actions->size(), 1u);
    EXPECT_EQ(s.engine.actions->front().color, "");
  }

  PlaybackSession s({playback_action("A", {})});
  // With a depth of 1 and an empty stack, the play is not taken for a nested call of a running
  // action, and is refused.
  s.engine.action_play.depth = 1; // the window's own playback, which keeps no stack
  EXPECT_EQ(
      s.play({{"action", "A"}}),
      (json{{"error", "invalid parameters for `actions.play`: an action is already playing"}}));
}

// The recording is set aside while the action runs, so the steps of "Y" don't land in "X"; then it
// comes back with the call itself added.
TEST(ActionPlayback, ARecordingHoldsOneCallOfThePlayedAction) {
  struct Case {
    json play;
    json recorded;
  };
  // `from` is recorded just when the caller gave it, so replaying the recording begins at the same
  // step.
  const Case cases[] = {
      {{{"action", "Y"}}, {"actions.play", {{"action", "Y"}}}},
      {{{"action", "Y"}, {"from", 2}}, {"actions.play", {{"action", "Y"}, {"from", 2}}}},
  };
  for (const Case &c : cases) {
    PlaybackSession s(
        {playback_action("Y", {paint_red(0.25f), paint_red(0.5f), paint_red(0.75f)})});
    // "Y" is at index 0, so the newly recorded action is appended at index 1.
    EXPECT_EQ(s.run("actions.record", {{"name", "X"}}), (json{{"action", "X"}, {"index", 1}}));
    s.run("test.paint", engine_test::paint(0, 0, 2, 2));
    EXPECT_FALSE(s.play(c.play).contains("failed"));
    EXPECT_TRUE(s.engine.recording) << "the recording is back after the play";
    // Two steps: the paint and the call. The three paints inside "Y", or the single one when it
    // starts from 2, are not counted.
    EXPECT_EQ(s.run("actions.stop", json::object()), (json{{"action", "X"}, {"steps", 2}}));
    const json got = s.run("actions.get", {{"action", "X"}});
    // A step is listed as [id, params], so the second [0] picks the id.
    EXPECT_EQ(got["steps"][0][0], "test.paint");
    EXPECT_EQ(got["steps"][1], c.recorded);
  }

  PlaybackSession s({playback_action("Y", {playback_step("test.noop")})});
  // Given `action` instead of `name`, recording continues an action that exists. A recorded call
  // of "Y" inside "Y" would make it play itself, so the play is refused at once.
  s.run("actions.record", {{"action", "Y"}});
  EXPECT_EQ(
      s.play({{"action", "Y"}}),
      (json{{"error", "invalid parameters for `actions.play`: recursive action call to `Y`"}}));
  // The one step is the "test.noop" it began with; the refused play was not recorded.
  EXPECT_EQ(s.run("actions.stop", json::object()), (json{{"action", "Y"}, {"steps", 1}}));
}

TEST(ActionPlayback, BeginFailsWhenTheRecordedActionIsGone) {
  PlaybackSession s({playback_action("A", {playback_step("test.noop")})});
  // The library has one action, so 5 points at none. Beginning a play has to put the recording
  // aside first, which is why the error below carries the name of `actions.stop`.
  s.engine.recording = std::make_shared<engine::ActionRecording>(engine::ActionRecording{5, 0});
  EXPECT_EQ(s.play({{"action", "A"}}),
            (json{{"error", "invalid parameters for `actions.stop`: the action being recorded no "
                            "longer exists"}}));
  // The failed start must not leave the depth raised, though no step was ever reached.
  s.expect_idle();
  EXPECT_TRUE(s.engine.recording) << "the recording stays on";
}

TEST(ActionLookup, NamesAndIndexesAsTheyAreWritten) {
  // Two names that differ only in case prove that the lookup tells them apart: "alpha" must give
  // 1, not 0.
  const std::vector<engine::Action> actions{playback_action("Alpha", {}),
                                            playback_action("alpha", {}), playback_action("C", {})};
  // A number is the expected index and a string the expected error. Fractions are rounded as for
  // `from`: 1.5 gives 2 and -0.4 gives 0. An index too large for a signed 64-bit integer is held
  // at that type's maximum, so it is refused as out of range instead of wrapping to a negative
  // one. A boolean is not read as 0 or 1.
  const std::pair<json, json> cases[] = {
      {{{"action", "alpha"}}, 1},
      {{{"action", 1.5}}, 2},
      {{{"action", -0.4}}, 0},
      {{{"action", -1}}, "action index is negative"},
      {{{"action", ""}}, "action name is empty"},
      {{{"action", "B"}}, "no action named `B`"},
      {{{"action", 3}}, "no action at index 3"},
      {{{"action", 18446744073709551615u}}, "no action at index 9223372036854775807"},
      {{{"action", true}}, "\"action\" must be a name or an index"},
      {{{"action", nullptr}}, "\"action\" must be a name or an index"},
      {json::object(), "needs \"action\" (a name or an index)"},
  };
  for (const auto &[params, expected] : cases) {
    // The command id passed last is just the label that begins the error text.
    const auto got = engine::resolve_action_param(actions, params, "actions.get");
    // 99 is no index in this library, so a lookup that fails shows up as a mismatch and not as an
    // exception.
    if (expected.is_number())
      EXPECT_EQ(got.value_or(99), expected.get<std::size_t>()) << params;
    else
      EXPECT_EQ(got.error().display(),
                "invalid parameters for `actions.get`: " + expected.get<std::string>())
          << params;
  }
}

TEST(ActionRecording, RecordsDocumentChangesOnlyAndRefusesASecondRecording) {
  PlaybackSession s({});
  EXPECT_EQ(s.run("actions.stop", json::object()),
            (json{{"error", "invalid parameters for `actions.stop`: not recording"}}));
  // An empty name is refused, whereas leaving the name out, as below, gets a generated one.
  EXPECT_EQ(s.run("actions.record", {{"name", ""}}),
            (json{{"error", "invalid parameters for `actions.record`: \"name\" is empty"}}));
  EXPECT_EQ(s.run("actions.record", json::object()), (json{{"action", "Action 1"}, {"index", 0}}));
  EXPECT_EQ(s.run("actions.record", json::object()),
            (json{{"error", "invalid parameters for `actions.record`: already recording; stop "
                            "first"}}));
  // Of the commands from here to the stop, just the two paints change the document. The list and
  // noop calls are left out, which makes the final count 2.
  s.run("test.paint", engine_test::paint(0, 0, 2, 2));
  s.run("test.paint", engine_test::paint(0, 0, 4, 4));
  s.run("actions.list", json::object());
  s.run("test.noop", json::object());
  EXPECT_EQ(s.run("actions.list", json::object())["recording"], "Action 1");
  EXPECT_EQ(s.run("actions.stop", json::object()), (json{{"action", "Action 1"}, {"steps", 2}}));
}

// The steps 0..count-1 of action "A" as "test.noop" steps, with the given marks.
engine::Action marked_action(std::size_t count, std::set<std::uint64_t> disabled,
                             std::set<std::uint64_t> dialogs = {}) {
  std::vector<engine::ActionStep> steps;
  // Each step carries its original index as "n", so a test can recognize it after a move.
  for (std::size_t i = 0; i < count; ++i)
    steps.push_back(playback_step("test.noop", {{"n", i}}));
  engine::Action action = playback_action("A", std::move(steps), std::move(disabled));
  action.dialogs = std::move(dialogs);
  return action;
}

// Marks are kept as step indexes, so an edit that shifts steps has to renumber them, or another
// step would end up disabled.
TEST(ActionEditing, StepEditsKeepTheMarksInStep) {
  struct Case {
    const char *id;
    json params;
    std::set<std::uint64_t> disabled_before;
    json expected;
    std::set<std::uint64_t> disabled_after;
  };
  // Deleting step 1 from marks {0, 1, 3} drops the 1 and turns 3 into 2, giving {0, 2}. Moving 0
  // to 2 carries a mark on 0 along to 2, while a mark on 1 slides down to 0; `to` is the index the
  // step has afterwards. A toggle with no step, or a null one, acts on the whole action, and
  // `enabled` sets the state outright instead of flipping it.
  const Case cases[] = {
      {"actions.delete",
       {{"action", "A"}, {"step", 1}},
       {0, 1, 3},
       {{"action", "A"}, {"deletedStep", 1}, {"steps", 3}},
       {0, 2}},
      {"actions.move",
       {{"action", "A"}, {"step", 0}, {"to", 2}},
       {0},
       {{"action", "A"}, {"step", 2}},
       {2}},
      {"actions.move",
       {{"action", "A"}, {"step", 0}, {"to", 2}},
       {1},
       {{"action", "A"}, {"step", 2}},
       {0}},
      {"actions.move",
       {{"action", "A"}, {"step", 2}, {"to", 0}},
       {0},
       {{"action", "A"}, {"step", 0}},
       {1}},
      {"actions.toggle",
       {{"action", "A"}},
       {},
       {{"action", "A"}, {"disabled", {0, 1, 2, 3}}},
       {0, 1, 2, 3}},
      {"actions.toggle",
       {{"action", "A"}, {"step", nullptr}},
       {0, 1, 2, 3},
       {{"action", "A"}, {"disabled", json::array()}},
       {}},
      {"actions.toggle",
       {{"action", "A"}, {"enabled", true}},
       {2},
       {{"action", "A"}, {"disabled", json::array()}},
       {}},
      {"actions.toggle",
       {{"action", "A"}, {"step", 2}},
       {2},
       {{"action", "A"}, {"disabled", json::array()}},
       {}},
      {"actions.toggle",
       {{"action", "A"}, {"step", 2}, {"enabled", false}},
       {},
       {{"action", "A"}, {"disabled", {2}}},
       {2}},
  };
  for (const Case &c : cases) {
    // The same set goes in as disabled and dialog marks, so one case checks the renumbering of
    // both.
    PlaybackSession s({marked_action(4, c.disabled_before, c.disabled_before)});
    EXPECT_EQ(s.run(c.id, c.params), c.expected) << c.id << " " << c.params;
    EXPECT_EQ(s.engine.actions->front().disabled, c.disabled_after) << c.id << " " << c.params;
    // Deleting and moving renumber both sets alike, so the expected dialog marks equal the
    // disabled ones; after a toggle they must be as before.
    const std::set<std::uint64_t> dialogs =
        std::string_view(c.id) == "actions.toggle" ? c.disabled_before : c.disabled_after;
    EXPECT_EQ(s.engine.actions->front().dialogs, dialogs) << "toggling leaves the dialog marks";
    // One successful command counts as one edit, however many marks it changed.
    EXPECT_EQ(s.engine.action_play.revision, 1u);
  }
  PlaybackSession moved({marked_action(3, {})});
  EXPECT_EQ(moved.run("actions.move", {{"action", "A"}, {"step", 0}, {"to", 2}})["step"], 2);
  // The marks alone would not show that the step itself moved; its "n" does.
  EXPECT_EQ(moved.engine.actions->front().steps[2].params.json(), (json{{"n", 0}}));
}

TEST(ActionEditing, RefusalsLeaveTheLibraryAlone) {
  // A null step means the whole action to `actions.toggle`, but `actions.delete` refuses it, so it
  // cannot pass for a request to delete the action. Unlike an action index, `to` is not rounded:
  // even 2.0 is refused for being a float. With two actions the highest destination is 1, hence
  // "to" 2 is out of range. Colors must match in lower case.
  const std::tuple<const char *, json, std::string> cases[] = {
      {"actions.delete",
       {{"action", "A"}, {"step", nullptr}},
       "step must be a non-negative integer"},
      {"actions.delete", {{"action", "A"}, {"step", 3}}, "step is out of range"},
      {"actions.toggle", {{"action", "A"}, {"step", -1}}, "step must be a non-negative integer"},
      {"actions.toggle", {{"action", "A"}, {"step", 3}}, "step is out of range"},
      {"actions.toggle", {{"action", "A"}, {"enabled", 1}}, "\"enabled\" must be true or false"},
      {"actions.move", {{"action", "A"}}, "to must be a non-negative integer"},
      {"actions.move", {{"action", "A"}, {"to", 2.0}}, "to must be a non-negative integer"},
      {"actions.move",
       {{"action", "A"}, {"to", 0}, {"step", 3}},
       "step or destination is out of range"},
      {"actions.move", {{"action", "A"}, {"to", 2}}, "destination is out of range"},
      {"actions.setColor", {{"action", "A"}}, "needs \"color\""},
      {"actions.setColor",
       {{"action", "A"}, {"color", "Red"}},
       "color must be empty, red, orange, yellow, green, blue, violet, or gray"},
  };
  for (const auto &[id, params, error] : cases) {
    PlaybackSession s({marked_action(3, {1}), playback_action("B", {})});
    EXPECT_EQ(s.run(id, params),
              (json{{"error", fmt::format("invalid parameters for `{}`: {}", id, error)}}))
        << id << " " << params;
    // A refused command must not count as an edit.
    EXPECT_EQ(s.engine.action_play.revision, 0u);
    EXPECT_EQ(s.engine.actions->front().steps.size(), 3u);
  }
}

TEST(ActionEditing, EditsOfTheRecordedActionCountAndKeepItsPendingSteps) {
  PlaybackSession s({marked_action(1, {}), playback_action("B", {})});
  s.run("actions.record", {{"action", "A"}});
  s.run("test.paint", engine_test::paint(0, 0, 2, 2));
  // Deleting is refused for any action during a recording, even for "B", which is not the one
  // recorded.
  EXPECT_EQ(s.run("actions.delete", {{"action", "B"}}),
            (json{{"error", "invalid parameters for `actions.delete`: stop recording before "
                            "deleting an action"}}));
  // "A" has one stored step, and the paint above waits as the next one, so index 1 is valid before
  // the recording has stopped.
  EXPECT_EQ(s.run("actions.toggle", {{"action", "A"}, {"step", 1}}),
            (json{{"action", "A"}, {"disabled", {1}}}))
      << "step 1 is the pending recorded one";
  EXPECT_EQ(s.run("actions.move", {{"action", "A"}, {"to", 1}}),
            (json{{"action", "A"}, {"index", 1}}));
  s.run("test.paint", engine_test::paint(0, 0, 4, 4));
  // The three steps are the stored noop and the paints recorded before and after the move.
  EXPECT_EQ(s.run("actions.stop", json::object()), (json{{"action", "A"}, {"steps", 3}}))
      << "the recording followed its action to index 1";
  EXPECT_EQ(s.engine.actions->at(1).name, "A");
}

TEST(ActionEditing, RenameCarriesPlayStepsAndTheFunctionKeyAlong) {
  // "C" calls "A" once by name and once by index, because a rename has to change just the first.
  PlaybackSession s(
      {playback_action("A", {}),
       playback_action("C", {play_of("A"), playback_step("actions.play", {{"action", 0}})})});
  json preferences = engine::prefs::current_preferences(s.engine);
  // The shortcut's key contains the action name, so it would point at nothing if the rename left
  // it alone.
  preferences["shortcuts"]["actions.play:A"] = "F2";
  engine::prefs::install_preferences(s.engine, preferences);
  s.run("actions.record", {{"action", "C"}});
  s.play({{"action", "A"}}); // leaves a pending call of A
  EXPECT_EQ(s.run("actions.rename", {{"action", "A"}, {"name", "B"}}),
            (json{{"action", "B"}, {"index", 0}}));
  // Taken after the rename and read before the next command, since a command may install a new
  // library and end the old one's life.
  const auto &steps = s.engine.actions->at(1).steps;
  EXPECT_EQ(steps[0].params.json(), (json{{"action", "B"}}));
  EXPECT_EQ(steps[1].params.json(), (json{{"action", 0}})) << "an index stays as it is";
  const json shortcuts = engine::prefs::current_preferences(s.engine)["shortcuts"];
  EXPECT_EQ(shortcuts.value("actions.play:B", ""), "F2");
  EXPECT_FALSE(shortcuts.contains("actions.play:A"));
  s.run("actions.stop", json::object());
  // The pending call joins the stored steps at the stop, as the last of them.
  EXPECT_EQ(s.engine.actions->at(1).steps.back().params.json(), (json{{"action", "B"}}))
      << "the pending recorded call follows too";

  // Renaming an action to its own name is accepted and not taken for a clash with itself.
  const std::uint64_t revision = s.engine.action_play.revision;
  EXPECT_EQ(s.run("actions.rename", {{"action", "B"}, {"name", "B"}}),
            (json{{"action", "B"}, {"index", 0}}));
  EXPECT_EQ(s.engine.action_play.revision, revision) << "the same name changes nothing";
  // The ideographic space U+3000 is trimmed like an ordinary one, so a name made of both is empty.
  const std::pair<json, std::string> refusals[] = {
      {{{"action", "B"}}, "needs \"name\""},
      {{{"action", "B"}, {"name", 5}}, "\"name\" must be a string"},
      {{{"action", "B"}, {"name", " \u3000 "}}, "\"name\" is empty"},
      {{{"action", "B"}, {"name", "C"}}, "an action with this name already exists"},
  };
  for (const auto &[params, error] : refusals)
    EXPECT_EQ(s.run("actions.rename", params),
              (json{{"error", "invalid parameters for `actions.rename`: " + error}}))
        << params;
}

} // namespace
