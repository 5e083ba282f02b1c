#pragma once
// GoogleTest matchers for std::expected results, shared by every component's tests:
//   EXPECT_THAT(parse(bytes), HasValue());
//   EXPECT_THAT(parse(bytes), HasValue(Field(&Profile::version, 4)));
//   EXPECT_THAT(parse(bytes), HasErrorText("ICC profile is truncated"));

#include <gmock/gmock.h>

#include <string>

namespace testing_support {

MATCHER(HasValue, "has a value") {
  if (arg.has_value())
    return true;
  *result_listener << "error: " << std::string(arg.error().display());
  return false;
}

MATCHER_P(HasValue, inner,
          "has a value that " + ::testing::DescribeMatcher<decltype(inner)>(inner)) {
  if (!arg.has_value()) {
    *result_listener << "error: " << std::string(arg.error().display());
    return false;
  }
  return ::testing::ExplainMatchResult(inner, *arg, result_listener);
}

MATCHER_P(HasErrorText, text, std::string("fails with \"") + std::string(text) + "\"") {
  if (arg.has_value()) {
    *result_listener << "has a value";
    return false;
  }
  const std::string got(arg.error().display());
  *result_listener << "error: " << got;
  return got == std::string(text);
}

MATCHER_P(HasErrorContaining, text,
          std::string("fails with a text containing \"") + std::string(text) + "\"") {
  if (arg.has_value()) {
    *result_listener << "has a value";
    return false;
  }
  const std::string got(arg.error().display());
  *result_listener << "error: " << got;
  return got.find(std::string(text)) != std::string::npos;
}

} // namespace testing_support
