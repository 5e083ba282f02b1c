#pragma once
// Place Embedded for a control client: the file is read beneath the automation read root and
// placed into the chosen document. Under unrestricted access the engine's "file.placeEmbedded"
// runs with the path instead. The engine receives the placement options ("scale", "fit",
// "smartObject", "center") with "path" set to the text as passed, and the path's last component
// as the placed file's name.

#include "automation/headless_session.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace automation {

[[nodiscard]] AutomationResult<nlohmann::json> headless_place(HeadlessSession &session,
                                                              std::optional<std::uint64_t> index,
                                                              const std::string &path,
                                                              const nlohmann::json &params);

// The last component of the path ('/' and '\' both separate), or the whole text when it has
// none (it ends with a separator or "..").
[[nodiscard]] std::string place_name_hint(std::string_view path);

} // namespace automation
