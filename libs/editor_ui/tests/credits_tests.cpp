/*
 * Checks the number texts and the rules behind the contributor table. Small contributor lists are
 * sorted by a key and a direction, and the resulting logins are compared in order. Further tests
 * cover the names and cells shown for a contributor, the column labels and the share of commits.
 * Many cases sit on an edge, such as a tie, an empty date, the largest 64-bit value or an exact
 * half.
 */
#include "editor_ui/credits.hpp"
#include "editor_ui/language.hpp"
#include "editor_ui/number_text.hpp"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(NumberText, GroupedSignedAndSizes) {
  EXPECT_EQ(group_thousands(0), "0");
  EXPECT_EQ(group_thousands(7), "7");
  EXPECT_EQ(group_thousands(999), "999");
  EXPECT_EQ(group_thousands(1000), "1,000");
  EXPECT_EQ(group_thousands(1234567), "1,234,567");
  EXPECT_EQ(group_thousands(UINT64_MAX), "18,446,744,073,709,551,615");
  EXPECT_EQ(signed_thousands(2500), "+2,500");
  EXPECT_EQ(signed_thousands(0), "+0");
  EXPECT_EQ(signed_thousands(-42), "\u221242");
  // The cast comes before the negation: negating the unsigned value itself would wrap around to 1.
  EXPECT_EQ(signed_thousands(-static_cast<WideInt>(UINT64_MAX)),
            "\u221218,446,744,073,709,551,615");
  // The unit is chosen from the byte count before rounding. 1048575 is one byte short of a
  // megabyte, stays in K and rounds up to 1024.0K.
  const std::pair<std::uint64_t, const char *> sizes[] = {
      {0, "0.0K"},       {5000, "4.9K"},       {1048575, "1024.0K"},
      {1048576, "1.0M"}, {1073741824, "1.0G"}, {1073741823, "1024.0M"}};
  for (const auto &[bytes, text] : sizes)
    EXPECT_EQ(format_size(bytes), text) << bytes;
  EXPECT_EQ(format_trimmed(8.5, 3), "8.5");
  EXPECT_EQ(format_trimmed(11.0, 3), "11");
  EXPECT_EQ(format_trimmed(300.0, 1), "300");
  // A value that rounds to zero loses its minus sign as well as its decimals.
  EXPECT_EQ(format_trimmed(-0.0001, 2), "0");
}

Contributor person(std::string_view login, std::uint64_t commits, std::string_view first = "",
                   std::optional<std::string_view> display = std::nullopt) {
  Contributor c;
  c.login = login;
  c.commits = commits;
  c.first_commit = first;
  c.display_name = display;
  return c;
}

std::vector<std::string_view> logins(const std::vector<const Contributor *> &order) {
  // These views own no text, so the contributors being sorted must outlive the comparison. The
  // tests keep them in a named vector for that reason.
  std::vector<std::string_view> out;
  for (const Contributor *c : order)
    out.push_back(c->login);
  return out;
}

TEST(Credits, TiesStayInAscendingNameOrderInEitherDirection) {
  const std::vector<Contributor> people = {person("zed", 5), person("amy", 5), person("Bob", 9),
                                           person("carl", 1)};
  EXPECT_EQ(logins(sorted_contributors(people, NameMode::Username, CreditsSortKey::Commits, false)),
            (std::vector<std::string_view>{"Bob", "amy", "zed", "carl"}));
  // Only the commit count changes direction. Reversing the descending list would put zed before
  // amy, but equal counts keep names ascending.
  EXPECT_EQ(logins(sorted_contributors(people, NameMode::Username, CreditsSortKey::Commits, true)),
            (std::vector<std::string_view>{"carl", "amy", "zed", "Bob"}));
  // Names compare without case, which places Bob between carl and amy. By plain bytes the capital
  // B would sort below both.
  EXPECT_EQ(logins(sorted_contributors(people, NameMode::Username, CreditsSortKey::Name, false)),
            (std::vector<std::string_view>{"zed", "carl", "Bob", "amy"}));
  EXPECT_TRUE(sorted_contributors({}, NameMode::Username, CreditsSortKey::Name, true).empty());
}

TEST(Credits, EmptyTimesSortLastAscendingAndFirstDescending) {
  const std::vector<Contributor> people = {person("a", 1, ""),
                                           person("b", 1, "2025-02-01T00:00:00Z"),
                                           person("c", 1, "2024-12-31T23:59:59Z")};
  // An empty time counts as later than any date. The others are ISO texts of one form, so their
  // text order is their time order.
  EXPECT_EQ(
      logins(sorted_contributors(people, NameMode::Username, CreditsSortKey::FirstCommit, true)),
      (std::vector<std::string_view>{"c", "b", "a"}));
  EXPECT_EQ(
      logins(sorted_contributors(people, NameMode::Username, CreditsSortKey::FirstCommit, false)),
      (std::vector<std::string_view>{"a", "b", "c"}));
}

TEST(Credits, DisplayNamesFallBackToTheBareLoginIgnoringCase) {
  const std::vector<Contributor> people = {person("x1", 1, "", "Bob"), person("alice", 1),
                                           person("x2", 1, "", "Émile"), person("x3", 1, "", "")};
  // Sorted by the name in use: the empty one first, then alice by login, Bob, and Émile last,
  // since its first letter lies outside ASCII.
  EXPECT_EQ(logins(sorted_contributors(people, NameMode::DisplayName, CreditsSortKey::Name, true)),
            (std::vector<std::string_view>{"x3", "alice", "x1", "x2"}));
  EXPECT_EQ(shown_name(people[1], NameMode::DisplayName), "@alice");
  EXPECT_EQ(shown_name(people[3], NameMode::DisplayName), ""); // present but empty is shown
  // This contributor has a display name but no real name; the fallback is the login, not the other
  // name.
  EXPECT_EQ(shown_name(people[0], NameMode::RealName), "@x1");
}

TEST(Credits, CellTextsAndLabels) {
  Contributor c = person("dev", 1000, "2026-01-05T10:00:00Z");
  c.lines_added = 10;
  c.lines_deleted = 2510;
  c.last_commit = "2026-01-05";
  EXPECT_EQ(credits_cell_text(CreditsSortKey::Commits, c), "1,000");
  // The delta is 10 - 2510 = -2500. Added and deleted lines must be subtracted as signed values
  // for this to work.
  EXPECT_EQ(credits_cell_text(CreditsSortKey::LineDelta, c), "\u22122,500");
  EXPECT_EQ(credits_cell_text(CreditsSortKey::FirstCommit, c), "2026-01-05");
  EXPECT_EQ(credits_cell_text(CreditsSortKey::LastCommit, c), "2026-01-05");
  c.lines_deleted = 10;
  EXPECT_EQ(credits_cell_text(CreditsSortKey::LineDelta, c), "+0");
  EXPECT_EQ(date_text(""), "\u2014");
  // A date is the first ten bytes of the time. If the cut would fall inside a UTF-8 character, the
  // text is returned whole, as in the next line.
  EXPECT_EQ(date_text("2026-01-05\xC3\xA9"), "2026-01-05");         // byte 10 starts a character
  EXPECT_EQ(date_text("2026-01-0\xC3\xA9x"), "2026-01-0\xC3\xA9x"); // byte 10 continues one
  {
    // The scope ends with this block, so Japanese does not leak into the checks after it. The
    // short label stays the same there, and only the long one is translated.
    const LanguageScope japanese(*find_language("ja"));
    EXPECT_EQ(credits_sort_label(CreditsSortKey::LinesAdded).short_label, "+LOC");
    EXPECT_EQ(credits_sort_label(CreditsSortKey::LinesAdded).long_label, "追加行");
  }
  EXPECT_EQ(credits_sort_label(CreditsSortKey::LinesDeleted).short_label, "\u2212LOC");
  // The first click on a date column sorts ascending, while a count column such as BinaryAdded
  // starts with the largest.
  EXPECT_TRUE(sorts_ascending_first(CreditsSortKey::LastCommit));
  EXPECT_FALSE(sorts_ascending_first(CreditsSortKey::BinaryAdded));
  EXPECT_TRUE(is_numeric_key(CreditsSortKey::LineDelta));
  EXPECT_FALSE(is_numeric_key(CreditsSortKey::FirstCommit));
}

TEST(Credits, ModelShareAndLines) {
  // 4 of 1000 is 0.4 percent and shows as below one, but 5 of 1000 is exactly 0.5 and rounds to
  // the even 0. By the same rule 1.5 becomes 2.
  EXPECT_EQ(commit_share_text(4, 1000), "<1%");
  EXPECT_EQ(commit_share_text(5, 1000), "0%"); // exactly half rounds to even
  EXPECT_EQ(commit_share_text(15, 1000), "2%");
  // A count above the total is capped at 100 percent.
  EXPECT_EQ(commit_share_text(3000, 1000), "100%");
  EXPECT_EQ(lines_text(1234, 56), "+1,234 / \u221256");
  EXPECT_GT(TOTAL_COMMITS, 0u);
}

} // namespace
} // namespace ui
