#pragma once
// Which client paths the automation component accepts, checked on the text alone before any
// file is touched: a relative path in one portable spelling (forward slashes, no drive or
// stream prefix, no "." or ".." or empty components, no component ending in a dot or space, no
// reserved device names), or an absolute path inside the root the operation uses, turned into
// the same relative form. Every rejection is the Message "automation path rejected: {reason}:
// `{path}`".

#include "automation/automation_error.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace automation {

[[nodiscard]] AutomationResult<std::string> validate_relative_path(std::string_view path);
// `root` is the root's absolute path; none when the operation has no root.
[[nodiscard]] AutomationResult<std::string>
resolve_rooted_path(std::string_view path, const std::optional<std::string> &root);

// The path made absolute without touching the file system: joined to the current folder when
// relative, "." and ".." steps resolved in the text.
std::string lexically_absolute(std::string_view path);

} // namespace automation
