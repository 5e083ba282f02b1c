#pragma once
// One value of the engine's current preferences record (its defaults until one is installed),
// for the window's per-frame steps that read a preference without a command.

#include <nlohmann/json_fwd.hpp>

#include <string_view>

namespace engine {
struct Engine;
}

namespace app {

// The member `key` of section `section`, or JSON null when either is missing.
[[nodiscard]] const nlohmann::json &
preference_value(const engine::Engine &engine, std::string_view section, std::string_view key);

} // namespace app
