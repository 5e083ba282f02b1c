#pragma once
// Small file checks shared by the recovery listing and its clean-up.

#include <filesystem>
#include <string_view>

#include <sys/stat.h>

namespace format {

inline constexpr std::string_view kBundleSuffix = ".velmar";

// Whether the path names anything, a link included (its own metadata is readable).
inline bool has_own_entry(const std::filesystem::path &path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

} // namespace format
