#include "text/font_library.hpp"

#include <fontconfig/fontconfig.h>

#include <array>
#include <set>
#include <system_error>

namespace text {

namespace {

namespace fs = std::filesystem;

constexpr int kDeepestLevel = 8;
constexpr std::array<std::string_view, 4> kFontExtensions = {"ttf", "otf", "ttc", "otc"};

bool equal_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i]))
      return false;
  }
  return true;
}

bool has_font_extension(const fs::path &path) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name == "..")
    return false;
  const std::string_view extension = std::string_view(name).substr(dot + 1);
  for (const auto known : kFontExtensions)
    if (equal_ascii_nocase(extension, known))
      return true;
  return false;
}

} // namespace

std::vector<fs::path> system_font_folders() {
  std::vector<fs::path> folders;
  // The configuration alone: the process-wide one and its font cache are left to whoever uses
  // them.
  FcConfig *config = FcInitLoadConfig();
  if (config == nullptr)
    return folders;
  if (FcStrList *dirs = FcConfigGetFontDirs(config)) {
    while (FcChar8 *dir = FcStrListNext(dirs))
      folders.emplace_back(reinterpret_cast<const char *>(dir));
    FcStrListDone(dirs);
  }
  FcConfigDestroy(config);
  return folders;
}

void scan_font_folder(const fs::path &folder, int depth, std::vector<fs::path> &out) {
  std::error_code ec;
  fs::directory_iterator entries(folder, ec);
  if (ec)
    return;
  for (const auto &entry : entries) {
    std::error_code kind_error;
    if (entry.is_directory(kind_error)) {
      if (depth < kDeepestLevel)
        scan_font_folder(entry.path(), depth + 1, out);
      continue;
    }
    if (has_font_extension(entry.path()))
      out.push_back(entry.path());
  }
}

void register_font_files(FontStore &store, const std::vector<fs::path> &files) {
  std::set<fs::path> seen;
  for (const auto &file : files) {
    std::error_code ec;
    fs::path canonical = fs::canonical(file, ec);
    if (ec)
      canonical = file;
    if (!seen.insert(canonical).second)
      continue;
    (void)store.collection.register_file(file);
  }
}

void load_system_fonts(FontStore &store) {
  if (store.system_fonts_loaded)
    return;
  store.system_fonts_loaded = true;
  std::vector<fs::path> files;
  for (const auto &folder : system_font_folders())
    scan_font_folder(folder, 0, files);
  register_font_files(store, files);
  refresh_font_defaults(store);
}

} // namespace text
