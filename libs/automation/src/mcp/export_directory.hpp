#pragma once
// A folder beneath the automation write root that an export writes new files into. The folder
// and its missing parents are made one component at a time, each opened without following a
// link, so no part of the path can lead outside the root. Files are created exclusively (an
// existing file is an error, never overwritten) and recorded before their content is written,
// so a failed export can remove exactly what it made; folders it made stay.

#include "automation/automation_error.hpp"
#include "automation/file_access.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace automation {

struct ExportDir {
  int fd = -1;
  std::vector<std::string> created; // in creation order

  ExportDir() = default;
  ExportDir(ExportDir &&other) noexcept;
  ExportDir &operator=(ExportDir &&) = delete;
  ~ExportDir();
};

// The names an export wrote, in order, or why it failed.
using ExportOutcome = AutomationResult<std::vector<std::string>>;

[[nodiscard]] AutomationResult<ExportDir> open_export_dir(const FileAccess &access,
                                                          std::string_view dir);
// A file name of the export folder: one valid path component.
[[nodiscard]] AutomationResult<void> check_export_name(std::string_view name);
// Creates the file new (an existing one is an error) and records it before writing.
[[nodiscard]] AutomationResult<void> write_export(ExportDir &dir, std::string_view name,
                                                  std::span<const std::uint8_t> bytes);
// The files stay and belong to the client.
void commit_export(ExportDir &dir);
// Removes every recorded file (one already gone counts as removed); "export cleanup failed:
// {name}: {reason}; ..." for those that could not be removed, which stay recorded.
[[nodiscard]] AutomationResult<void> rollback_export(ExportDir &dir);
// {"count", "files": ["<dir>/<name>", ...]} after a commit on success; on failure a rollback
// first, whose error replaces the outcome's when it fails.
[[nodiscard]] AutomationResult<nlohmann::json> finish_export(std::string_view dir_text,
                                                             ExportOutcome outcome, ExportDir &dir);

} // namespace automation
