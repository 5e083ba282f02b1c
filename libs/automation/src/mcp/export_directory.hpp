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

struct ExportDirectory {
  int fd = -1;
  std::vector<std::string> created; // in creation order

  ExportDirectory() = default;
  ExportDirectory(ExportDirectory &&other) noexcept;
  ExportDirectory &operator=(ExportDirectory &&) = delete;
  ~ExportDirectory();
};

[[nodiscard]] AutomationResult<ExportDirectory> open_export_dir(const FileAccess &access,
                                                                std::string_view dir);
// A file name of the export folder: one valid path component.
[[nodiscard]] AutomationResult<void> check_export_name(std::string_view name);
[[nodiscard]] AutomationResult<void> write_export_file(ExportDirectory &dir, std::string_view name,
                                                       std::span<const std::uint8_t> bytes);
// {"count", "files": ["<dir>/<name>", ...]} on success; on failure the files made are removed
// first and the failure returned (or "export cleanup failed: ..." when removing failed).
[[nodiscard]] AutomationResult<nlohmann::json>
export_file_list(std::string_view dir_text, AutomationResult<void> outcome, ExportDirectory &dir);

} // namespace automation
