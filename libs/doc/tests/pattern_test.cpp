#include "doc/pattern.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

doc::Pattern pattern(std::string id, std::string name) {
  return {std::move(id), std::move(name), 1, 1, raster::new_surface({})};
}

TEST(FindPattern, ByIdThenExactNameThenNormalisedName) {
  using namespace std::string_literals;
  const std::vector<doc::Pattern> list{pattern("p1", "Stripes"), pattern("p2", "Dots"),
                                       pattern("p3", "$$$/Patterns/Bubbles=Bubbles\0\0"s),
                                       pattern("p4", "Dots")};
  EXPECT_EQ(doc::find_pattern(list, "p4", "Stripes")->id, "p4"); // the id wins
  EXPECT_EQ(doc::find_pattern(list, "zz", "Dots")->id, "p2");    // no id match: first by name
  EXPECT_EQ(doc::find_pattern(list, "", "Stripes")->id, "p1");
  EXPECT_EQ(doc::find_pattern(list, "zz", "bubbles")->id, "p3");  // resource name, any case
  EXPECT_EQ(doc::find_pattern(list, "", "STRIPES\0"s)->id, "p1"); // trailing NULs dropped
  EXPECT_EQ(doc::find_pattern(list, "zz", ""), nullptr);
  EXPECT_EQ(doc::find_pattern(list, "", "Waves"), nullptr);
  EXPECT_EQ(doc::find_pattern({}, "p1", "Dots"), nullptr);
  // A resource name without "=" stays as it is.
  const std::vector<doc::Pattern> raw{pattern("r", "$$$/NoText")};
  EXPECT_EQ(doc::find_pattern(raw, "", "$$$/notext")->id, "r");
}

} // namespace
