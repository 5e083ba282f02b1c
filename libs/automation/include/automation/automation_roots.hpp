#pragma once
// The automation read and write roots: two folders chosen by whoever starts the server, each
// held as an open directory handle. Every client path is checked by path_rules.hpp and then
// resolved beneath the handle with the kernel confining the resolution (openat2 with
// RESOLVE_BENEATH), so neither "..", an absolute symbolic link nor a link that points outside
// can leave the folder ("a path led outside of the filesystem"). A missing root means that kind
// of access is not granted. Reads are bounded by the size seen at open; writes replace the
// target atomically through a temporary file beside it.

#include "automation/automation_error.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace automation {

// An open directory file descriptor, closed with the last reference.
struct DirHandle {
  int fd = -1;
  explicit DirHandle(int descriptor) : fd(descriptor) {}
  DirHandle(const DirHandle &) = delete;
  DirHandle &operator=(const DirHandle &) = delete;
  ~DirHandle();
};

struct AutomationRoot {
  std::string path; // absolute, made so lexically
  std::shared_ptr<const DirHandle> dir;
};

struct AutomationRoots {
  std::optional<AutomationRoot> read;
  std::optional<AutomationRoot> write;

  [[nodiscard]] static AutomationResult<AutomationRoots>
  open(const std::optional<std::string> &read_path, const std::optional<std::string> &write_path);
};

[[nodiscard]] AutomationResult<std::optional<AutomationRoot>>
open_automation_root(const std::optional<std::string> &path, std::string_view role);

[[nodiscard]] AutomationResult<std::vector<std::uint8_t>> read_bounded(const AutomationRoots &roots,
                                                                       std::string_view path);
[[nodiscard]] AutomationResult<void> write_under_root(const AutomationRoots &roots,
                                                      std::string_view path,
                                                      std::span<const std::uint8_t> bytes);

// "automation {operation} `{path}` failed ({kind}): {text} (os error {n})".
AutomationError io_failure(std::string_view operation, std::string_view path, int error);

} // namespace automation
