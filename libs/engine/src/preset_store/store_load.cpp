/*
 * Rebuilds the preset library from the files of the store and records what is on disk for later
 * saves. One LoadState passes through the steps: the folder listing, the index, the choice and
 * order of group files, the tips, the actions, and last the conversion of each accepted group. A
 * file that cannot be used adds a warning and the load goes on. A skipped group is also entered in
 * unreadable_groups, and tips that no loaded group uses then stay untracked, since the skipped
 * file may need them.
 */
#include "engine/preset_store.hpp"

#include "preset_store/store_records.hpp"
#include "preset_store/tip_loading.hpp"

#include "settings/unicode_text.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace engine {
namespace {

using json = nlohmann::json;

constexpr std::uint64_t kIndexReadLimit = 4194304;
constexpr std::uint64_t kGroupReadLimit = 16777216;
constexpr std::uint64_t kActionsReadLimit = 16777216;
constexpr std::size_t kMaxGroupFiles = 4096;
constexpr std::size_t kMaxFolderEntries = 32;
constexpr std::string_view kGroupSuffix = ".vmbrushes";
constexpr std::string_view kTipSuffix = ".vmtip";
constexpr std::string_view kTipsPrefix = "tips/";
constexpr const char *kRefKeys[] = {"tip", "dualTip", "texture"};

std::string_view as_text(const std::vector<std::uint8_t> &bytes) {
  return {reinterpret_cast<const char *>(bytes.data()), bytes.size()};
}

std::string skipped(std::string_view file, std::string_view reason) {
  return fmt::format("brush presets: {} skipped: {}", file, reason);
}

// Everything one load builds before it is handed over.
struct LoadState {
  std::shared_ptr<PresetStore> store;
  LoadedPresets result;
  std::vector<StoreEntry> entries;
  std::map<std::string, std::uint64_t> listed_tips;
  // Set once any group file stays unloaded; its tips are then unknown, so preset_store_load does
  // not track the leftover ones.
  bool any_group_skipped = false;
};

// No index is normal and gives no warning. Without last_index, groups keep their byte order and
// the next save writes an index only if one of its lists is not empty.
void read_index(LoadState &s) {
  const auto entry = std::find_if(s.entries.begin(), s.entries.end(),
                                  [](const StoreEntry &e) { return e.name == "index.json"; });
  if (entry == s.entries.end())
    return;
  auto bytes = s.store->backend.read("index.json", kIndexReadLimit);
  auto index = bytes ? read_index_file(as_text(*bytes))
                     : std::expected<json, std::string>(std::unexpected(bytes.error()));
  if (!index) {
    s.result.warnings.push_back(skipped("index.json", index.error()));
    return;
  }
  s.result.hidden_builtins = (*index)["hiddenBuiltins"].get<std::vector<std::string>>();
  s.result.order = (*index)["order"].get<std::vector<std::string>>();
  s.store->last_index = doc::JsonValue(std::move(*index));
}

// Group files by name in byte order, those the index lists first in its order; past the limit
// they are left on disk and recorded as unreadable.
std::vector<StoreEntry> group_candidates(LoadState &s) {
  std::vector<StoreEntry> groups;
  for (const StoreEntry &entry : s.entries)
    if (entry.name.find('/') == std::string::npos && entry.name.ends_with(kGroupSuffix))
      groups.push_back(entry);
  std::sort(groups.begin(), groups.end(),
            [](const StoreEntry &a, const StoreEntry &b) { return a.name < b.name; });
  if (s.store->last_index) {
    const json &listed = s.store->last_index->json()["groups"];
    // A file the index does not list gets the rank listed.size() and so comes after the listed
    // ones; the stable sort keeps such files in byte order. With files a, b, c and the index [c,
    // x], the ranks are 2, 2, 0 and the order is c, a, b.
    const auto rank = [&](const StoreEntry &entry) {
      const auto at = std::find_if(listed.begin(), listed.end(), [&](const json &name) {
        return name.get_ref<const std::string &>() == entry.name;
      });
      return static_cast<std::size_t>(at - listed.begin());
    };
    std::stable_sort(groups.begin(), groups.end(),
                     [&](const StoreEntry &a, const StoreEntry &b) { return rank(a) < rank(b); });
  }
  if (groups.size() > kMaxGroupFiles) {
    s.result.warnings.push_back(
        fmt::format("brush presets: only the first {} of {} groups were loaded", kMaxGroupFiles,
                    groups.size()));
    for (std::size_t i = kMaxGroupFiles; i < groups.size(); ++i)
      s.store->unreadable_groups.insert(groups[i].name);
    groups.resize(kMaxGroupFiles);
    s.any_group_skipped = true;
  }
  return groups;
}

// `tips/ab12.vmtip` gives the key `ab12`: 15 bytes less the 5 of the prefix and the 6 of the
// suffix. A name with nothing between the two is left out.
void list_tip_files(LoadState &s) {
  for (const StoreEntry &entry : s.entries)
    if (entry.name.starts_with(kTipsPrefix) && entry.name.ends_with(kTipSuffix) &&
        entry.name.size() > kTipsPrefix.size() + kTipSuffix.size())
      s.listed_tips[entry.name.substr(kTipsPrefix.size(), entry.name.size() - kTipsPrefix.size() -
                                                              kTipSuffix.size())] = entry.size;
}

// The file gets no entry in saved_groups either, so a save can neither replace it nor remove it as
// stale.
void mark_skipped(LoadState &s, const std::string &file, std::string warning) {
  s.result.warnings.push_back(std::move(warning));
  s.store->unreadable_groups.insert(file);
  s.any_group_skipped = true;
}

std::vector<AcceptedGroup> read_groups(LoadState &s, const std::vector<StoreEntry> &candidates) {
  std::vector<AcceptedGroup> accepted;
  for (const StoreEntry &entry : candidates) {
    auto bytes = s.store->backend.read(entry.name, kGroupReadLimit);
    auto group = bytes ? read_group_file(as_text(*bytes))
                       : std::expected<json, std::string>(std::unexpected(bytes.error()));
    if (!group) {
      mark_skipped(s, entry.name, skipped(entry.name, group.error()));
      continue;
    }
    accepted.push_back({entry.name, entry.size, std::move(*group)});
  }
  return accepted;
}

// The backend reports failures only as text, so a missing file is told from an unreadable one by
// its wording, in upper or lower case.
bool missing_file(std::string message) {
  std::transform(message.begin(), message.end(), message.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return message.find("not found") != std::string::npos ||
         message.find("no such file") != std::string::npos ||
         message.find("os error 2") != std::string::npos;
}

// Tried without looking in the listing, so the actions can load even when listing the folder
// failed. A missing file is no failure and leaves actions_unreadable alone.
void read_actions(LoadState &s) {
  auto bytes = s.store->backend.read("actions.json", kActionsReadLimit);
  if (!bytes && missing_file(bytes.error()))
    return;
  auto actions = bytes ? read_actions_file(as_text(*bytes))
                       : std::expected<json, std::string>(std::unexpected(bytes.error()));
  if (!actions) {
    s.result.warnings.push_back(
        fmt::format("actions: {} skipped: {}", "actions.json", actions.error()));
    s.store->actions_unreadable = true;
    return;
  }
  s.result.actions = doc::JsonValue(std::move(*actions));
}

// Entries are trimmed and blank ones dropped before the limit counts them: [" Ink ", " ", "Dry"]
// becomes ["Ink", "Dry"].
json trimmed_folder(const json &folder) {
  json out = json::array();
  for (const json &entry : folder) {
    const std::string_view trimmed =
        settings::trim_unicode_space(entry.get_ref<const std::string &>());
    if (!trimmed.empty() && out.size() < kMaxFolderEntries)
      out.push_back(std::string(trimmed));
  }
  return out;
}

// A stored preset as a brush preset of the library, its tips put back into its brush; nothing
// when one of its tips did not load.
std::optional<json> brush_preset(const json &stored, const std::string &group,
                                 const LoadedTips &tips) {
  json brush = stored["brush"];
  for (const char *key : kRefKeys) {
    const json &ref = stored["tips"][key];
    if (ref.is_null())
      continue;
    const auto tile = tips.table.find(ref.get<std::string>());
    if (tile == tips.table.end())
      return std::nullopt;
    const json reference = {{"stored", tile->second}};
    if (std::string_view(key) == "tip")
      brush["tip"] = reference;
    else if (std::string_view(key) == "dualTip")
      brush["dualBrush"]["tip"] = reference;
    else
      brush["texture"]["pattern"] = reference;
  }
  return json{{"brush", std::move(brush)},
              {"builtin", false},
              {"captures", stored["captures"]},
              {"folder", trimmed_folder(stored["folder"])},
              {"group", group},
              {"name", stored["name"]}};
}

// A group is taken whole or not at all: nothing reaches the result or saved_groups until every
// preset has its tips. Were the good ones loaded alone, the next change would write the file
// without the bad ones.
void convert_group(LoadState &s, const AcceptedGroup &group, const LoadedTips &tips) {
  const std::string &name = group.record["group"].get_ref<const std::string &>();
  json presets = json::array();
  SavedGroup saved;
  saved.size = group.size;
  std::size_t bad = 0;
  for (const json &stored : group.record["presets"]) {
    auto preset = brush_preset(stored, name, tips);
    if (!preset) {
      ++bad;
      continue;
    }
    for (const char *key : kRefKeys) {
      const json &ref = stored["tips"][key];
      if (ref.is_null())
        continue;
      const std::string tip = ref.get<std::string>();
      saved.tips.push_back(tip);
      const auto described = tips.descriptions.find(tip);
      if (described != tips.descriptions.end() &&
          s.listed_tips.contains(described->second["preview"].get<std::string>()))
        saved.tips.push_back(described->second["preview"].get<std::string>());
      // A tip in loaded_in_full, or one with no entry in the file's own `tips`, marks the file for
      // rewriting at the next save even if its presets stay equal.
      if (tips.loaded_in_full.contains(tip) || !group.record["tips"].contains(tip))
        saved.rewrite = true;
    }
    presets.push_back(std::move(*preset));
  }
  if (bad > 0) {
    mark_skipped(
        s, group.file,
        skipped(group.file, fmt::format("{} preset(s) have missing or unreadable tips", bad)));
    return;
  }
  for (const std::string &tip : saved.tips)
    if (const auto listed = s.listed_tips.find(tip); listed != s.listed_tips.end())
      s.store->tip_sizes[tip] = listed->second;
  for (const json &preset : presets)
    s.result.brushes.json().push_back(preset);
  saved.presets = doc::JsonValue(std::move(presets));
  // Keyed by the name on disk. A save looks groups up by group_file_name, so a group whose file
  // has another name is written anew under the derived one, and this file can then be removed as
  // stale.
  s.store->saved_groups[group.file] = std::move(saved);
}

} // namespace

LoadedPresets preset_store_load(StoreBackend backend) {
  LoadState s;
  s.store = std::make_shared<PresetStore>(std::move(backend));
  if (auto listed = s.store->backend.list())
    s.entries = std::move(*listed);
  else
    s.result.warnings.push_back(fmt::format("brush presets: {}", listed.error()));
  // The index is read before the candidates, which it orders, and the tip listing is made before
  // the tips and groups that look names up in it.
  read_index(s);
  const std::vector<StoreEntry> candidates = group_candidates(s);
  list_tip_files(s);
  const std::vector<AcceptedGroup> accepted = read_groups(s, candidates);
  const LoadedTips tips =
      load_store_tips(s.store->backend, accepted, s.listed_tips, s.result.warnings);
  read_actions(s);
  for (const AcceptedGroup &group : accepted)
    convert_group(s, group, tips);
  // When no group was skipped, a listed tip that none refers to is tracked as well, and the next
  // save deletes it as unreferenced. emplace keeps the sizes already set.
  if (!s.any_group_skipped)
    for (const auto &[tip, size] : s.listed_tips)
      s.store->tip_sizes.emplace(tip, size);
  s.result.store = std::move(s.store);
  return std::move(s.result);
}

} // namespace engine
