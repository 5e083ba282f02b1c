#include "base/contract.hpp"
#include "base/error.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using testing_support::HasErrorText;
using testing_support::HasValue;

base::Result<int, base::Message> half(int v) {
  if (v % 2)
    return base::fail("odd value");
  return v / 2;
}

TEST(Errors, ResultCarriesValueOrText) {
  EXPECT_THAT(half(4), HasValue(2));
  EXPECT_THAT(half(3), HasErrorText("odd value"));
  EXPECT_EQ(base::error_text(half(3).error()), "odd value");
}

TEST(ContractDeathTest, BrokenPreconditionStopsWithMessage) {
  EXPECT_DEATH(base::expects(false, "stride below channel count"), "stride below channel count");
}

} // namespace
