/*
 * Checks a set of colour settings and returns the first problem as a readable message.
 * validate_color_settings resolves each working space by name and compares its colour space with
 * the one its slot needs. It then tests that the RGB profile converts in both directions for the
 * chosen intent, and ends with the monitor profile and the intent name. Profile names go through
 * resolve_settings_profile, which tries the built-in profiles before a file.
 */
#include "prefs_cmds/color_settings_check.hpp"

#include "cms/builtin_profiles.hpp"
#include "cms/connection.hpp"

#include <fmt/format.h>

#include <array>
#include <string_view>

namespace engine::prefs {
namespace {

using Kind = cms::IccColorSpace::Kind;
using Profile = std::shared_ptr<const cms::IccProfile>;

// Indexed by the ICC intent number, 0 to 3, so the order must not change: 1 is "relative". Here
// the names serve messages only.
constexpr std::array<std::string_view, 4> intent_names = {"perceptual", "relative", "saturation",
                                                          "absolute"};

// Joins the keys with commas for the unknown-profile message; the separator goes in front of each
// key but the first.
std::string builtin_keys() {
  std::string out;
  for (cms::BuiltinProfile entry : cms::builtin_profile_catalogue())
    out += (out.empty() ? "" : ", ") + std::string(cms::builtin_profile_key(entry));
  return out;
}

std::expected<Profile, std::string> working_space(const std::string &name, Kind want,
                                                  std::string_view want_name) {
  auto profile = resolve_settings_profile(name);
  // A name that failed to resolve skips this test and is returned with its own message.
  if (profile && (*profile)->color_space.kind != want)
    return std::unexpected(fmt::format("working space `{}` is {}, not {}", name,
                                       color_space_text((*profile)->color_space), want_name));
  return profile;
}

// Documents convert into and out of the working RGB space, so it must connect both ways.
std::expected<void, std::string>
check_rgb_both_ways(const std::string &name, const cms::IccProfile &profile, std::uint8_t intent) {
  const std::string_view intent_name = intent_names[intent];
  // Each direction is tried by building its stages, which are then dropped; a profile may hold the
  // data for one direction only.
  if (auto to_device = cms::pcs_to_device_stages(profile, intent); !to_device)
    return std::unexpected(fmt::format("working RGB space `{}` cannot be a destination for {}: {}",
                                       name, intent_name, to_device.error().display()));
  if (auto from_device = cms::device_to_pcs_stages(profile, intent); !from_device)
    return std::unexpected(fmt::format("working RGB space `{}` cannot be a source for {}: {}", name,
                                       intent_name, from_device.error().display()));
  return {};
}

std::expected<void, std::string> check_monitor(const std::string &name) {
  // Neither value names a profile, so there is nothing to resolve.
  if (name.empty() || name == "auto")
    return {};
  auto profile = resolve_settings_profile(name);
  if (!profile)
    return std::unexpected(std::move(profile.error()));
  if ((*profile)->color_space.kind != Kind::Rgb)
    return std::unexpected(fmt::format("monitor profile `{}` is {}, not RGB", name,
                                       color_space_text((*profile)->color_space)));
  return {};
}

} // namespace

std::expected<void, std::string> validate_color_settings(const ColorSettings &s) {
  auto rgb = working_space(s.working_rgb, Kind::Rgb, "RGB");
  if (!rgb)
    return std::unexpected(std::move(rgb.error()));
  // CMYK and gray are checked for their kind alone; only the RGB space must also convert both
  // ways.
  if (auto cmyk = working_space(s.working_cmyk, Kind::Cmyk, "CMYK"); !cmyk)
    return std::unexpected(std::move(cmyk.error()));
  if (auto gray = working_space(s.working_gray, Kind::Gray, "Gray"); !gray)
    return std::unexpected(std::move(gray.error()));
  // Looked up early because the RGB check needs an intent, yet an unknown name is reported last;
  // until then relative stands in, so profile errors come first.
  const std::optional<std::uint8_t> intent = cms::intent_from_name(s.intent);
  if (auto both =
          check_rgb_both_ways(s.working_rgb, **rgb, intent.value_or(cms::kRelativeColorimetric));
      !both)
    return both;
  if (auto monitor = check_monitor(s.monitor_profile); !monitor)
    return monitor;
  if (!intent)
    return std::unexpected(
        fmt::format("unknown intent `{}` (perceptual|relative|saturation|absolute)", s.intent));
  return {};
}

std::string_view color_space_text(cms::IccColorSpace space) noexcept {
  switch (space.kind) {
  case Kind::Rgb:
    return "RGB";
  case Kind::Cmyk:
    return "CMYK";
  case Kind::Gray:
    return "Gray";
  case Kind::Lab:
    return "Lab";
  default:
    return "another colour space";
  }
}

std::expected<Profile, std::string> resolve_settings_profile(const std::string &name) {
  // A built-in name wins over a file of the same name.
  if (const auto entry = cms::builtin_profile_from_name(name))
    return cms::builtin_profile(*entry);
  if (!names_profile_file(name))
    return std::unexpected(fmt::format(
        "unknown profile `{}` (built-ins: {}, or a path to an .icc file)", name, builtin_keys()));
  return profile_from_file(name);
}

} // namespace engine::prefs
