/*
 * Checks in one table how a JSON value is read as an unsigned 64-bit integer, with an empty result
 * for negative numbers, floats and values that are not numbers.
 */
#include "engine/param_integer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <optional>

namespace {

using nlohmann::json;

// The JSON library stores 5 as signed when built from std::int64_t but as unsigned when parsed, so
// both forms need a row.
TEST(ParamInteger, AcceptsOnlyNonNegativeIntegersOfEitherStorage) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  const struct {
    json value;
    std::optional<std::uint64_t> expected;
  } cases[] = {
      {json(std::int64_t{5}), 5}, // built in code
      {json::parse("5"), 5},      // parsed
      {json(std::int64_t{0}), 0},
      {json(kMax), kMax}, // beyond the signed range
      {json(std::int64_t{-1}), std::nullopt},
      {json::parse("-1"), std::nullopt},
      {json(2.0), std::nullopt}, // a float, even a whole one
      {json::parse("1e2"), std::nullopt},
      {json(true), std::nullopt},
      {json("3"), std::nullopt},
      {json(nullptr), std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(engine::non_negative_integer(c.value), c.expected) << c.value.dump();
}

} // namespace
