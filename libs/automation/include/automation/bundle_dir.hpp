#pragma once
// Opening a directory bundle of the native format beneath the automation read root, for the
// editor's control endpoint: the path is checked and resolved like every automation read, the
// folder and each file of the bundle are opened beneath the root's handle, and the bundle is
// read with the standard open limits. A path that names something other than a folder answers
// `NotAFolder`, so the caller reads it as a file instead.

#include "automation/automation_error.hpp"
#include "automation/automation_roots.hpp"
#include "doc/document.hpp"

#include <string_view>
#include <variant>

namespace automation {

struct NotAFolder {};

using BundleDirOpen = std::variant<NotAFolder, doc::Document>;

[[nodiscard]] AutomationResult<BundleDirOpen> open_bundle_dir(const AutomationRoots &roots,
                                                              std::string_view path);

} // namespace automation
