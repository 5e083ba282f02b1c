#include "edit_cmds/monitor_status.hpp"

#include "cms/builtin_profiles.hpp"
#include "cms/profile_identity.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <expected>

namespace engine::edit_cmds {
namespace {

using json = nlohmann::json;
using Profile = std::shared_ptr<const cms::IccProfile>;

std::string_view space_text(cms::IccColorSpace space) {
  switch (space.kind) {
  case cms::IccColorSpace::Kind::Cmyk:
    return "CMYK";
  case cms::IccColorSpace::Kind::Gray:
    return "Gray";
  case cms::IccColorSpace::Kind::Lab:
    return "Lab";
  default:
    return "another colour space";
  }
}

// The named monitor profile when it is a usable RGB one, else why not.
std::expected<Profile, std::string> manual_profile(const std::string &name) {
  Profile profile;
  if (const auto entry = cms::builtin_profile_from_name(name)) {
    profile = cms::builtin_profile(*entry);
  } else if (!names_profile_file(name)) {
    return std::unexpected(fmt::format("unknown profile `{}`", name));
  } else if (auto file = profile_from_file(name); !file) {
    return std::unexpected(std::move(file.error()));
  } else {
    profile = std::move(*file);
  }
  if (profile->color_space.kind != cms::IccColorSpace::Kind::Rgb)
    return std::unexpected(fmt::format("`{}` is a {} profile, not RGB", profile->description,
                                       space_text(profile->color_space)));
  return profile;
}

json status_for(const std::string &requested, const Profile &profile, std::string_view source,
                const std::optional<std::string> &reason) {
  return json{{"requested", requested},
              {"source", source},
              {"display", nullptr},
              {"profile", profile->description},
              {"profileName", nullptr},
              {"fingerprint", fmt::format("{:016x}", cms::profile_identity(*profile))},
              {"detection", json{{"state", "unsupported"}}},
              {"reason", reason ? json(*reason) : json()}};
}

} // namespace

json monitor_status_json(const Engine &engine) {
  if (!engine.monitor_status.json().is_null())
    return engine.monitor_status.json();
  const std::string &name = engine.color_settings.monitor_profile;
  const Profile srgb = cms::builtin_profile(cms::BuiltinProfile::Srgb);
  if (name.empty() || name == "auto")
    return status_for("auto", srgb, "fallback",
                      std::string("this platform doesn't report display profiles"));
  auto manual = manual_profile(name);
  if (!manual)
    return status_for(name, srgb, "fallback", manual.error());
  return status_for(name, *manual, "manual", std::nullopt);
}

} // namespace engine::edit_cmds
