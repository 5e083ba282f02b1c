/*
 * Looks for another editor's keyboard shortcut file below a settings root and returns its path
 * with its text. The root comes from an environment variable or from the caller. Folders are
 * collected two levels down and put in order, and the first one holding a usable file wins.
 * Whatever can't be read is passed over without an error.
 */
#include "app/foreign_shortcuts.hpp"

#include "app/foreign_settings_order.hpp"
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

std::vector<fs::path> collect(const fs::path &root) {
  std::vector<fs::path> out;
  std::error_code ec;
  // The error code overloads make an unreadable or missing folder end the loop instead of
  // throwing. The inner loop has its own code, so one bad version folder doesn't stop the search
  // through the others.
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
      out.push_back(entry->path());
    }
  }
  return out;
}

std::optional<std::string> shortcut_text(const fs::path &file) {
  std::error_code ec;
  // The size is checked before reading, so an oversized file is never loaded into memory.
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
  std::vector<fs::path> candidates = collect(root / "Adobe");
  // The first usable file is returned, so this order decides which folder is preferred.
  if (candidates.size() > 1)
    order_foreign_settings_folders(candidates);
  for (const auto &candidate : candidates) {
    const fs::path file = candidate / "Keyboard Shortcuts.psp";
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
