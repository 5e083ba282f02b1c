/*
 * Turns contributor and commit figures into display text and puts contributors in order. The kKeys
 * table gives each sort key its labels, its first direction and whether it is numeric, while
 * credits_cell_text and compare_contributors switch on the same key to pick the field.
 * sorted_contributors builds on compare_contributors and returns pointers into the caller's
 * records, so those records must outlive the result.
 */
#include "editor_ui/credits.hpp"

#include "editor_ui/number_text.hpp"
#include "editor_ui/translate.hpp"

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace ui {
namespace {

struct KeyRow {
  std::string_view long_label;
  std::string_view short_label;
  // When false, the short label is shown as written instead of going through tr.
  bool translate_short;
  bool ascending_first;
  bool numeric;
};

// Rows must stand in the order of the CreditsSortKey values, because row() uses the value as an
// index without a check.
constexpr std::array<KeyRow, kCreditsSortKeyCount> kKeys{{
    {"Name (A–Z)", "Name", true, true, false},
    {"Merged PRs", "PRs", false, false, true},
    {"Commits", "Commits", true, false, true},
    {"Lines added", "+LOC", false, false, true},
    {"Lines deleted", "−LOC", false, false, true},
    {"Line delta", "ΔLOC", false, false, true},
    {"Binary assets added", "+Bin", false, false, true},
    {"Binary assets removed", "−Bin", false, false, true},
    {"First commit", "First", true, true, false},
    {"Last commit", "Last", true, true, false},
}};

const KeyRow &row(CreditsSortKey key) { return kKeys[static_cast<std::size_t>(key)]; }

// Both counts are widened before the subtraction, so 10 added and 25 deleted gives -15 instead of
// wrapping round.
WideInt line_delta(const Contributor &c) {
  return static_cast<WideInt>(c.lines_added) - static_cast<WideInt>(c.lines_deleted);
}

// Strips the leading @ signs so that names and logins sort together; a name made only of them
// becomes empty. Lowercasing uses the root locale, which keeps the order the same in every
// interface language.
std::string folded_name(const Contributor &c, NameMode mode) {
  std::string name = shown_name(c, mode);
  name.erase(0, name.find_first_not_of('@') == std::string::npos ? name.size()
                                                                 : name.find_first_not_of('@'));
  std::string lowered;
  icu::UnicodeString::fromUTF8(name).toLower(icu::Locale::getRoot()).toUTF8String(lowered);
  return lowered;
}

// An empty time counts as later than any other, so it comes last in ascending order and first in
// descending order. The rest compare as text, which matches time order only while the strings
// share one ISO layout.
std::strong_ordering compare_times(std::string_view a, std::string_view b) {
  if (a.empty() != b.empty())
    return a.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  return a <=> b;
}

} // namespace

SortLabel credits_sort_label(CreditsSortKey key) {
  const KeyRow &r = row(key);
  return {tr(r.long_label), r.translate_short ? tr(r.short_label) : r.short_label};
}

bool sorts_ascending_first(CreditsSortKey key) noexcept { return row(key).ascending_first; }

bool is_numeric_key(CreditsSortKey key) noexcept { return row(key).numeric; }

// Falls back to the login with an @ in front when the record lacks the kind of name asked for.
std::string shown_name(const Contributor &c, NameMode mode) {
  if (mode == NameMode::DisplayName && c.display_name)
    return std::string(*c.display_name);
  if (mode == NameMode::RealName && c.real_name)
    return std::string(*c.real_name);
  return "@" + std::string(c.login);
}

std::string date_text(std::string_view iso_time) {
  if (iso_time.empty())
    return "\u2014";
  // Keeps the first 10 bytes, the date part of an ISO time. If byte 10 continues a UTF-8
  // character, the cut would split it, so the whole text is returned.
  if (iso_time.size() > 10 && (static_cast<unsigned char>(iso_time[10]) & 0xC0) != 0x80)
    return std::string(iso_time.substr(0, 10));
  return std::string(iso_time);
}

std::string credits_cell_text(CreditsSortKey key, const Contributor &c) {
  switch (key) {
  case CreditsSortKey::MergedPrs:
    return group_thousands(c.merged_prs);
  case CreditsSortKey::Commits:
    return group_thousands(c.commits);
  case CreditsSortKey::LinesAdded:
    return group_thousands(c.lines_added);
  case CreditsSortKey::LinesDeleted:
    return group_thousands(c.lines_deleted);
  case CreditsSortKey::LineDelta:
    return signed_thousands(line_delta(c));
  case CreditsSortKey::BinaryAdded:
    return group_thousands(c.binary_added);
  case CreditsSortKey::BinaryRemoved:
    return group_thousands(c.binary_removed);
  case CreditsSortKey::FirstCommit:
    return date_text(c.first_commit);
  case CreditsSortKey::LastCommit:
    return date_text(c.last_commit);
  case CreditsSortKey::Name:
    break;
  }
  // The Name key yields the login here, whichever name mode the view uses.
  return shown_name(c, NameMode::Username);
}

std::strong_ordering compare_contributors(const Contributor &a, const Contributor &b, NameMode mode,
                                          CreditsSortKey key) {
  switch (key) {
  case CreditsSortKey::Name:
    return folded_name(a, mode) <=> folded_name(b, mode);
  case CreditsSortKey::MergedPrs:
    return a.merged_prs <=> b.merged_prs;
  case CreditsSortKey::Commits:
    return a.commits <=> b.commits;
  case CreditsSortKey::LinesAdded:
    return a.lines_added <=> b.lines_added;
  case CreditsSortKey::LinesDeleted:
    return a.lines_deleted <=> b.lines_deleted;
  case CreditsSortKey::LineDelta: {
    const WideInt da = line_delta(a), db = line_delta(b);
    return da < db ? std::strong_ordering::less
                   : (da > db ? std::strong_ordering::greater : std::strong_ordering::equal);
  }
  case CreditsSortKey::BinaryAdded:
    return a.binary_added <=> b.binary_added;
  case CreditsSortKey::BinaryRemoved:
    return a.binary_removed <=> b.binary_removed;
  case CreditsSortKey::FirstCommit:
    return compare_times(a.first_commit, b.first_commit);
  case CreditsSortKey::LastCommit:
    return compare_times(a.last_commit, b.last_commit);
  }
  return std::strong_ordering::equal;
}

std::vector<const Contributor *> sorted_contributors(std::span<const Contributor> records,
                                                     NameMode mode, CreditsSortKey key,
                                                     bool ascending) {
  std::vector<const Contributor *> order;
  order.reserve(records.size());
  for (const Contributor &c : records)
    order.push_back(&c);
  std::stable_sort(order.begin(), order.end(), [&](const Contributor *a, const Contributor *b) {
    const auto r = compare_contributors(*a, *b, mode, key);
    // The direction applies to the chosen key alone. Ties go by name and then by login, both
    // ascending, so two people with 5 commits each stay in alphabetical order even when the list
    // runs from high to low.
    if (r != 0)
      return ascending ? r < 0 : r > 0;
    const auto by_name = compare_contributors(*a, *b, mode, CreditsSortKey::Name);
    if (by_name != 0)
      return by_name < 0;
    return a->login < b->login;
  });
  return order;
}

// A share below 0.5 percent, zero included, reads "<1%", and the result is capped at 100. With the
// default rounding mode halves go to the even number, so 1 of 40, or 2.5 percent, reads "2%".
std::string commit_share_text(std::uint64_t commits, std::uint64_t total) {
  const double p = static_cast<double>(commits) * 100.0 / static_cast<double>(total);
  if (p < 0.5)
    return "<1%";
  return fmt::format("{}%", static_cast<long long>(std::nearbyint(std::min(p, 100.0))));
}

std::string lines_text(std::uint64_t added, std::uint64_t deleted) {
  return "+" + group_thousands(added) + " / \u2212" + group_thousands(deleted);
}

} // namespace ui
