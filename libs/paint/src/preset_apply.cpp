/*
 * Merges a brush preset with the current settings as JSON, and looks presets up by name. The merge
 * starts from a copy of the preset and then lets protected, locked and always-kept values from the
 * current settings overwrite it, so later steps win over earlier ones. Neither input is changed.
 */
#include "paint/preset_apply.hpp"

#include "base/ascii.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <string>

namespace paint {
namespace {

using nlohmann::json;

// Each lock with the keys of the settings it keeps. "smoothing" keeps nothing here: smoothing
// follows the current settings whether it is locked or not.
struct LockedKeys {
  std::string_view lock;
  std::array<std::string_view, 2> keys;
};

// Sections with a single key leave the second one empty, which apply_preset_to_settings skips.
constexpr std::array<LockedKeys, 11> kLockedSections{{
    {"shapeDynamics", {"shapeDynamics"}},
    {"scattering", {"scattering"}},
    {"texture", {"texture"}},
    {"dualBrush", {"dualBrush"}},
    {"colorDynamics", {"colorDynamics"}},
    {"transfer", {"transfer"}},
    {"pose", {"pose"}},
    {"noise", {"noise"}},
    {"wetEdges", {"wetEdges"}},
    {"buildUp", {"buildUp", "buildUpRate"}},
    {"protectTexture", {"protectTexture"}},
}};

// A missing key or a value that isn't a boolean counts as false, so malformed settings don't throw
// here.
bool is_true(const json &object, std::string_view key) {
  if (!object.is_object())
    return false;
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

const json *member(const json &object, std::string_view key) {
  if (!object.is_object())
    return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A key missing from the source leaves the target as it is; nothing gets removed.
void copy_member(json &to, const json &from, std::string_view key) {
  if (const json *value = member(from, key))
    to[std::string(key)] = *value;
}

bool texture_enabled(const json &settings) {
  const json *texture = member(settings, "texture");
  return texture != nullptr && is_true(*texture, "enabled");
}

// Protect texture carries the current pattern and scale into a textured preset; the preset's
// other texture settings stay.
void protect_texture(json &result, const json &current) {
  // texture_enabled also proves that both texture members exist and are objects, which the lookups
  // below rely on.
  if (!is_true(current, "protectTexture") || !texture_enabled(current) || !texture_enabled(result))
    return;
  json &texture = result["texture"];
  const json &kept = current["texture"];
  copy_member(texture, kept, "pattern");
  copy_member(texture, kept, "scale");
  result["protectTexture"] = true;
}

} // namespace

json apply_preset_to_settings(const json &preset, const json &current) {
  json result = preset.is_object() ? preset : json::object();
  // Must run before the locks: a locked texture then replaces the whole section, including the
  // pattern and scale merged here.
  protect_texture(result, current);
  const json *locks = member(current, "locks");
  for (const LockedKeys &section : kLockedSections) {
    if (locks == nullptr || !is_true(*locks, section.lock))
      continue;
    for (std::string_view key : section.keys)
      if (!key.empty())
        copy_member(result, current, key);
  }
  // These two are copied without asking for a lock, so a preset can't change locks the current
  // settings hold.
  copy_member(result, current, "smoothing");
  copy_member(result, current, "locks");
  return result;
}

// Ignores ASCII case and returns the first match. Entries without a string name are passed over
// but still count towards the index.
std::optional<std::size_t> find_preset_by_name(const json &presets, std::string_view name) {
  if (!presets.is_array())
    return std::nullopt;
  for (std::size_t i = 0; i < presets.size(); ++i) {
    const json *stored = member(presets[i], "name");
    if (stored != nullptr && stored->is_string() &&
        base::ascii_iequals(stored->get_ref<const std::string &>(), name))
      return i;
  }
  return std::nullopt;
}

} // namespace paint
