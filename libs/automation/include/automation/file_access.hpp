#pragma once
// Whether and where a headless session may read and write files: Unrestricted uses paths
// directly with the process's rights (the command line's info, run and batch); NotGranted
// refuses every file read and write (the command listing); Rooted reads and writes only
// beneath the automation roots (serve), and every command first passes the command guard.

#include <cstdint>
#include <memory>
#include <string_view>

namespace automation {

struct AutomationRoots;

struct FileAccess {
  enum class Kind : std::uint8_t { Unrestricted, NotGranted, Rooted };
  Kind kind = Kind::Unrestricted;
  std::shared_ptr<const AutomationRoots> roots; // Rooted only

  static FileAccess unrestricted() { return {}; }
  static FileAccess not_granted() { return {Kind::NotGranted, nullptr}; }
  static FileAccess rooted(std::shared_ptr<const AutomationRoots> roots) {
    return {Kind::Rooted, std::move(roots)};
  }
};

inline constexpr std::string_view kReadNotGranted =
    "automation filesystem access is not granted: read authority is absent";
inline constexpr std::string_view kWriteNotGranted =
    "automation filesystem access is not granted: write authority is absent";

} // namespace automation
