/*
 * Reads saved preset libraries from one JSON record into the engine and builds such a record from
 * them again. Reading goes member by member: an absent or null one leaves the engine's library
 * alone, and a failure in one does not stop the others. Some members are read whole or not at all,
 * while named presets and recent documents are read element by element and lose only the bad ones.
 * Limits are applied before a library is stored, and the revision rises at the end.
 */
#include "engine/preset_library.hpp"

#include "engine/presets_startup.hpp"

#include "settings/preset_groups.hpp"
#include "settings/preset_library.hpp"
#include "settings/preset_record_io.hpp"
#include "settings/preset_records.hpp"
#include "settings/record_reader.hpp"
#include "settings/unicode_text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <expected>
#include <string>
#include <vector>

namespace engine {
namespace {

using json = nlohmann::json;
using Reader = settings::PresetResult (*)(const json &);

constexpr std::size_t kMaxNamedPresets = 256;
constexpr std::size_t kMaxRecentDocuments = 20;
constexpr std::size_t kMaxNameCodePoints = 255;
constexpr std::size_t kMaxSwatchGroups = 10000;
constexpr std::size_t kMaxSwatches = 100000;

settings::PresetResult read_current_gradient(const json &value) {
  return settings::deserialize_gradient_preset(value);
}

// Checks only that the value is an object; its members are kept as they are.
settings::PresetResult read_layer_defaults(const json &value) {
  if (!value.is_object())
    return std::unexpected(settings::invalid_type(value, "a map"));
  return value;
}

settings::PresetResult read_document_preset(const json &value) {
  return settings::read_value(settings::document_preset_type(), value);
}

settings::PresetResult read_export_preset(const json &value) {
  return settings::read_value(settings::export_preset_type(), value);
}

std::string ascii_lower(std::string text) {
  // The cast to unsigned char matters: std::tolower is undefined for the negative values that
  // bytes above 127 have as signed chars.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The code points of `text` up to the first `limit`.
std::string first_code_points(const std::string &text, std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut never falls
    // inside one. With limit 1, a two-byte letter followed by "x" is cut at byte 2 and the letter
    // stays whole.
    if ((byte & 0xc0) != 0x80 && count++ == limit)
      return text.substr(0, i);
  }
  return text;
}

void rename_grayscale(json &settings) {
  if (settings.is_object() && settings.value("mode", json()) == "grayscale")
    settings["mode"] = "gray";
}

// Named presets, read one by one: the first 256 elements at most, a name trimmed to 1..255 code
// points, the first of names equal but for ASCII case kept.
json read_named_presets(const json &value, Reader read, bool document_modes) {
  json out = json::array();
  if (!value.is_array())
    return out;
  std::vector<std::string> seen;
  // Counts the elements looked at, not those kept: of 300 elements whose first 10 do not read, at
  // most 246 are kept.
  const std::size_t looked_at = std::min(value.size(), kMaxNamedPresets);
  for (std::size_t i = 0; i < looked_at; ++i) {
    auto preset = read(value[i]);
    if (!preset || !(*preset)["name"].is_string())
      continue;
    const std::string name(settings::trim_unicode_space((*preset)["name"].get<std::string>()));
    const std::size_t length = settings::code_point_count(name);
    // A name that is too long drops the preset here, while swatch names are shortened.
    if (length == 0 || length > kMaxNameCodePoints)
      continue;
    std::string folded = ascii_lower(name);
    if (std::find(seen.begin(), seen.end(), folded) != seen.end())
      continue;
    // Noted only after all checks, so a preset that was dropped does not block a later one of the
    // same name.
    seen.push_back(std::move(folded));
    (*preset)["name"] = name;
    if (document_modes)
      rename_grayscale((*preset)["settings"]);
    out.push_back(std::move(*preset));
  }
  return out;
}

json read_recent_documents(const json &value) {
  json out = json::array();
  if (!value.is_array())
    return out;
  for (const json &element : value) {
    // Unlike the named presets, this counts what was kept, so unreadable or repeated elements do
    // not use up the limit.
    if (out.size() == kMaxRecentDocuments)
      break;
    auto settings_read = settings::deserialize_document_settings(element);
    if (!settings_read)
      continue;
    // Done before the comparison, so settings that differ only in "grayscale" and "gray" count as
    // equal.
    rename_grayscale(*settings_read);
    if (std::find(out.begin(), out.end(), *settings_read) == out.end())
      out.push_back(std::move(*settings_read));
  }
  return out;
}

// At most 10000 groups and 100000 swatches in all, names cut to 255 code points.
void clamp_swatch_library(json &groups) {
  if (groups.size() > kMaxSwatchGroups)
    groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(kMaxSwatchGroups), groups.end());
  // One budget is shared by the groups in order. With groups of 60000, 50000 and 10 swatches, the
  // first is kept whole, the second is cut to 40000 and the third stays but is emptied.
  std::size_t budget = kMaxSwatches;
  for (json &group : groups) {
    json &items = group["items"];
    if (items.size() >= budget)
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(budget), items.end());
    budget -= items.size();
    group["name"] = first_code_points(group["name"].get<std::string>(), kMaxNameCodePoints);
    for (json &swatch : items)
      if (swatch.is_object() && swatch.contains("name") && swatch["name"].is_string())
        swatch["name"] = first_code_points(swatch["name"].get<std::string>(), kMaxNameCodePoints);
  }
}

// The member pointer says which library a key fills, so one loop can serve every library that is
// read whole.
struct WholeMember {
  const char *key;
  doc::JsonValue PresetLibraries::*library;
  Reader read;
};

constexpr WholeMember whole_members[] = {
    {"gradients", &PresetLibraries::gradients, settings::deserialize_gradient_groups},
    {"gradient", &PresetLibraries::gradient, read_current_gradient},
    {"styles", &PresetLibraries::styles, settings::deserialize_style_groups},
    {"shapes", &PresetLibraries::shapes, settings::deserialize_shape_groups},
    {"pattern_groups", &PresetLibraries::pattern_groups, settings::deserialize_pattern_groups},
    {"custom_shapes", &PresetLibraries::custom_shapes, settings::deserialize_named_paths},
    {"layer_defaults", &PresetLibraries::layer_defaults, read_layer_defaults},
    {"swatches", &PresetLibraries::swatches, settings::deserialize_swatch_groups},
};

// Gives nullptr for a missing key and for null alike, so a null does not clear a library.
const json *present_member(const json &presets, const char *key) {
  const auto found = presets.find(key);
  return found == presets.end() || found->is_null() ? nullptr : &*found;
}

json library_or(const doc::JsonValue &library, json fallback) {
  return library.json().is_null() ? std::move(fallback) : library.json();
}

} // namespace

std::vector<std::string> deserialize_preset_library(Engine &engine, const json &presets) {
  std::vector<std::string> unread;
  if (!presets.is_object())
    return unread;
  PresetLibraries &libraries = engine.presets->libraries;
  for (const WholeMember &member : whole_members) {
    const json *value = present_member(presets, member.key);
    if (value == nullptr)
      continue;
    auto read = member.read(*value);
    // The engine keeps its current library, and the caller learns the key from the returned list.
    if (!read) {
      unread.emplace_back(member.key);
      continue;
    }
    if (member.library == &PresetLibraries::swatches)
      clamp_swatch_library(*read);
    libraries.*member.library = doc::JsonValue(std::move(*read));
  }
  if (const json *tools = present_member(presets, "tool_presets")) {
    auto read = settings::read_tool_presets(*tools);
    // Tool presets that do not read become an empty list and are not named in `unread`, unlike the
    // members of the table above.
    libraries.tool_presets = doc::JsonValue(read ? std::move(*read) : json::array());
  }
  if (const json *documents = present_member(presets, "documents"))
    libraries.documents =
        doc::JsonValue(read_named_presets(*documents, read_document_preset, true));
  if (const json *recent = present_member(presets, "recent_documents"))
    libraries.recent_documents = doc::JsonValue(read_recent_documents(*recent));
  if (const json *exports = present_member(presets, "export_presets"))
    libraries.export_presets =
        doc::JsonValue(read_named_presets(*exports, read_export_preset, false));
  // Raised even when no member was present or readable, but not when `presets` is no object at
  // all.
  ++engine.presets->presets_revision;
  return unread;
}

// A library that was never filled is null and goes out as an empty list or object. Only `gradient`
// is passed on as null, having no empty form here.
json preset_library_snapshot(const Engine &engine) {
  const PresetLibraries &libraries = engine.presets->libraries;
  const json list = json::array();
  json record = {
      {"gradients", library_or(libraries.gradients, list)},
      {"gradient", libraries.gradient.json()},
      {"styles", library_or(libraries.styles, list)},
      {"shapes", library_or(libraries.shapes, list)},
      {"pattern_groups", library_or(libraries.pattern_groups, list)},
      {"tool_presets", library_or(libraries.tool_presets, list)},
      {"documents", library_or(libraries.documents, list)},
      {"recent_documents", library_or(libraries.recent_documents, list)},
      {"export_presets", library_or(libraries.export_presets, list)},
      {"custom_shapes", library_or(libraries.custom_shapes, list)},
      {"layer_defaults", library_or(libraries.layer_defaults, json::object())},
      {"swatches", library_or(libraries.swatches, list)},
  };
  auto written = settings::preset_library_to_json(record);
  // A record that cannot be written gives null instead of an error, so the caller has to check for
  // it.
  return written ? std::move(*written) : json();
}

} // namespace engine
