// The brush shortcut steps through the catalogue: size and hardness down and up, and turning the
// tip, each an edit of the current brush by "tools.setBrush".

#include "brush_test_records.hpp"

#include "brush_cmds/current_brush.hpp"

#include "engine/catalogue.hpp"
#include "engine/run_command.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using brush_test::brush_record;
using nlohmann::json;
using testing_support::HasErrorText;

// The brush is set directly, past the checks of "tools.setBrush", so a test can also start from a
// brush which that command would refuse.
engine::Engine step_engine(const json &fields) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  engine::set_current_brush(engine, brush_record(fields));
  return engine;
}

// One step from one starting brush. `field` is the top-level key of the brush that is read back as
// a number afterwards.
struct BrushStepCase {
  const char *id;
  json start; // fields of the current brush before the step
  json params;
  const char *field;
  double expected;
};

// Runs each case on a fresh engine: the field reads as expected, the answer is the brush as
// "brush.get" gives it, and the brush revision moved by one.
void expect_steps(std::span<const BrushStepCase> cases) {
  for (const BrushStepCase &c : cases) {
    engine::Engine engine = step_engine(c.start);
    // Taken after the starting brush is set, so only the step itself is counted.
    const std::uint64_t revision = engine.brush.revision;
    auto got = engine::execute_and_wait(engine, c.id, c.params);
    // A failure here leaves this helper at once: the remaining cases are skipped, but the calling
    // test goes on.
    ASSERT_TRUE(got) << c.id << " " << c.start.dump() << ": " << got.error().display();
    EXPECT_DOUBLE_EQ(engine::current_brush(engine)[c.field].get<double>(), c.expected)
        << c.id << " from " << c.start.dump() << " " << c.params.dump();
    // "brush.get" runs before the revision is compared, so the check below also shows that reading
    // does not move it.
    EXPECT_EQ(*got, *engine::execute_and_wait(engine, "brush.get", json::object())) << c.id;
    EXPECT_EQ(engine.brush.revision, revision + 1) << c.id;
  }
}

// A step multiplies or divides the size by 1.25 and rounds to a whole pixel, moves at least one
// pixel, and stays between 1 and 5000.
TEST(BrushSteps, SizeStepsByAQuarterAndAtLeastOnePixelWithinTheLimits) {
  constexpr const char *up = "tools.increaseBrushSize";
  constexpr const char *down = "tools.decreaseBrushSize";
  // Up from 10 gives 12.5, rounded to 13, and down from 13 gives 10.4, rounded to 10, so the steps
  // retrace each other here. Up from 1 would round back to 1, so the one-pixel minimum makes it 2;
  // down from 2 gives 1.6, which would round to 2, and becomes 1 instead. 4500 would reach 5625
  // and is held at 5000. The last case shows that a "size" parameter is ignored.
  const BrushStepCase cases[] = {
      {up, {{"size", 10}}, {}, "size", 13},
      {up, {{"size", 13}}, {}, "size", 16},
      {up, {{"size", 16}}, {}, "size", 20},
      {up, {{"size", 20}}, {}, "size", 25},
      {down, {{"size", 25}}, {}, "size", 20},
      {down, {{"size", 20}}, {}, "size", 16},
      {down, {{"size", 16}}, {}, "size", 13},
      {down, {{"size", 13}}, {}, "size", 10},
      {up, {{"size", 2}}, {}, "size", 3},
      {up, {{"size", 1}}, {}, "size", 2},
      {down, {{"size", 2}}, {}, "size", 1},
      {down, {{"size", 1}}, {}, "size", 1},
      {up, {{"size", 5000}}, {}, "size", 5000},
      {up, {{"size", 4500}}, {}, "size", 5000},
      {down, {{"size", 5000}}, {}, "size", 4000},
      {up, {{"size", 7.5}}, {}, "size", 9},
      {up, {{"size", 10}}, {{"size", 99}}, "size", 13},
  };
  expect_steps(cases);
}

// The value first snaps to the nearest quarter and then moves by one quarter, staying between 0
// and 1.
TEST(BrushSteps, HardnessStepsThroughQuartersFromTheNearestOne) {
  constexpr const char *up = "tools.increaseBrushHardness";
  constexpr const char *down = "tools.decreaseBrushHardness";
  // 0.3 snaps to 0.25, so it goes up to 0.5 and down to 0. 0.6 snaps to 0.5 and goes down to 0.25.
  // 0.875 lies midway between two quarters, and either one leads up to 1.
  const BrushStepCase cases[] = {
      {up, {{"hardness", 0.3}}, {}, "hardness", 0.5},
      {down, {{"hardness", 0.3}}, {}, "hardness", 0},
      {up, {{"hardness", 0}}, {}, "hardness", 0.25},
      {down, {{"hardness", 0}}, {}, "hardness", 0},
      {up, {{"hardness", 1}}, {}, "hardness", 1},
      {down, {{"hardness", 1}}, {}, "hardness", 0.75},
      {down, {{"hardness", 0.6}}, {}, "hardness", 0.25},
      {up, {{"hardness", 0.875}}, {}, "hardness", 1},
  };
  expect_steps(cases);
}

// The new angle is brought into the range above -180 and up to 180, so each direction has a single
// value.
TEST(BrushSteps, RotationWrapsIntoHalfATurnEitherWay) {
  constexpr const char *turn = "tools.rotateBrush";
  // 170 + 15 = 185 becomes -175, and 0 - 190 becomes 170. A turn to -180 is written as 180,
  // because the lower end is left out. A full turn of 360 either way is accepted and changes
  // nothing.
  const BrushStepCase cases[] = {
      {turn, {{"angle", 170}}, {{"degrees", 15}}, "angle", -175},
      {turn, {{"angle", -170}}, {{"degrees", -15}}, "angle", 175},
      {turn, {{"angle", 0}}, {{"degrees", -190}}, "angle", 170},
      {turn, {{"angle", 0}}, {{"degrees", 180}}, "angle", 180},
      {turn, {{"angle", 0}}, {{"degrees", -180}}, "angle", 180},
      {turn, {{"angle", 90}}, {{"degrees", 360}}, "angle", 90},
      {turn, {{"angle", 10}}, {{"degrees", -360}}, "angle", 10},
      {turn, {{"angle", 10}}, {{"degrees", 0.5}}, "angle", 10.5},
      {turn, {{"angle", 0}}, {{"degrees", 1}}, "angle", 1},
  };
  expect_steps(cases);
}

// Values are refused, not clamped or converted, and the single message covers a number out of
// range, a wrong type and a missing "degrees".
TEST(BrushSteps, ARotationOutsideAFullTurnOrNotANumberChangesNothing) {
  // 361 and -360.5 lie just outside the limits, which are themselves allowed. Text and booleans do
  // not count as numbers, and a null instead of a parameter object is refused in the same way.
  const json refused[] = {
      {{"degrees", 361}},
      {{"degrees", -360.5}},
      {{"degrees", "15"}},
      {{"degrees", nullptr}},
      {{"degrees", true}},
      json::object(),
      json(),
      {{"angle", 15}},
  };
  for (const json &params : refused) {
    engine::Engine engine = step_engine({{"angle", 30}});
    const json before = engine::current_brush(engine);
    const std::uint64_t revision = engine.brush.revision;
    EXPECT_THAT(engine::execute_and_wait(engine, "tools.rotateBrush", params),
                HasErrorText("invalid parameters for `tools.rotateBrush`: `degrees` must be a "
                             "number from -360 to 360"))
        << params.dump();
    EXPECT_EQ(engine::current_brush(engine), before) << params.dump();
    EXPECT_EQ(engine.brush.revision, revision) << params.dump();
  }
}

// The step goes through the same merge as a size edit, so an enabled dual brush keeps its
// proportion.
TEST(BrushSteps, ASizeStepScalesAnEnabledDualBrushWithinItsLimit) {
  engine::Engine engine =
      step_engine({{"size", 100}, {"dualBrush", {{"enabled", true}, {"size", 50}}}});
  ASSERT_TRUE(engine::execute_and_wait(engine, "tools.increaseBrushSize", json::object()));
  EXPECT_EQ(engine::current_brush(engine)["size"], 125);
  // 50 * 125 / 100 = 62.5: the main size is rounded to whole pixels, but the dual size is not.
  EXPECT_EQ(engine::current_brush(engine)["dualBrush"]["size"], 62.5);

  engine::Engine large =
      step_engine({{"size", 4000}, {"dualBrush", {{"enabled", true}, {"size", 4500}}}});
  ASSERT_TRUE(engine::execute_and_wait(large, "tools.increaseBrushSize", json::object()));
  EXPECT_EQ(engine::current_brush(large)["size"], 5000);
  // 4500 * 5000 / 4000 = 5625, which is held at the limit of 5000.
  EXPECT_EQ(engine::current_brush(large)["dualBrush"]["size"], 5000);
}

// Because a step is carried out as a "tools.setBrush" edit without a "coalesce" text, it ends an
// open run and gives that command's errors.
TEST(BrushSteps, AStepEndsACoalescedRunAndFailsAsTheBrushEditFails) {
  engine::Engine engine = step_engine({{"size", 30}});
  ASSERT_TRUE(engine::execute_and_wait(engine, "tools.setBrush",
                                       {{"brush", {{"opacity", 0.5}}}, {"coalesce", "drag"}}));
  // Makes sure a group is really open, so that the check after the step means something.
  ASSERT_TRUE(engine.brush.change_group);
  ASSERT_TRUE(engine::execute_and_wait(engine, "tools.decreaseBrushHardness", json::object()));
  EXPECT_FALSE(engine.brush.change_group) << "a step is an edit of its own";

  // A brush that no longer checks (set without "tools.setBrush") refuses the step unchanged.
  engine::Engine unchecked = step_engine({{"dualBrush", {{"enabled", true}, {"scatter", 20}}}});
  const json before = engine::current_brush(unchecked);
  // The step changes only the size, but the whole resulting brush is checked, so the old scatter
  // of 20 stops it. The message names "tools.setBrush" and not the step.
  EXPECT_THAT(engine::execute_and_wait(unchecked, "tools.increaseBrushSize", json::object()),
              HasErrorText(
                  "invalid parameters for `tools.setBrush`: dual brush scatter amount 20 is out of "
                  "range: it must be between 0 and 10 (1000 %)"));
  EXPECT_EQ(engine::current_brush(unchecked), before);
}

} // namespace
