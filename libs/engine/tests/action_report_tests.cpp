/*
 * Checks which command results turn into a failure message: a play or conditional result with a
 * "failed" entry gives one, while a finished play, another command's result or a non-object gives
 * nullopt.
 */
#include "engine/action_report.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

TEST(ActionErrorReport, FailedStepsOfPlayedActions) {
  const nlohmann::json failed = {{"action", "Resize"},
                                 {"failed", {{"step", 2}, {"error", "no active document"}}}};
  EXPECT_EQ(engine::action_error_report("actions.play", failed),
            "action `Resize` step 3 failed: no active document");
  // A null "failed" still counts as a failure; the missing step reads as 0 and is shown counted
  // from one.
  EXPECT_EQ(engine::action_error_report("actions.conditional", {{"failed", nullptr}}),
            "action `` step 1 failed: unknown error");
  EXPECT_EQ(engine::action_error_report("actions.play", {{"played", 3}}), std::nullopt);
  EXPECT_EQ(engine::action_error_report("layer.new", failed), std::nullopt);
  EXPECT_EQ(engine::action_error_report("actions.play", nlohmann::json::array()), std::nullopt);
}

} // namespace
