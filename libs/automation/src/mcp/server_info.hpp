#pragma once
// What the server says about itself: the known protocol revisions, the "initialize" answer and
// the "server/discover" answer. The same in both modes.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <string_view>

namespace automation {

inline constexpr std::array<std::string_view, 5> kProtocolRevisions = {
    "2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25", "2026-07-28"};
inline constexpr std::string_view kCurrentRevision = "2026-07-28";

nlohmann::json server_capabilities();
nlohmann::json server_identity();
std::string_view server_instructions();

} // namespace automation
