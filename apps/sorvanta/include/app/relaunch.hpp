#pragma once
// The CPU compatibility relaunch after a failed GPU start: the program starts itself again with
// the same arguments plus "--safe-gpu" (ahead of a "--" separator, so it stays an option),
// without the GPU back-end variable and with LUMIVANDRE_GPU_STARTUP_FAILURE holding the
// failure. The new process is not waited for.

#include <expected>
#include <string>
#include <vector>

namespace app {

// The arguments the new process gets (after the program path).
[[nodiscard]] std::vector<std::string> relaunch_arguments(const std::vector<std::string> &args);

// The error text when the process could not be started; empty error with no program path.
[[nodiscard]] std::expected<void, std::string>
relaunch_cpu_compatibility(const std::vector<std::string> &args, const std::string &failure);

} // namespace app
