/*
 * Pins down how `param_pixel_coordinate` turns one JSON parameter into a 32-bit pixel coordinate.
 * One test lists inputs that give a number, the other inputs that are refused, with the exact
 * error text.
 */
#include "engine/probe.hpp"

#include "support/expected_matchers.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <utility>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

std::string too_wide(const char *key) {
  return fmt::format("invalid parameters for `document.pixel`: {} must fit in 32 bits", key);
}

TEST(PixelCoordinate, RoundsHalvesAwayAndReadsOddValuesAsZero) {
  // A value that is no finite number counts as 0 instead of failing: text, infinity, NaN, a
  // missing key and null parameters. Infinity therefore never reaches the range error, while both
  // ends of the 32-bit range are still accepted.
  const std::pair<json, std::int32_t> cases[] = {
      {json{{"x", 2.5}}, 3},
      {json{{"x", -2.5}}, -3},
      {json{{"x", 7}}, 7},
      {json{{"x", 2147483647u}}, 2147483647},
      {json{{"x", -2147483648ll}}, -2147483648},
      {json{{"x", "7"}}, 0},
      {json{{"x", std::numeric_limits<double>::infinity()}}, 0},
      {json{{"x", std::nan("")}}, 0},
      {json::object(), 0},
      {json(nullptr), 0},
  };
  for (const auto &[params, expected] : cases)
    EXPECT_THAT(engine::param_pixel_coordinate("document.pixel", params, "x"), HasValue(expected))
        << params;
}

TEST(PixelCoordinate, RefusesValuesOutsideThirtyTwoBits) {
  EXPECT_THAT(engine::param_pixel_coordinate("document.pixel", json{{"x", 3000000000.0}}, "x"),
              HasErrorText(too_wide("x")));
  EXPECT_THAT(engine::param_pixel_coordinate("document.pixel", json{{"y", -3000000000}}, "y"),
              HasErrorText(too_wide("y")));
  EXPECT_THAT(engine::param_pixel_coordinate("document.pixel", json{{"x", 2147483648u}}, "x"),
              HasErrorText(too_wide("x")));
  // The range applies after rounding: 2147483647.5 rounds away from zero to 2147483648, one past
  // the largest value.
  EXPECT_THAT(engine::param_pixel_coordinate("document.pixel", json{{"x", 2147483647.5}}, "x"),
              HasErrorText(too_wide("x")));
}

} // namespace
