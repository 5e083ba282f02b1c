/*
 * Returns the stored monitor status unchanged when it is not null, and otherwise derives one from
 * the colour settings. An empty or "auto" choice yields sRGB, while a named choice is resolved
 * first and, if that fails, the failure text travels into the reply as its reason. The engine is
 * only read, so a derived status is not stored and is built again on the next call.
 */
#include "edit_cmds/monitor_status.hpp"

#include "prefs_cmds/color_settings_check.hpp"

#include "cms/builtin_profiles.hpp"
#include "cms/profile_identity.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <expected>

namespace engine::edit_cmds {
namespace {

using json = nlohmann::json;
using Profile = std::shared_ptr<const cms::IccProfile>;

// The named monitor profile when it is a usable RGB one, else why not.
std::expected<Profile, std::string> manual_profile(const std::string &name) {
  auto profile = prefs::resolve_settings_profile(name);
  // A failed resolve skips this test and is returned below with its own error.
  if (profile && (*profile)->color_space.kind != cms::IccColorSpace::Kind::Rgb)
    return std::unexpected(fmt::format("`{}` is a {} profile, not RGB", (*profile)->description,
                                       prefs::color_space_text((*profile)->color_space)));
  return profile;
}

// A reason accompanies a fallback and is null for a profile used as asked. The fingerprint is
// zero-padded to 16 hex digits, so an identity of 0xabc becomes "0000000000000abc".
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
