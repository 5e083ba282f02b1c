/*
 * Brings the files of the store in line with the preset list and leaves unchanged groups
 * unwritten. User presets are grouped by name, each changed group is written, files of groups that
 * are gone are deleted, then tips no remaining group uses, and last the index is written if its
 * lists differ. saved_groups stands for the group files on disk, and its entries change only after
 * a write or removal has succeeded, so a failed step leaves a warning and the next save tries it
 * again.
 */
#include "engine/preset_store.hpp"

#include "preset_store/group_write.hpp"
#include "preset_store/store_index.hpp"
#include "preset_store/store_names.hpp"
#include "preset_store/tip_loading.hpp"

#include "base/ascii.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace engine {
namespace {

using json = nlohmann::json;

struct GroupPlan {
  std::string name;
  std::string file;
  std::vector<std::size_t> members; // positions in the preset list, in list order
};

std::string text_of(const json &preset, const char *key) {
  const auto found = preset.find(key);
  return found != preset.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool is_builtin(const json &preset) {
  const auto found = preset.find("builtin");
  return found != preset.end() && found->is_boolean() && found->get<bool>();
}

// The user presets by exact group name, groups in the order their names first occur.
std::vector<GroupPlan> user_groups(const json &presets) {
  std::vector<GroupPlan> groups;
  for (std::size_t i = 0; i < presets.size(); ++i) {
    if (is_builtin(presets[i]))
      continue;
    const std::string name = text_of(presets[i], "group");
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const GroupPlan &g) { return g.name == name; });
    if (group == groups.end())
      group = groups.insert(groups.end(), {name, group_file_name(name), {}});
    group->members.push_back(i);
  }
  return groups;
}

// Members are compared in list order with the copy kept from the last load or write: swapping two
// different presets of the group is a change, moving presets of other groups between them is not.
bool unchanged(const PresetStore &store, const GroupPlan &group, const json &presets) {
  const auto saved = store.saved_groups.find(group.file);
  if (saved == store.saved_groups.end() || saved->second.rewrite)
    return false;
  const json &held = saved->second.presets.json();
  if (!held.is_array() || held.size() != group.members.size())
    return false;
  for (std::size_t i = 0; i < group.members.size(); ++i)
    if (held[i] != presets[group.members[i]])
      return false;
  return true;
}

std::string group_label(const std::string &name) { return name.empty() ? "(ungrouped)" : name; }

// Bytes the store holds besides the group file `file`: the other group files and every tip.
std::uint64_t bytes_in_use(const PresetStore &store, const std::string &file) {
  // The file being replaced is left out because its new size takes its place: with groups of 100
  // and 200 bytes and one tip of 50, writing the first starts from 250.
  std::uint64_t used = 0;
  for (const auto &[name, saved] : store.saved_groups)
    if (name != file)
      used += saved.size;
  for (const auto &[name, size] : store.tip_sizes)
    used += size;
  return used;
}

void save_group(PresetStore &store, const GroupPlan &group, json &presets) {
  if (store.unreadable_groups.contains(group.file)) {
    store.warnings.push_back(fmt::format(
        "Couldn't save brush presets `{}`: {} could not be read, so it was left unchanged",
        group_label(group.name), group.file));
    return;
  }
  json members = json::array();
  for (std::size_t at : group.members)
    members.push_back(presets[at]);
  auto written =
      write_group_file(store, group.name, group.file, members, bytes_in_use(store, group.file));
  if (!written) {
    store.warnings.push_back(fmt::format("Couldn't save brush presets `{}`: {}",
                                         group_label(group.name), written.error()));
    return;
  }
  // The presets come back from the writer in member order and replace those in the list, so that
  // list and saved copy are equal at the next comparison. They are copied here, before the move
  // below gives them away.
  for (std::size_t i = 0; i < group.members.size(); ++i)
    presets[group.members[i]] = written->presets[i];
  SavedGroup saved;
  saved.presets = doc::JsonValue(std::move(written->presets));
  saved.tips = std::move(written->tips);
  saved.size = written->size;
  store.saved_groups[group.file] = std::move(saved);
}

// A file whose removal failed keeps its entry, so its tips still count as referenced and the next
// save tries again.
void remove_stale_groups(PresetStore &store, const std::vector<GroupPlan> &groups) {
  for (auto it = store.saved_groups.begin(); it != store.saved_groups.end();) {
    const bool listed = std::any_of(groups.begin(), groups.end(),
                                    [&](const GroupPlan &g) { return g.file == it->first; });
    if (listed) {
      ++it;
      continue;
    }
    if (auto removed = store.backend.remove(it->first); !removed) {
      store.warnings.push_back(
          fmt::format("Couldn't delete brush presets file: {}", removed.error()));
      ++it;
      continue;
    }
    it = store.saved_groups.erase(it);
  }
}

// Must run after the stale groups are gone, since their tips are released only when their entries
// are. A tip shared by several groups stays as long as one names it.
void remove_unreferenced_tips(PresetStore &store) {
  std::set<std::string> referenced;
  for (const auto &[file, saved] : store.saved_groups)
    referenced.insert(saved.tips.begin(), saved.tips.end());
  for (auto it = store.tip_sizes.begin(); it != store.tip_sizes.end();) {
    if (referenced.contains(it->first)) {
      ++it;
      continue;
    }
    if (auto removed = store.backend.remove(tip_file_name(it->first)); !removed) {
      store.warnings.push_back(fmt::format("Couldn't delete brush tip: {}", removed.error()));
      ++it;
      continue;
    }
    it = store.tip_sizes.erase(it);
  }
}

// True when every preset is a built-in and they stand in the built-in table's order.
bool builtins_in_table_order(const json &presets, std::span<const std::string> builtin_names) {
  // `next` only moves forward. With the table A, B, C the list A, C passes: A leaves it at 1, C
  // skips B and leaves it at 3. The list C, A fails, as A is sought from 3 on.
  std::size_t next = 0;
  for (const json &preset : presets) {
    if (!is_builtin(preset))
      return false;
    const std::string name = text_of(preset, "name");
    while (next < builtin_names.size() && builtin_names[next] != name)
      ++next;
    if (next == builtin_names.size())
      return false;
    ++next;
  }
  return true;
}

json build_index(const PresetStore &store, const std::vector<GroupPlan> &groups,
                 const json &presets, std::span<const std::string> builtin_names) {
  json listed = json::array();
  for (const GroupPlan &group : groups)
    if (store.saved_groups.contains(group.file))
      listed.push_back(group.file);
  // Names are compared without regard to ASCII case, and user presets count too: `round` in the
  // list keeps the built-in `Round` from being listed as hidden.
  std::set<std::string> carried;
  for (const json &preset : presets)
    carried.insert(base::ascii_lowered(text_of(preset, "name")));
  json hidden = json::array();
  for (const std::string &name : builtin_names)
    if (!carried.contains(base::ascii_lowered(name)))
      hidden.push_back(name);
  json order = json::array();
  if (!builtins_in_table_order(presets, builtin_names))
    for (const json &preset : presets)
      order.push_back(text_of(preset, "name"));
  return json{{"version", 1}, {"groups", listed}, {"hiddenBuiltins", hidden}, {"order", order}};
}

bool same_lists(const json &a, const json &b) {
  return std::all_of(std::begin(kIndexLists), std::end(kIndexLists),
                     [&](const char *key) { return a.value(key, json()) == b.value(key, json()); });
}

// With no earlier index, one whose lists are all empty is not written either. The version is not
// compared.
void save_index(PresetStore &store, json index) {
  const bool all_empty = std::all_of(std::begin(kIndexLists), std::end(kIndexLists),
                                     [&](const char *key) { return index[key].empty(); });
  if (store.last_index ? same_lists(store.last_index->json(), index) : all_empty) {
    store.last_index = doc::JsonValue(std::move(index));
    return;
  }
  std::string text;
  // dump() throws on text that is not valid UTF-8; the failure becomes a warning and the file on
  // disk stays as it was.
  try {
    text = index_file_text(index);
  } catch (const json::exception &error) {
    store.warnings.push_back(fmt::format("Couldn't save the brush preset index: {}", error.what()));
    return;
  }
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t *>(text.data()), text.size());
  if (auto written = store.backend.write("index.json", bytes); !written) {
    store.warnings.push_back(
        fmt::format("Couldn't save the brush preset index: {}", written.error()));
    return;
  }
  store.last_index = doc::JsonValue(std::move(index));
}

} // namespace

// The order matters: a renamed group is written under its new name before the old file is deleted,
// and the index is built last from the entries that remain.
void preset_store_save(PresetStore &store, json &presets,
                       std::span<const std::string> builtin_names) {
  if (!presets.is_array())
    return;
  const std::vector<GroupPlan> groups = user_groups(presets);
  for (const GroupPlan &group : groups)
    if (!unchanged(store, group, presets))
      save_group(store, group, presets);
  remove_stale_groups(store, groups);
  remove_unreferenced_tips(store);
  save_index(store, build_index(store, groups, presets, builtin_names));
}

} // namespace engine
