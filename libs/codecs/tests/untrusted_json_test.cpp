#include "codecs/bounded_json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using Kind = codecs::JsonReadError::Kind;

std::string nested_arrays(std::size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

std::string nested_objects(std::size_t levels) {
  std::string text;
  for (std::size_t i = 0; i < levels; ++i)
    text += R"({"a":)";
  text += "1";
  return text + std::string(levels, '}');
}

struct BadJsonCase {
  const char *name;
  std::string text;
  Kind kind;
  std::string what_contains;
};

void PrintTo(const BadJsonCase &c, std::ostream *out) { *out << c.name; }

class BoundedJsonRefuses : public testing::TestWithParam<BadJsonCase> {};

TEST_P(BoundedJsonRefuses, WithAnErrorNeverAThrow) {
  const BadJsonCase &c = GetParam();
  const auto parsed = codecs::parse_bounded_json(c.text);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().kind, c.kind);
  EXPECT_NE(parsed.error().what.find(c.what_contains), std::string::npos) << parsed.error().what;
}

INSTANTIATE_TEST_SUITE_P(
    OutsideText, BoundedJsonRefuses,
    testing::Values(BadJsonCase{"HugeNumber", R"({"a": 1e999})", Kind::Syntax, "number overflow"},
                    BadJsonCase{"HugeNegative", "[-1e999]", Kind::Syntax, "number overflow"},
                    BadJsonCase{"TenThousandOpenArrays", std::string(10000, '['), Kind::TooDeep,
                                "nested deeper than 127 levels"},
                    BadJsonCase{"DeepValidArrays", nested_arrays(200), Kind::TooDeep,
                                "nested deeper than 127 levels"},
                    BadJsonCase{"OneLevelTooDeep", nested_arrays(128), Kind::TooDeep,
                                "nested deeper than 127 levels"},
                    BadJsonCase{"DeepObjects", nested_objects(128), Kind::TooDeep,
                                "nested deeper than 127 levels"},
                    BadJsonCase{"IllFormedUtf8", "[\"a\xC3\x28\"]", Kind::Syntax, "UTF-8"},
                    BadJsonCase{"StrayByte", "\xFF", Kind::Syntax, "parse error"},
                    BadJsonCase{"TrailingText", "{} x", Kind::Syntax, "parse error"},
                    BadJsonCase{"Empty", "", Kind::Syntax, "parse error"}),
    [](const testing::TestParamInfo<BadJsonCase> &param) { return std::string(param.param.name); });

TEST(BoundedJson, AcceptsTheDeepestAllowedDocumentAndItCanBeCopied) {
  for (const std::string &text : {nested_arrays(127), nested_objects(127)}) {
    const auto parsed = codecs::parse_bounded_json(text);
    ASSERT_TRUE(parsed) << parsed.error().what;
    const nlohmann::json copy = *parsed;
    EXPECT_EQ(copy.dump(), nlohmann::json::parse(text).dump());
  }
}

TEST(BoundedJson, TheCallerChoosesTheDepth) {
  EXPECT_TRUE(codecs::parse_bounded_json(nested_arrays(300), {.max_depth = 300}));
  const auto deep = codecs::parse_bounded_json(nested_arrays(4), {.max_depth = 3});
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().what, "nested deeper than 3 levels");
  EXPECT_TRUE(codecs::parse_bounded_json("3", {.max_depth = 0}));
}

TEST(BoundedJson, DetailDropsOnlyTheLibraryTag) {
  const auto cut = codecs::parse_bounded_json(R"({"a": )");
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().what.starts_with("[json.exception.parse_error.101] "));
  EXPECT_TRUE(cut.error().detail().starts_with("parse error at line 1, column 7"))
      << cut.error().detail();
  const auto deep = codecs::parse_bounded_json(nested_arrays(200));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().detail(), "nested deeper than 127 levels");
}

TEST(BoundedJson, RepeatedKeysAreRefusedOnlyWhenAsked) {
  const std::string text = R"({"a": 1, "b": {"a": 2, "c": 3}, "a": 4})";
  const auto lenient = codecs::parse_bounded_json(text);
  ASSERT_TRUE(lenient);
  EXPECT_EQ((*lenient)["a"], 4);
  const auto strict = codecs::parse_bounded_json(text, {.refuse_repeated_keys = true});
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error().kind, Kind::RepeatedKey);
  EXPECT_EQ(strict.error().what, R"(repeated key "a")");
  EXPECT_TRUE(codecs::parse_bounded_json(R"({"a": {"a": 1}, "b": [{"a": 2}, {"a": 3}]})",
                                         {.refuse_repeated_keys = true}));
}

} // namespace
