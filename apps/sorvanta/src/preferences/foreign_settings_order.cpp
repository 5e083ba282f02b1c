#include "app/foreign_settings_order.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <system_error>
#include <utility>

namespace app {
namespace {

constexpr std::uint64_t max_version = std::numeric_limits<std::uint64_t>::max();

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The run's value, or false when it does not fit 64 bits (such a run does not count).
bool read_run(std::string_view run, std::uint64_t &value) {
  value = 0;
  for (const char c : run) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (max_version - digit) / 10)
      return false;
    value = value * 10 + digit;
  }
  return true;
}

// Only ASCII digits matter, so the name's raw bytes give the same runs as its decoded text
// (a replacement character is never a digit).
std::uint64_t largest_number(std::string_view name) {
  std::uint64_t largest = 0;
  std::size_t i = 0;
  while (i < name.size()) {
    if (!is_digit(name[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < name.size() && is_digit(name[i]))
      ++i;
    std::uint64_t value = 0;
    if (read_run(name.substr(start, i - start), value))
      largest = std::max(largest, value);
  }
  return largest;
}

std::chrono::system_clock::time_point shortcut_file_time(const std::filesystem::path &folder) {
  std::error_code error;
  const auto time = std::filesystem::last_write_time(folder / "Keyboard Shortcuts.psp", error);
  if (error)
    return {};
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      std::chrono::file_clock::to_sys(time));
}

} // namespace

ForeignFolderRank foreign_settings_folder_rank(const std::filesystem::path &folder) {
  const std::string name = folder.filename().string();
  return {largest_number(name), shortcut_file_time(folder)};
}

void order_foreign_settings_folders(std::vector<std::filesystem::path> &candidates) {
  if (candidates.size() < 2)
    return;
  std::vector<std::pair<ForeignFolderRank, std::filesystem::path>> ranked;
  ranked.reserve(candidates.size());
  for (std::filesystem::path &candidate : candidates)
    ranked.emplace_back(foreign_settings_folder_rank(candidate), std::move(candidate));
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto &a, const auto &b) { return a.first > b.first; });
  for (std::size_t i = 0; i < ranked.size(); ++i)
    candidates[i] = std::move(ranked[i].second);
}

} // namespace app
