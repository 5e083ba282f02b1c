#pragma once
// How the window hands frames to the display: the present mode (from the preference
// "performance.lowLatencyDrawing", overridden by --present-mode or LUMIVANDRE_PRESENT_MODE) and
// the frame latency (--frame-latency or LUMIVANDRE_FRAME_LATENCY, 1 to 3). Bad override values
// are warned about and ignored.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app::presentation {

enum class PresentationMode : std::uint8_t { AutoVsync, AutoNoVsync, Fifo };

struct PresentationSettings {
  PresentationMode mode = PresentationMode::AutoVsync;
  bool mode_overridden = false;
  std::optional<std::uint32_t> latency;
  bool latency_overridden = false;
  std::string summary;
  bool pace_frames = false;
  std::vector<std::string> warnings; // logged by the caller, the mode's first
};

struct PresentationInputs {
  bool low_latency_drawing = false;
  std::optional<std::string> present_mode;  // the option's value, else the variable's
  std::optional<std::string> frame_latency; // likewise
};

[[nodiscard]] const char *mode_name(PresentationMode mode) noexcept;
[[nodiscard]] PresentationSettings resolve(const PresentationInputs &inputs);
// The option's value when given, else the variable's when set and UTF-8.
[[nodiscard]] std::optional<std::string> option_or_env(const std::optional<std::string> &option,
                                                       const char *variable);

} // namespace app::presentation
