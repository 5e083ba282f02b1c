#pragma once
// The window's description of itself for support requests: text lines (the About box's system
// information page) and the JSON answer of "help.systemInfo", whose "lines" are always English.

#include "editor_ui/gpu_status.hpp"
#include "editor_ui/monitor_status.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace ui {

inline constexpr std::string_view kProductName = "Sorvanta";
inline constexpr std::string_view kVersionText = "0.10.0 (dev build)";

struct SystemInfoSource {
  const GpuInfo *gpu_info = nullptr;
  const DisplayProfiles *display_profiles = nullptr;
  std::optional<std::uint32_t> main_display;
  DisplayProfileInfo overall;
  std::vector<DisplayStatus> per_display;
  std::string os = "linux";
  std::string arch = "x86_64";
};

[[nodiscard]] std::vector<std::string> system_info_lines(const SystemInfoSource &source);
// Keys in sorted order at every level; "lines" built in English.
// One object per display reading: "id", "name", "frame", "profileName", "main" and "status"
// (that display's effective profile in the shape of the monitor status).
[[nodiscard]] nlohmann::json display_profiles_json(const SystemInfoSource &source);
[[nodiscard]] nlohmann::json system_info_json(const SystemInfoSource &source);

} // namespace ui
