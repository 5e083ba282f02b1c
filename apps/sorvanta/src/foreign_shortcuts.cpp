#include "app/foreign_shortcuts.hpp"

#include "app/text.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

namespace app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "Adobe Photoshop ";
constexpr std::string_view kMarker = "<photoshop-keyboard-shortcuts";

struct Candidate {
  fs::path folder;
  std::uint64_t version = 0;
  fs::file_time_type time = fs::file_time_type::min();
};

// The largest run of ASCII digits in the name that fits 64 bits; 0 without one.
std::uint64_t largest_number(std::string_view name) {
  std::uint64_t best = 0;
  std::size_t i = 0;
  while (i < name.size()) {
    if (name[i] < '0' || name[i] > '9') {
      ++i;
      continue;
    }
    std::uint64_t value = 0;
    bool fits = true;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
      const auto digit = static_cast<std::uint64_t>(name[i] - '0');
      if (value > (UINT64_MAX - digit) / 10)
        fits = false;
      else
        value = value * 10 + digit;
    }
    if (fits)
      best = std::max(best, value);
  }
  return best;
}

std::vector<Candidate> collect(const fs::path &root) {
  std::vector<Candidate> out;
  std::error_code ec;
  for (fs::directory_iterator version(root, ec), end; !ec && version != end;
       version.increment(ec)) {
    if (!version->path().filename().string().starts_with(kPrefix))
      continue;
    std::error_code inner;
    for (fs::directory_iterator entry(version->path(), inner); !inner && entry != end;
         entry.increment(inner)) {
      const std::string name = entry->path().filename().string();
      std::error_code kind;
      if (!name.starts_with(kPrefix) || !name.ends_with(" Settings") ||
          !fs::is_directory(entry->path(), kind))
        continue;
      Candidate candidate{entry->path(), largest_number(name)};
      std::error_code time_error;
      const auto time = fs::last_write_time(entry->path() / "Keyboard Shortcuts.psp", time_error);
      candidate.time =
          time_error ? fs::file_time_type::clock::from_sys(std::chrono::system_clock::time_point{})
                     : time;
      out.push_back(std::move(candidate));
    }
  }
  return out;
}

std::optional<std::string> shortcut_text(const fs::path &file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec || size > kMaxForeignShortcutBytes)
    return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::string text(std::istreambuf_iterator<char>(in), {});
  if (in.bad() || !is_utf8(text) || text.find(kMarker) == std::string::npos)
    return std::nullopt;
  return text;
}

} // namespace

std::optional<std::pair<std::string, std::string>> find_foreign_shortcuts(const fs::path &root) {
  std::vector<Candidate> candidates = collect(root / "Adobe");
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate &a, const Candidate &b) {
                     return a.version != b.version ? a.version > b.version : a.time > b.time;
                   });
  for (const auto &candidate : candidates) {
    const fs::path file = candidate.folder / "Keyboard Shortcuts.psp";
    if (auto text = shortcut_text(file))
      return std::pair{lossy_utf8(file.string()), std::move(*text)};
  }
  return std::nullopt;
}

std::optional<std::pair<std::string, std::string>> import_foreign_shortcuts() {
  const auto root = env_bytes(kForeignSettingsRootVariable);
  if (!root || root->empty())
    return std::nullopt;
  return find_foreign_shortcuts(*root);
}

} // namespace app
