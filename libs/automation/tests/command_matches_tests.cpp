/*
 * Checks the search that decides whether a command entry matches a typed query, ignoring case but
 * not accents.
 */
#include "automation/dispatch.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

TEST(CommandMatches, IgnoresCaseByTheFullUnicodeMapping) {
  // The number under `keywords` is not text, so searching for "7" finds nothing.
  const json entry = {{"id", "filter.sketch"}, {"label", "Ébauche Überblick"}, {"keywords", 7}};
  struct Case {
    const char *query;
    bool matches;
  };
  for (const Case &c :
       {Case{"ÉBAUCHE", true}, Case{"éBau", true}, Case{"ÜBER", true}, Case{"FILTER.SK", true},
        Case{"", true}, Case{"7", false}, Case{"ebauche", false}}) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(automation::command_matches(entry, c.query), c.matches);
  }
  EXPECT_TRUE(automation::command_matches({{"label", "İstanbul"}}, "İST"));
  EXPECT_FALSE(automation::command_matches(json::array({"filter.sketch"}), "filter"));
  // Even an empty query needs at least one text field to match.
  EXPECT_FALSE(automation::command_matches({{"keywords", json::array({"x"})}}, ""));
}

} // namespace
