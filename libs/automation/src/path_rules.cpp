/*
 * Decides which path texts may be used beneath an automation root, working on the text alone
 * without looking at the files. Relative paths go straight to validate_relative_path. Absolute
 * ones are first reduced to the part below the root, and that remainder must then pass the same
 * rules. lexically_absolute stands apart from these checks and consults only the working folder.
 */
#include "automation/path_rules.hpp"

#include "base/ascii.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <vector>

namespace automation {
namespace {

constexpr std::array<std::string_view, 25> kReservedNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1",   "COM2",    "COM3",  "COM4", "COM5",
    "COM6", "COM7", "COM8", "COM9", "LPT1",   "LPT2",    "LPT3",  "LPT4", "LPT5",
    "LPT6", "LPT7", "LPT8", "LPT9", "CONIN$", "CONOUT$", "CLOCK$"};

AutomationError rejected(std::string_view reason, std::string_view path) {
  return AutomationError::message(fmt::format("automation path rejected: {}: `{}`", reason, path));
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char &c : out)
    if (base::is_ascii_lower(c))
      c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Only the part before the first dot counts, in any ASCII case: "nul.txt" is reserved, "console"
// is not. The shortest reserved name has three characters, hence the early exit.
bool is_reserved(std::string_view component) {
  const std::string_view stem = component.substr(0, component.find('.'));
  if (stem.size() < 3)
    return false;
  const std::string name = upper(stem);
  return std::find(kReservedNames.begin(), kReservedNames.end(), name) != kReservedNames.end();
}

// The tests for ".." and "." come before the one for a final dot, which would otherwise catch both
// and give the less exact reason.
std::optional<std::string_view> component_fault(std::string_view component) {
  if (component == "..")
    return "parent traversal is not allowed";
  if (component.empty())
    return "empty path components are not allowed";
  if (component == ".")
    return "`.` path components are not allowed";
  // The last byte is the last character's when that is a dot or a space.
  if (component.back() == ' ' || component.back() == '.')
    return "path components ending in a dot or space are not allowed";
  if (is_reserved(component))
    return "reserved device names are not allowed";
  return std::nullopt;
}

// Empty parts are kept so that component_fault can refuse them: "a//b" gives "a", "" and "b", and
// "a/" ends in an empty part.
std::vector<std::string_view> split(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto slash = path.find('/', start);
    parts.push_back(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos)
      return parts;
    start = slash + 1;
  }
}

// Components of an absolute POSIX path: repeated separators count once, "." steps dropped.
std::vector<std::string_view> absolute_components(std::string_view path) {
  std::vector<std::string_view> parts;
  for (const auto part : split(path))
    if (!part.empty() && part != ".")
      parts.push_back(part);
  return parts;
}

} // namespace

AutomationResult<std::string> validate_relative_path(std::string_view path) {
  if (path.empty())
    return std::unexpected(rejected("path is empty", path));
  if (path.find('\0') != std::string_view::npos)
    return std::unexpected(rejected("NUL bytes are not allowed", path));
  if (path.find('\\') != std::string_view::npos)
    return std::unexpected(rejected("alternate separators are not allowed; use `/`", path));
  // front() needs a non-empty text, which the first check guarantees.
  if (path.front() == '/')
    return std::unexpected(rejected("absolute paths are not allowed", path));
  if (path.find(':') != std::string_view::npos)
    return std::unexpected(rejected("drive, device and stream prefixes are not allowed", path));
  for (const auto component : split(path))
    if (const auto fault = component_fault(component))
      return std::unexpected(rejected(*fault, path));
  return std::string(path);
}

AutomationResult<std::string> resolve_rooted_path(std::string_view path,
                                                  const std::optional<std::string> &root) {
  // Without a root an absolute path also lands here, and is refused by the rule against absolute
  // paths.
  if (!root || !path.starts_with('/'))
    return validate_relative_path(path);
  const auto root_parts = absolute_components(*root);
  const auto path_parts = absolute_components(path);
  // The length test must come first, because this form of std::equal reads as many path parts as
  // the root has. Comparing whole components keeps "/data/input" out of the root "/data/in".
  if (path_parts.size() < root_parts.size() ||
      !std::equal(root_parts.begin(), root_parts.end(), path_parts.begin()))
    return std::unexpected(rejected("absolute paths must be inside the automation root", path));
  std::string relative;
  for (std::size_t i = root_parts.size(); i < path_parts.size(); ++i) {
    if (!relative.empty())
      relative += '/';
    relative += path_parts[i];
  }
  // With the root "/data/in", "/data/in//a/./b.txt" becomes "a/b.txt". Any ".." was kept by
  // absolute_components and is refused here, and the root itself leaves an empty text, which is
  // refused too.
  return validate_relative_path(relative);
}

std::string lexically_absolute(std::string_view path) {
  std::filesystem::path p(path);
  if (p.is_relative()) {
    // If the working folder cannot be determined, current_path yields an empty path and the result
    // stays relative, so a caller needing an absolute path must check it. Symbolic links are not
    // resolved: "a/../b" becomes "b" whatever "a" is.
    std::error_code ignored;
    p = std::filesystem::current_path(ignored) / p;
  }
  return p.lexically_normal().string();
}

} // namespace automation
