// Inserting a step into an action, the actions a step list plays (what a droplet carries), and
// the optional action name of a branch.

#include "engine/action_library.hpp"
#include "engine/action_playback.hpp"
#include "engine/called_actions.hpp"
#include "engine/catalogue.hpp"
#include "engine/run_command.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using nlohmann::json;

// The default is an empty object rather than null, so a step made without parameters still has an
// object to store.
engine::ActionStep insert_step(std::string id, json params = json::object()) {
  return {std::move(id), doc::JsonValue(std::move(params))};
}

// Every step holds its original index as a parameter, so a test can tell which step moved where
// although all share one command id.
engine::Action insert_target(std::string name, std::size_t steps) {
  engine::Action action;
  action.name = std::move(name);
  for (std::size_t i = 0; i < steps; ++i)
    action.steps.push_back(insert_step("image.trim", {{"step", i}}));
  return action;
}

// An engine with the real command catalogue and a given action library. Insertions run through
// execute_and_wait, so the tests see the results and error texts that a caller of the command
// gets.
struct InsertSession {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());

  explicit InsertSession(std::vector<engine::Action> actions) {
    // The engine holds its actions as a shared pointer to a const list, so the session installs a
    // complete list instead of filling one in place.
    engine.actions = std::make_shared<const std::vector<engine::Action>>(std::move(actions));
  }
  engine::EngineResult<json> insert(json params) {
    return engine::execute_and_wait(engine, "actions.insert", std::move(params));
  }
  const engine::Action &action(std::size_t i) const { return engine::library_actions(engine)[i]; }
};

TEST(ActionInsert, PutsTheStepAtItsPlaceAndTheMarksMoveAlong) {
  engine::Action target = insert_target("Target", 4);
  // Marks are step indices. After an insertion at 1, index 0 stays while 1 and 3 become 2 and 4,
  // and the dialog mark 1 becomes 2; the new step itself carries no mark.
  target.disabled = {0, 1, 3};
  target.dialogs = {1};
  InsertSession session({target, insert_target("Other", 0)});
  const std::uint64_t revision = session.engine.action_play.revision;

  // The spaces and tab around the id and the null parameters are deliberate: the step must be
  // stored with a trimmed id and an empty object.
  const auto inserted = session.insert(
      {{"action", "Target"}, {"id", " view.zoomIn\t"}, {"at", 1}, {"params", nullptr}});
  ASSERT_TRUE(inserted) << inserted.error().display();
  EXPECT_EQ(*inserted,
            (json{{"action", "Target"}, {"id", "view.zoomIn"}, {"step", 1}, {"steps", 5}}));
  const engine::Action &after = session.action(0);
  EXPECT_EQ(after.steps[1].id, "view.zoomIn"); // a window command the catalogue does not hold
  EXPECT_EQ(after.steps[1].params.json(), json::object());
  // The step that was at index 1 is now at 2 with its own parameters, which shows that it was
  // moved and not overwritten.
  EXPECT_EQ(after.steps[2].params.json(), (json{{"step", 1}}));
  EXPECT_EQ(after.disabled, (std::set<std::uint64_t>{0, 2, 4}));
  EXPECT_EQ(after.dialogs, (std::set<std::uint64_t>{2}));
  // One insertion raises the revision by exactly one.
  EXPECT_EQ(session.engine.action_play.revision, revision + 1);

  // "at" equal to the step count appends, and without "at" the step goes to the end too; the
  // Insert Stop dialog's own form.
  ASSERT_TRUE(session.insert({{"action", 0},
                              {"id", "actions.stopMessage"},
                              {"at", 5},
                              {"params", {{"message", "Check"}, {"allowContinue", false}}}}));
  ASSERT_TRUE(
      session.insert({{"action", 1}, {"id", "actions.play"}, {"params", {{"action", "target"}}}}));
  // The four original steps and the first insertion make five, so the step appended at 5 is the
  // sixth.
  EXPECT_EQ(session.action(0).steps[5].params.json()["message"], "Check");
  EXPECT_EQ(session.action(1).steps.at(0).id,
            "actions.play"); // another letter case is no self call
}

TEST(ActionInsert, RefusalsNameTheFaultAndChangeNothing) {
  InsertSession session({insert_target("A", 2), insert_target("B", 0)});
  // Each row pairs parameters with the end of the expected message; the common prefix is added in
  // the loop. An id made of blanks, including the ideographic space U+3000, counts as missing.
  // `at` must be a JSON integer, so 2.0 is refused although it is whole, and 3 is refused because
  // action A has two steps, where 2 would still append. Self calls are caught by name and by
  // index.
  const std::pair<json, const char *> cases[] = {
      {{{"id", "image.trim"}}, "needs \"action\" (a name or an index)"},
      {{{"action", "A"}}, "needs `id`, the command the step runs"},
      {{{"action", "A"}, {"id", " \u3000"}}, "needs `id`, the command the step runs"},
      {{{"action", "A"}, {"id", 4}}, "needs `id`, the command the step runs"},
      {{{"action", "A"}, {"id", "no.suchCommand"}}, "unknown command `no.suchCommand`"},
      {{{"action", "A"}, {"id", "image.trim"}, {"params", json::array()}},
       "`params` must be an object"},
      {{{"action", "A"}, {"id", "actions.play"}, {"params", {{"action", "A"}}}},
       "an action cannot play itself"},
      {{{"action", 0}, {"id", "actions.play"}, {"params", {{"action", 0}}}},
       "an action cannot play itself"},
      {{{"action", "A"}, {"id", "image.trim"}, {"at", 2.0}}, "`at` must be a non-negative integer"},
      {{{"action", "A"}, {"id", "image.trim"}, {"at", -1}}, "`at` must be a non-negative integer"},
      {{{"action", "A"}, {"id", "image.trim"}, {"at", "1"}}, "`at` must be a non-negative integer"},
      {{{"action", "A"}, {"id", "image.trim"}, {"at", 3}}, "`at` 3 is past the last step (2)"},
  };
  for (const auto &[params, message] : cases) {
    const auto result = session.insert(params);
    ASSERT_FALSE(result) << params.dump();
    EXPECT_EQ(result.error().display(),
              std::string("invalid parameters for `actions.insert`: ") + message)
        << params.dump();
  }
  // Checked after all the refusals together: neither the step count nor the revision has moved.
  EXPECT_EQ(session.action(0).steps.size(), 2u);
  EXPECT_EQ(session.engine.action_play.revision, 0u);

  // A depth above zero stands for a running playback. The parameters are otherwise acceptable, so
  // the refusal can come from the depth alone.
  session.engine.action_play.depth = 1;
  EXPECT_EQ(session.insert({{"action", "A"}, {"id", "image.trim"}}).error().display(),
            "invalid parameters for `actions.insert`: cannot edit actions during playback");
}

TEST(ActionInsert, PendingRecordedStepsCountAndAreMovedInFirst) {
  InsertSession session({insert_target("Rec", 3)});
  // Recording goes into action 0, with the mark at the start of the command log, so everything
  // logged below is still pending.
  session.engine.recording =
      std::make_shared<engine::ActionRecording>(engine::ActionRecording{0, 0});
  // The three logged commands are expected to yield two steps, which together with the three
  // stored ones gives the limit of 5 in the refusal below.
  for (const char *id : {"image.trim", "actions.list", "image.trim"})
    session.engine.command_log.push_back({id, doc::JsonValue(json::object())});

  EXPECT_EQ(session.insert({{"action", 0}, {"id", "image.trim"}, {"at", 6}}).error().display(),
            "invalid parameters for `actions.insert`: `at` 6 is past the last step (5)");
  // The refused insertion must leave the pending steps where they are: the action still has three.
  EXPECT_EQ(session.action(0).steps.size(), 3u);
  const auto appended = session.insert({{"action", 0}, {"id", "image.trim"}, {"at", 5}});
  ASSERT_TRUE(appended) << appended.error().display();
  // Three stored steps, two pending ones and the new one make six. Had the pending steps been
  // moved in after the insertion, the new step would not be at index 5.
  EXPECT_EQ((*appended)["steps"], 6);
  EXPECT_EQ(session.action(0).steps[5].id, "image.trim");
  // The mark now stands at the end of the log, so the entries already moved in are no longer
  // pending.
  EXPECT_EQ(session.engine.recording->mark, session.engine.command_log.size());
}

TEST(CalledActions, EachCalledActionOnceInLibraryOrderWithCallsByName) {
  // The target may be an index or a name, as both forms occur in step lists.
  auto plays = [](json target) { return insert_step("actions.play", {{"action", target}}); };
  std::vector<engine::Action> library = {insert_target("A", 0), insert_target("B", 0),
                                         insert_target("C", 0), insert_target("D", 0)};
  // A plays C by index and C plays A, so the collection must cope with a cycle. B plays A twice,
  // which must not list A twice, and C also has a call whose parameters are not an object.
  library[0].steps = {plays(2)};
  library[1].steps = {plays("A"), plays("A")};
  library[2].steps = {plays("A"), insert_step("actions.play", "not an object")};
  std::vector<engine::ActionStep> steps = {plays(1), plays("nowhere"), plays("B"),
                                           insert_step("image.trim")};

  // The start list calls B by index and by name, plus a name that does not exist. B leads to A and
  // A to C, while nothing calls D, so A, B and C are expected in library order, not in the order
  // they were reached.
  const std::vector<engine::Action> called = engine::collect_called_actions(library, steps);
  std::vector<std::string> names;
  for (const engine::Action &action : called)
    names.push_back(action.name);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C"}));
  // The caller's own steps are rewritten in place: index 1 becomes the name "B", since an index
  // has meaning only within the full library. An unknown name is left as it was.
  EXPECT_EQ(steps[0].params.json(), (json{{"action", "B"}}));
  EXPECT_EQ(steps[1].params.json(), (json{{"action", "nowhere"}}));
  EXPECT_EQ(called[0].steps[0].params.json(), (json{{"action", "C"}}));
  EXPECT_EQ(library[0].steps[0].params.json(), (json{{"action", 2}})); // the library keeps its own

  // Calls are followed 16 levels deep, as far as playback goes.
  std::vector<engine::Action> chain;
  // L0 plays L1 and so on, 20 actions in a row, which is longer than the nesting limit. The last
  // one calls index 20, which does not exist.
  for (int i = 0; i < 20; ++i) {
    chain.push_back(insert_target(fmt::format("L{}", i), 0));
    chain.back().steps = {plays(i + 1)};
  }
  std::vector<engine::ActionStep> start = {plays(0)};
  // The size equals the limit rather than 20, so the walk stopped at the depth limit and not at
  // the end of the chain.
  EXPECT_EQ(engine::collect_called_actions(chain, start).size(), engine::kMaxActionNesting);
}

TEST(OptionalActionName, BlankMeansNoneAndOtherKindsAreRefused) {
  const auto name = [](json params) {
    return engine::optional_action_name_param(params, "then", "actions.conditional");
  };
  // An absent key, null and text made of blanks all mean no name. Text with a visible character is
  // returned exactly as given, outer spaces included, so the trimming serves the blank test alone.
  EXPECT_EQ(name(json::object()).value(), std::nullopt);
  EXPECT_EQ(name({{"then", nullptr}}).value(), std::nullopt);
  EXPECT_EQ(name({{"then", " \u3000\t"}}).value(), std::nullopt);
  EXPECT_EQ(name({{"then", " Frame "}}).value(), " Frame ");
  // A number is refused here even though other parameters accept an action's index.
  for (const json &value : {json(3), json(true), json::array({"A"})})
    EXPECT_EQ(
        name({{"then", value}}).error().display(),
        "invalid parameters for `actions.conditional`: `then` must be an action name or null");
}

} // namespace
