/*
 * Checks the parts of the action code that need no engine: reading one action record from JSON,
 * reading a list of steps from several JSON shapes, and spotting output names used twice in a
 * batch run. The two readers return either a value or an error, and the tests compare the error
 * text word for word. The name check keeps state between calls: a name clashes only after it has
 * been recorded.
 */
#include "engine/action.hpp"
#include "engine/batch_output_names.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

TEST(ActionRecord, ReadsItsMembersAndNamesTheOneAtFault) {
  // Members it doesn't know, such as "other", are ignored. Marks may come in any order and are not
  // checked against the steps: 2 is accepted although there is one step.
  const auto action = engine::action_from_json(json::parse(
      R"({"name":"A","set":"S","color":"red","steps":[["x.y",{"k":1}]],"disabled":[2,0],
          "dialogs":[1],"other":true})"));
  ASSERT_TRUE(action) << action.error();
  EXPECT_EQ(action->set, "S");
  EXPECT_EQ(action->color, "red");
  EXPECT_EQ(action->disabled, (std::set<std::uint64_t>{0, 2}));
  EXPECT_EQ(action->steps[0].params.json(), (json{{"k", 1}}));
  const std::pair<const char *, const char *> faults[] = {
      {R"({"steps":[]})", "missing field `name`"},
      {R"({"name":1})", "invalid type for `name`: number, expected a string"},
      {R"({"name":"A","set":2})", "invalid type for `set`: number, expected a string or null"},
      {R"({"name":"A","disabled":[-1]})",
       "invalid type for `disabled`: number, expected an array of unsigned integers"},
      {R"({"name":"A","steps":[["x"]]})",
       R"(invalid step in `steps`: ["x"], expected [id, params])"},
  };
  for (const auto &[text, error] : faults)
    EXPECT_EQ(engine::action_from_json(json::parse(text)).error(), error) << text;
}

TEST(ActionSteps, FollowStepsThenActionMembers) {
  const auto steps = [](const char *text) {
    return engine::action_steps_from_json(json::parse(text), "label");
  };
  // The list is found under "steps" or "action", nested or direct; a bare string is a step id.
  EXPECT_EQ(steps(R"({"action":{"steps":["a.b"]}})")->front().id, "a.b");
  EXPECT_EQ(steps(R"({"action":[{"id":"c.d","params":3}]})")->front().params.json(), 3);
  // When a step has both members, "command" wins over "id".
  EXPECT_EQ(steps(R"([{"command":"e.f","id":"g.h"}])")->front().id, "e.f");
  EXPECT_EQ(steps(R"({"action":"x"})").error().display(),
            "invalid parameters for `label`: steps must be an array");
  // An empty step fits none of the accepted forms, so the error lists what each attempt lacked,
  // one per line.
  EXPECT_EQ(steps("[[]]").error().display(),
            "invalid parameters for `label`: an action object needs \"steps\"\nstep needs "
            "\"command\"\neach step is [id, params], {\"command\", \"params\"} or an id");
}

TEST(BatchOutputNames, ClashesIgnoreAsciiCase) {
  engine::BatchOutputNames names;
  // Asking does not reserve the name; record() does.
  EXPECT_EQ(names.check("out/A.png"), std::nullopt);
  names.record("out/A.png", "in/A.png");
  EXPECT_EQ(names.check("out/a.PNG"), "not written: out/a.PNG already holds the result of "
                                      "in/A.png from this run (same output name)");
  // Recording a name again under another case replaces its source, so the next clash names
  // in/a.jpg instead of in/A.png.
  names.record("out/a.png", "in/a.jpg");
  EXPECT_EQ(names.check("OUT/A.PNG"), "not written: OUT/A.PNG already holds the result of "
                                      "in/a.jpg from this run (same output name)");
}

} // namespace
