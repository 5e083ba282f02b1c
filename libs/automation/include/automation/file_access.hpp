#pragma once
// Whether and where a headless session may read and write files: Unrestricted uses paths
// directly with the process's rights (the command line's info, run and batch); NotGranted
// refuses every file read and write (the command listing). Serve and the MCP server will scope
// access to automation roots.

#include <cstdint>
#include <string_view>

namespace automation {

enum class FileAccess : std::uint8_t { Unrestricted, NotGranted };

inline constexpr std::string_view kReadNotGranted =
    "automation filesystem access is not granted: read authority is absent";
inline constexpr std::string_view kWriteNotGranted =
    "automation filesystem access is not granted: write authority is absent";

} // namespace automation
