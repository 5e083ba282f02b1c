#pragma once
// The monitor profiles as the window reports them: which display holds the window, whether the
// readings still fit it, and the status texts of the Color Settings note and the system
// information. The readings and the effective profile (`DisplayProfileInfo`) come from the
// colour settings side; this header only describes them.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cms {
struct IccProfile;
}

namespace ui {

struct ScreenRect {
  double x = 0, y = 0, width = 0, height = 0;
};

struct DisplayReading {
  std::uint32_t id = 0;
  std::string name;
  std::optional<std::string> profile_name;
  ScreenRect frame;
  // None: the display reports no ICC profile.
  std::shared_ptr<const cms::IccProfile> profile = nullptr;
};

struct DisplayProfiles {
  enum class State { Unsupported, Pending, Failed, Found, Retained } state = State::Pending;
  std::string reason; // for Failed and Retained
  std::vector<DisplayReading> displays;
};

struct DisplayProfileInfo {
  std::string requested = "auto";
  std::string source = "fallback"; // "auto", "manual" or "fallback"
  std::optional<std::string> display;
  std::string profile;
  std::optional<std::string> profile_name;
  std::string fingerprint;
  std::optional<std::string> reason;
};

// The main window's inner rectangle in the display list's coordinates: the viewport's inner
// rectangle (points) scaled by the context's pixels per point over the display's native ones;
// none without both, with a native scale of 0 or less, or with a result that is not finite.
[[nodiscard]] std::optional<ScreenRect>
window_screen_rect(const std::optional<ScreenRect> &inner_points, float pixels_per_point,
                   std::optional<float> native_pixels_per_point);

// The display whose frame overlaps the rectangle most (the later one on a tie), or none.
[[nodiscard]] std::optional<std::uint32_t>
display_for_rect(const std::vector<DisplayReading> &displays, const ScreenRect &rect);

// Whether the readings no longer fit the display the window is on. `monitor_size` is the size
// the system now reports for it, already in the readings' units, when known.
[[nodiscard]] bool display_readings_stale(const DisplayProfiles &profiles,
                                          const std::optional<ScreenRect> &window_rect,
                                          const std::optional<ScreenRect> &monitor_size);

// The effective monitor profile for the display with `display_id` (else the first reading) under
// the colour settings' monitor mode ("auto" or empty for automatic). Automatic mode uses the
// display's own profile and falls back to sRGB, saying why, when it has none; a manual choice
// (already checked by the colour settings) names a built-in profile or a profile file.
[[nodiscard]] DisplayProfileInfo resolve_display_profile(const DisplayProfiles &profiles,
                                                         std::optional<std::uint32_t> display_id,
                                                         std::string_view monitor_mode);

// `info` in the shape of "edit.colorSettings"' "monitorStatus": "requested", "source",
// "display", "profile", "profileName", "fingerprint", "reason" and "detection" (its "state",
// with "reason" only for failed and retained readings).
[[nodiscard]] nlohmann::json display_status_json(const DisplayProfileInfo &info,
                                                 const DisplayProfiles &profiles);

// "name (mode)" or "name (mode: reason)"; the mode is translated.
[[nodiscard]] std::string display_profile_text(const DisplayProfileInfo &info);

// The Color Settings note. `info` is the effective profile for the main window's display.
[[nodiscard]] std::string monitor_profile_status_line(const DisplayProfiles &profiles,
                                                      const DisplayProfileInfo &info);

struct DisplayStatus {
  const DisplayReading *reading;
  DisplayProfileInfo info;
};

// The system-information lines: one per reading (or one overall line), then the Retained line.
[[nodiscard]] std::vector<std::string>
monitor_profile_lines(const DisplayProfiles &profiles, std::optional<std::uint32_t> main_display,
                      const DisplayProfileInfo &overall,
                      const std::vector<DisplayStatus> &per_display);

[[nodiscard]] std::string detection_state_key(DisplayProfiles::State state);

} // namespace ui
