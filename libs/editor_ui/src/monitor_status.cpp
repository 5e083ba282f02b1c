/*
 * Works out which colour profile the monitor view uses and turns the answer into JSON and
 * translated text. The detected displays and the requested mode go into resolve_display_profile,
 * and the DisplayProfileInfo it returns feeds the JSON and text functions, so the choice is made
 * in one place. The rectangle helpers are separate: they find the display that holds most of a
 * window and tell whether the readings still fit the screen. No state is kept between calls;
 * everything arrives as an argument.
 */
#include "editor_ui/monitor_status.hpp"

#include "editor_ui/translate.hpp"

#include "cms/builtin_profiles.hpp"
#include "cms/profile.hpp"
#include "cms/profile_identity.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace ui {
namespace {

// Rectangles that lie apart give a negative width or height. Both are tested before multiplying
// because two negatives would pass as a real area: -5 by -4 would come out as 20. Rectangles that
// merely touch count as 0.
double overlap(const ScreenRect &a, const ScreenRect &b) {
  const double w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const double h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  return w > 0 && h > 0 ? w * h : 0.0;
}

std::string retained_reason(const DisplayProfiles &profiles) {
  return fill_placeholders(tr("previous reading kept; the last re-read failed: {reason}"),
                           {{"reason", profiles.reason}});
}

nlohmann::json optional_text(const std::optional<std::string> &t) {
  return t ? nlohmann::json(*t) : nlohmann::json(nullptr);
}

// An id that is absent or matches no reading falls back to the first display, so null means the
// list is empty. The pointer refers into profiles.displays and lasts only as long as that vector
// is left unchanged.
const DisplayReading *chosen_display(const DisplayProfiles &profiles,
                                     std::optional<std::uint32_t> id) {
  if (profiles.displays.empty())
    return nullptr;
  for (const DisplayReading &d : profiles.displays)
    if (id && d.id == *id)
      return &d;
  return &profiles.displays.front();
}

// Why automatic mode shows sRGB: the chosen display has no profile, or there is no display.
std::string auto_fallback_reason(const DisplayProfiles &profiles, const DisplayReading *display) {
  using State = DisplayProfiles::State;
  // The detection state matters only when there is no display to name. States other than Pending
  // and Failed then share the platform message at the end.
  if (display)
    return fmt::format("{} has no ICC profile", display->name);
  if (profiles.state == State::Pending)
    return "the display profile hasn't been read yet";
  if (profiles.state == State::Failed)
    return profiles.reason;
  return "this platform doesn't report display profiles";
}

// The fingerprint is lower-case hexadecimal padded to 16 digits, so an identity of 255 becomes
// 00000000000000ff.
void use_profile(DisplayProfileInfo &info, const cms::IccProfile &profile) {
  info.profile = profile.description;
  info.fingerprint = fmt::format("{:016x}", cms::profile_identity(profile));
}

} // namespace

// The result's source is "auto" when the display's own profile is used, "fallback" when automatic
// mode has to show sRGB, and "manual" when a mode was named. Only the fallback sets a reason.
DisplayProfileInfo resolve_display_profile(const DisplayProfiles &profiles,
                                           std::optional<std::uint32_t> display_id,
                                           std::string_view monitor_mode) {
  DisplayProfileInfo info;
  const DisplayReading *display = chosen_display(profiles, display_id);
  if (display)
    info.display = display->name;
  // An empty mode means the same as "auto", and both are reported as "auto" in requested.
  const bool automatic = monitor_mode.empty() || monitor_mode == "auto";
  info.requested = automatic ? std::string("auto") : std::string(monitor_mode);
  if (automatic) {
    // Copied before the profile is tested, so a name reported without a usable profile still
    // reaches the fallback result.
    info.profile_name = display ? display->profile_name : std::nullopt;
    if (display && display->profile) {
      info.source = "auto";
      use_profile(info, *display->profile);
      return info;
    }
    info.source = "fallback";
    info.reason = auto_fallback_reason(profiles, display);
    use_profile(info, *cms::builtin_profile(cms::BuiltinProfile::Srgb));
    return info;
  }
  // The chosen display's name stays in a manual result, but its profile is ignored. A built-in
  // name fills in description and fingerprint; other text is passed on as given, with no
  // fingerprint computed here.
  info.source = "manual";
  if (const auto builtin = cms::builtin_profile_from_name(monitor_mode))
    use_profile(info, *cms::builtin_profile(*builtin));
  else
    info.profile = std::string(monitor_mode); // a profile file, read by the engine
  return info;
}

// Absent optional values are written as null, so the top-level keys are the same for every result.
// The outer reason explains a fallback, while detection.reason tells why a reading failed and
// exists only in the Failed and Retained states.
nlohmann::json display_status_json(const DisplayProfileInfo &info,
                                   const DisplayProfiles &profiles) {
  nlohmann::json detection = {{"state", detection_state_key(profiles.state)}};
  if (profiles.state == DisplayProfiles::State::Failed ||
      profiles.state == DisplayProfiles::State::Retained)
    detection["reason"] = profiles.reason;
  return {{"requested", info.requested},
          {"source", info.source},
          {"display", optional_text(info.display)},
          {"profile", info.profile},
          {"profileName", optional_text(info.profile_name)},
          {"fingerprint", info.fingerprint},
          {"reason", optional_text(info.reason)},
          {"detection", detection}};
}

// Rescales a rectangle from the interface's points to the screen's native points. With 3 pixels
// per point in the interface and 2 natively, k is 1.5 and an x of 100 becomes 150.
std::optional<ScreenRect> window_screen_rect(const std::optional<ScreenRect> &inner,
                                             float pixels_per_point,
                                             std::optional<float> native_pixels_per_point) {
  // Written as a negated comparison so that NaN is refused along with zero and negative scales.
  if (!inner || !native_pixels_per_point || !(*native_pixels_per_point > 0))
    return std::nullopt;
  const double k =
      static_cast<double>(pixels_per_point) / static_cast<double>(*native_pixels_per_point);
  const ScreenRect r{inner->x * k, inner->y * k, inner->width * k, inner->height * k};
  // An infinite or NaN input would otherwise spread into the overlap sums and make their
  // comparisons meaningless.
  if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) ||
      !std::isfinite(r.height))
    return std::nullopt;
  return r;
}

// Returns the id of the display sharing the largest area with rect, or nothing when none overlaps
// it.
std::optional<std::uint32_t> display_for_rect(const std::vector<DisplayReading> &displays,
                                              const ScreenRect &rect) {
  std::optional<std::uint32_t> best;
  double best_area = 0;
  for (const DisplayReading &d : displays) {
    const double area = overlap(d.frame, rect);
    // Equal areas go to the later display because of >=, so a window split evenly between two
    // displays belongs to the second in the list. The area > 0 test is needed because best_area
    // starts at 0 and a display without overlap would otherwise match.
    if (area > 0 && area >= best_area) {
      best = d.id;
      best_area = area;
    }
  }
  return best;
}

// True means the stored readings no longer describe the screen the window is on. Where there is
// nothing to compare, such as no readings or no window rectangle, the answer is false.
bool display_readings_stale(const DisplayProfiles &profiles,
                            const std::optional<ScreenRect> &window_rect,
                            const std::optional<ScreenRect> &monitor_size) {
  using State = DisplayProfiles::State;
  if (profiles.displays.empty() ||
      (profiles.state != State::Found && profiles.state != State::Retained))
    return false;
  if (!window_rect)
    return false;
  const auto id = display_for_rect(profiles.displays, *window_rect);
  // A window that touches none of the known displays must be on one that the readings don't
  // include.
  if (!id)
    return true;
  for (const DisplayReading &d : profiles.displays)
    if (d.id == *id) {
      if (!monitor_size)
        return false;
      // A difference of up to 2 in either direction is tolerated as rounding: 1920 against 1918
      // still fits, 1920 against 1917 is stale.
      return std::fabs(monitor_size->width - d.frame.width) > 2 ||
             std::fabs(monitor_size->height - d.frame.height) > 2;
    }
  // The id was taken from this same list, so the loop finds it and returns first.
  return true;
}

// Gives the profile followed by the translated source in brackets, with the reason after a colon
// if there is one. In automatic mode the name reported with the display is preferred to the
// profile's own description.
std::string display_profile_text(const DisplayProfileInfo &info) {
  const std::string name =
      info.source == "auto" && info.profile_name ? *info.profile_name : info.profile;
  std::string mode(tr(info.source));
  if (info.reason)
    mode += ": " + *info.reason;
  return name + " (" + mode + ")";
}

std::string monitor_profile_status_line(const DisplayProfiles &profiles,
                                        const DisplayProfileInfo &info) {
  const std::string p = display_profile_text(info);
  std::string line =
      info.display ? fill_placeholders(tr("Monitor profile in use on {display}: {profile}"),
                                       {{"display", *info.display}, {"profile", p}})
                   : fill_placeholders(tr("Monitor profile in use: {profile}"), {{"profile", p}});
  // A retained reading is still in use, so the line keeps its normal form and only gains the note
  // about the failed re-read.
  if (profiles.state == DisplayProfiles::State::Retained)
    line += " (" + retained_reason(profiles) + ")";
  return line;
}

// Lists one line for each display, or a single line from overall when per_display is empty. Each
// entry's reading pointer must be non-null, as it is followed without a test.
std::vector<std::string> monitor_profile_lines(const DisplayProfiles &profiles,
                                               std::optional<std::uint32_t> main_display,
                                               const DisplayProfileInfo &overall,
                                               const std::vector<DisplayStatus> &per_display) {
  std::vector<std::string> lines;
  if (per_display.empty()) {
    lines.push_back(fill_placeholders(tr("Monitor profile: {profile}"),
                                      {{"profile", display_profile_text(overall)}}));
  } else {
    for (const DisplayStatus &d : per_display) {
      // With no main display given, no line is marked as the main window's.
      const bool main = main_display && *main_display == d.reading->id;
      lines.push_back(fill_placeholders(
          tr(main ? "Monitor profile on {display} (main window): {profile}"
                  : "Monitor profile on {display}: {profile}"),
          {{"display", d.reading->name}, {"profile", display_profile_text(d.info)}}));
    }
  }
  // The failed re-read concerns the whole detection, so it is told once at the end and not on each
  // display's line.
  if (profiles.state == DisplayProfiles::State::Retained)
    lines.push_back(fill_placeholders(tr("Display profiles: {reason}"),
                                      {{"reason", retained_reason(profiles)}}));
  return lines;
}

std::string detection_state_key(DisplayProfiles::State state) {
  switch (state) {
  case DisplayProfiles::State::Unsupported:
    return "unsupported";
  case DisplayProfiles::State::Pending:
    return "pending";
  case DisplayProfiles::State::Failed:
    return "failed";
  case DisplayProfiles::State::Found:
    return "found";
  case DisplayProfiles::State::Retained:
    return "retained";
  }
  // Reached only by a value outside the enumerators; those all return from the switch.
  return "pending";
}

} // namespace ui
