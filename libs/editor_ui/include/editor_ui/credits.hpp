#pragma once
// The credits compiled into the program (contributors, credited models, the total commit
// count), the ten sort orders of the contributors list and the cell texts of both tables.
// Pure computation on constant data; nothing here fails.

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct Contributor {
  std::string_view login;
  std::string_view first_commit; // ISO 8601 UTC ("2026-01-05T10:00:00Z") or empty
  std::string_view last_commit;
  std::optional<std::string_view> display_name;
  std::optional<std::string_view> real_name;
  std::uint64_t merged_prs = 0, commits = 0, lines_added = 0, lines_deleted = 0, binary_added = 0,
                binary_removed = 0;
};

struct ModelCredit {
  std::string_view company, model, version;
  std::uint64_t commits = 0, lines_added = 0, lines_deleted = 0;
};

// The credits this build carries (generated when it is configured). The stored order of the
// contributors means nothing: every display sorts them.
extern const std::span<const Contributor> CONTRIBUTORS;
extern const std::span<const ModelCredit> MODEL_CREDITS;
extern const std::uint64_t TOTAL_COMMITS; // the project's total, not the sum of the records

enum class NameMode : std::uint8_t { Username, DisplayName, RealName };

enum class CreditsSortKey : std::uint8_t {
  Name,
  MergedPrs,
  Commits,
  LinesAdded,
  LinesDeleted,
  LineDelta,
  BinaryAdded,
  BinaryRemoved,
  FirstCommit,
  LastCommit,
};
inline constexpr std::size_t kCreditsSortKeyCount = 10;

struct SortLabel {
  std::string_view long_label;
  std::string_view short_label;
};

// Both labels translated where they are translated (the short "PRs", "+LOC", ... never are).
[[nodiscard]] SortLabel credits_sort_label(CreditsSortKey key);
[[nodiscard]] bool sorts_ascending_first(CreditsSortKey key) noexcept; // the natural direction
[[nodiscard]] bool is_numeric_key(CreditsSortKey key) noexcept;

// "@login", or the chosen name when present (a present empty name is shown empty).
[[nodiscard]] std::string shown_name(const Contributor &c, NameMode mode);
// The date part of an ISO time; "—" for an empty text.
[[nodiscard]] std::string date_text(std::string_view iso_time);
// The table cell for keys MergedPrs..LastCommit.
[[nodiscard]] std::string credits_cell_text(CreditsSortKey key, const Contributor &c);

[[nodiscard]] std::strong_ordering compare_contributors(const Contributor &a, const Contributor &b,
                                                        NameMode mode, CreditsSortKey key);
// Stable display order; ties fall back to the name, then the login, always ascending.
[[nodiscard]] std::vector<const Contributor *>
sorted_contributors(std::span<const Contributor> records, NameMode mode, CreditsSortKey key,
                    bool ascending);

// The models table's share column: "<1%" below half a percent, else the rounded percentage
// (halves to even), at most 100.
[[nodiscard]] std::string commit_share_text(std::uint64_t commits, std::uint64_t total);
// "+1,234 / −56".
[[nodiscard]] std::string lines_text(std::uint64_t added, std::uint64_t deleted);

} // namespace ui
