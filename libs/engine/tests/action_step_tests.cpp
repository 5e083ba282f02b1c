// The steps that only mean something inside an action (Stop, a kept Photoshop step) as playback
// meets them, and the dialog marks and set folder of a stored action.

#include "engine/action.hpp"
#include "engine/action_library.hpp"
#include "engine/catalogue.hpp"

#include "engine_fixture.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Parameters default to an empty object rather than null, so a step written without settings still
// holds a JSON object.
engine::ActionStep marked_step(std::string id, json params = json::object()) {
  return {std::move(id), doc::JsonValue(std::move(params))};
}

engine::Action step_action(std::string name, std::vector<engine::ActionStep> steps) {
  engine::Action action;
  action.name = std::move(name);
  action.steps = std::move(steps);
  return action;
}

// The painted area takes in pixel (1, 1), which `StepSession::red` reads, so that red value tells
// which paint step ran last.
engine::ActionStep paint_step(float red) {
  return marked_step("test.paint", engine_test::paint(0, 0, 8, 8, red));
}

// The test commands, the actions commands these steps need, and one open document.
struct StepSession {
  engine::Engine engine;

  explicit StepSession(std::vector<engine::Action> actions) {
    auto specs = engine_test::test_commands(std::make_shared<engine_test::SlowGate>());
    // The lookup result is dereferenced unchecked, so an id added here must exist in the
    // catalogue.
    for (std::string_view id : {"actions.play", "actions.record", "actions.stopMessage",
                                "actions.photoshopStep", "actions.dialog", "actions.assignSet"})
      specs.push_back(*engine::find_command(id));
    // The assignment replaces the whole engine, so the document and the library have to be put in
    // after it.
    engine = engine::engine_new(engine::make_command_table(std::move(specs)));
    engine::add_document(engine, engine_test::small_document());
    engine.actions = std::make_shared<const std::vector<engine::Action>>(std::move(actions));
  }

  // A command that fails does not fail the test here: its error comes back as `{"error": text}`,
  // which lets the tests compare refusals the same way as results.
  json run(std::string_view id, json params) {
    return engine_test::value_of(engine::execute_and_wait(engine, id, std::move(params)));
  }
  // The reference points into the library as it is now; fetch it again after a command that edits
  // actions instead of keeping it.
  const engine::Action &action(std::size_t i) const { return engine::library_actions(engine)[i]; }
  float red() { return engine_test::pixel_at(engine, 1, 1)[0]; }
};

// The stop sits between a paint of 0.5 and a paint of 1.0, so the pixel shows how far the play
// got. A stopped play is still a successful `actions.play`: its result has "ran" 1 for the one
// finished step and a "failed" entry for the stop.
TEST(ActionStepCommands, AStopStepEndsThePlayWithItsMessageUnlessItMayContinue) {
  struct Case {
    const char *what;
    json params;
    json failed; // null: the action plays to its end
  };
  // Steps count from zero in results, so the stop, second of three, is step 1.
  const auto stopped = [](const char *text) {
    return json{{"step", 1}, {"id", "actions.stopMessage"}, {"error", text}};
  };
  // Only a JSON true lets the play go on; the text "true" counts as off. A missing message or one
  // that is not text becomes "Stop", while an empty text is kept as it is.
  const Case cases[] = {
      {"a message",
       {{"message", "Check the mask"}},
       stopped("stopped by the action: Check the mask")},
      {"continue is off",
       {{"message", "m"}, {"allowContinue", false}},
       stopped("stopped by the action: m")},
      {"an empty message is kept", {{"message", ""}}, stopped("stopped by the action: ")},
      {"no message", json::object(), stopped("stopped by the action: Stop")},
      {"a message of another kind", {{"message", 7}}, stopped("stopped by the action: Stop")},
      {"continue written as text",
       {{"message", "m"}, {"allowContinue", "true"}},
       stopped("stopped by the action: m")},
      {"continue", {{"message", "m"}, {"allowContinue", true}}, nullptr},
  };
  for (const Case &c : cases) {
    StepSession s({step_action(
        "A", {paint_step(0.5f), marked_step("actions.stopMessage", c.params), paint_step(1.0f)})});
    const json result = s.run("actions.play", {{"action", "A"}});
    if (c.failed.is_null()) {
      EXPECT_EQ(result, (json{{"action", "A"}, {"ran", 3}})) << c.what;
      EXPECT_NEAR(s.red(), 1.0f, 0.01) << c.what;
      continue;
    }
    EXPECT_EQ(result, (json{{"action", "A"}, {"ran", 1}, {"failed", c.failed}})) << c.what;
    EXPECT_NEAR(s.red(), 0.5f, 0.01) << c.what << ": the step before the stop keeps its edit";
  }

  StepSession s({});
  // Run on its own, outside a play, the command answers with its message and the flag instead of
  // failing.
  EXPECT_EQ(s.run("actions.stopMessage", {{"message", "Go on"}, {"allowContinue", true}}),
            (json{{"message", "Go on"}, {"continued", true}}));
}

// A name that is empty or not text is replaced by "this step". The event is treated differently:
// an empty one stays empty between the brackets, and one that is not text shows as "?".
TEST(ActionStepCommands, AKeptPhotoshopStepFailsNamingItsEvent) {
  const std::string tail = " has no Sorvanta equivalent yet; switch it off in the Actions panel "
                           "to skip it";
  const std::pair<json, std::string> cases[] = {
      {{{"event", "Embs"}, {"name", "Emboss"}, {"descriptor", "AAAA"}},
       "Photoshop step \"Emboss\" (Embs)" + tail},
      {{{"event", ""}, {"name", ""}}, "Photoshop step \"this step\" ()" + tail},
      {{{"event", 3}, {"name", 4}}, "Photoshop step \"this step\" (?)" + tail},
  };
  for (const auto &[params, text] : cases) {
    StepSession s({step_action("A", {marked_step("actions.photoshopStep", params)})});
    // The same text must arrive both ways: wrapped in the play's "failed" entry, and as the plain
    // error of the command run alone.
    EXPECT_EQ(s.run("actions.play", {{"action", "A"}})["failed"]["error"], text) << params;
    EXPECT_EQ(s.run("actions.photoshopStep", params), (json{{"error", text}})) << params;
  }
}

// Without "step" the command acts on all steps, and without "enabled" (or with null) it switches.
// Switching all turns them on as long as one is off: marks {1} of three steps become {0, 1, 2},
// and {0, 1, 2} become none.
TEST(ActionStepCommands, DialogMarksSwitchOneStepOrEvery) {
  struct Case {
    const char *what;
    std::set<std::uint64_t> before;
    json params;
    json dialogs; // or the error text
  };
  const std::string invalid = "invalid parameters for `actions.dialog`: ";
  const Case cases[] = {
      {"flip on", {}, {{"step", 1}}, {1}},
      {"flip off", {1}, {{"step", 1}}, json::array()},
      {"on stays on", {1}, {{"step", 1}, {"enabled", true}}, {1}},
      {"off", {0, 2}, {{"step", 2}, {"enabled", false}}, {0}},
      {"every step on while some are off", {1}, json::object(), {0, 1, 2}},
      {"every step off when all are on", {0, 1, 2}, {{"enabled", nullptr}}, json::array()},
      {"every step off", {0, 1}, {{"enabled", false}}, json::array()},
      {"every step on", {0, 1, 2}, {{"enabled", true}}, {0, 1, 2}},
      {"past the end", {}, {{"step", 3}}, invalid + "step is out of range"},
      {"a fraction", {}, {{"step", 1.5}}, invalid + "`step` must be a non-negative integer"},
      {"negative", {}, {{"step", -1}}, invalid + "`step` must be a non-negative integer"},
      {"enabled as text", {}, {{"enabled", "yes"}}, invalid + "`enabled` must be true or false"},
  };
  for (const Case &c : cases) {
    // Three steps make index 3 the first one out of range.
    engine::Action action =
        step_action("A", {paint_step(0.1f), paint_step(0.2f), paint_step(0.3f)});
    action.dialogs = c.before;
    StepSession s({action});
    // Success must raise the revision by exactly one, even for "on stays on" where the marks end
    // up the same; a refusal must leave both the revision and the marks alone.
    const std::uint64_t revision = s.engine.action_play.revision;
    json params = c.params;
    params["action"] = "A";
    const json result = s.run("actions.dialog", params);
    // An expected text stands for a refusal, an expected array for the marks left after success.
    if (c.dialogs.is_string()) {
      EXPECT_EQ(result, (json{{"error", c.dialogs}})) << c.what;
      EXPECT_EQ(s.action(0).dialogs, c.before) << c.what;
      EXPECT_EQ(s.engine.action_play.revision, revision) << c.what;
      continue;
    }
    EXPECT_EQ(result, (json{{"action", "A"}, {"dialogs", c.dialogs}})) << c.what;
    EXPECT_EQ(json(s.action(0).dialogs), c.dialogs) << c.what;
    EXPECT_EQ(s.engine.action_play.revision, revision + 1) << c.what;
  }
}

// The paint recorded here is still pending, not yet among the action's steps, when step 1 is
// marked. The command has to move pending steps into the action first, or index 1 would be out of
// range for an action of one step.
TEST(ActionStepCommands, DialogMarksReachThePendingStepsOfTheRecordedAction) {
  StepSession s({step_action("A", {paint_step(0.1f)})});
  ASSERT_EQ(s.run("actions.record", {{"action", "A"}}), (json{{"action", "A"}, {"index", 0}}));
  engine_test::value_of(
      engine::execute_and_wait(s.engine, "test.paint", engine_test::paint(0, 0, 2, 2, 0.4f)));
  EXPECT_EQ(s.run("actions.dialog", {{"action", "A"}, {"step", 1}}),
            (json{{"action", "A"}, {"dialogs", {1}}}));
  ASSERT_EQ(s.action(0).steps.size(), 2u) << "the pending step moved into the action";
  EXPECT_EQ(s.action(0).steps[1].id, "test.paint");
}

// Blanks around a name are trimmed before it is stored, so a name of blanks alone is refused as
// empty; null is the way to leave a set.
TEST(ActionStepCommands, AssignSetStoresTheTrimmedNameOrTakesTheActionOut) {
  struct Case {
    json set;
    json answer; // the stored set (null: none), or the error text
  };
  const std::string invalid = "invalid parameters for `actions.assignSet`: ";
  const Case cases[] = {
      {" Portraits\t", "Portraits"},
      {nullptr, nullptr},
      {"  ", invalid + "`set` is empty; pass null to take the action out of its set"},
      {3, invalid + "`set` must be a name or null"},
  };
  for (const Case &c : cases) {
    engine::Action action = step_action("A", {});
    action.set = "Old";
    StepSession s({action});
    const json result = s.run("actions.assignSet", {{"action", 0}, {"set", c.set}});
    // A stored name and an error are both texts, so the prefix tells them apart; a set name in the
    // table must not begin with "invalid".
    if (c.answer.is_string() && c.answer.get<std::string>().starts_with("invalid")) {
      EXPECT_EQ(result, (json{{"error", c.answer}})) << c.set;
      EXPECT_EQ(s.action(0).set, "Old") << c.set;
      continue;
    }
    EXPECT_EQ(result, (json{{"action", "A"}, {"set", c.answer}})) << c.set;
    EXPECT_EQ(s.action(0).set ? json(*s.action(0).set) : json(nullptr), c.answer) << c.set;
  }
  StepSession s({step_action("A", {})});
  // Leaving "set" out means the same as passing null.
  EXPECT_EQ(s.run("actions.assignSet", {{"action", 0}}), (json{{"action", "A"}, {"set", nullptr}}));
}

// The steps of A aim at B, which is not playing, so the refusal covers the whole library and not
// just the running action. The first step fails and ends the play, which is why the error names
// `actions.dialog`.
TEST(ActionStepCommands, EditsAreRefusedWhileAnActionPlays) {
  const std::string refused = ": cannot edit actions during playback";
  StepSession s({step_action("A", {marked_step("actions.dialog", {{"action", "B"}, {"step", 0}}),
                                   marked_step("actions.assignSet", {{"action", "B"}})}),
                 step_action("B", {paint_step(0.1f)})});
  EXPECT_EQ(s.run("actions.play", {{"action", "A"}})["failed"]["error"],
            "invalid parameters for `actions.dialog`" + refused);
  EXPECT_TRUE(s.action(1).dialogs.empty());
}

} // namespace
