#pragma once
// Saved keyboard shortcut sets and effective shortcuts over a preferences record (its canonical
// JSON): switching to a saved set or the built-in one, replacing, deleting, saving and marking
// sets, the set information of every reply, the effective shortcuts of each bindable entry and
// the shortcuts two or more entries share. The caller owns the record; nothing here touches
// files or the running engine.

#include "shortcut_sets/bindable_entries.hpp"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::shortcut_sets {

inline constexpr std::string_view kDefaultsName = "Sorvanta Defaults";
inline constexpr std::size_t kMaxSets = 64;
inline constexpr std::size_t kMaxSetNameChars = 64;

// "useSet": true when the record changed.
[[nodiscard]] std::expected<bool, std::string> use_shortcut_set(nlohmann::json &prefs,
                                                                const nlohmann::json &params);
// "sets", "deleteSet", "saveSet" and "activeSet", in that order.
[[nodiscard]] std::expected<bool, std::string>
apply_shortcut_set_params(nlohmann::json &prefs, const nlohmann::json &params);
[[nodiscard]] std::expected<std::string, std::string> validate_set_name(std::string_view text);

// {"sets", "activeSet", "defaultsName", "modified"}.
nlohmann::json shortcut_sets_info(const nlohmann::json &prefs);
bool shortcuts_modified(const nlohmann::json &prefs);

// The built-in alternate shortcuts of `id`, as the table writes them.
std::vector<std::string> builtin_alternates_of(std::string_view id);

std::optional<std::string> effective_primary(const nlohmann::json &prefs,
                                             const BindableEntry &entry);
std::vector<std::string> effective_alternates(const nlohmann::json &prefs, std::string_view id,
                                              const std::optional<std::string> &primary);

struct ShortcutEntry {
  std::string id;
  std::string label;
  std::string group;
  std::vector<std::string> shortcuts; // the primary first; never empty
  bool tool = false;
};
std::optional<ShortcutEntry> shortcut_entry(const nlohmann::json &prefs,
                                            const BindableEntry &entry);
std::vector<ShortcutEntry> shortcut_entries(const nlohmann::json &prefs);

// A shortcut held by two or more entries, ids in entry order.
struct ShortcutConflict {
  std::string shortcut;
  std::vector<std::string> ids;
};
// Over (id, shortcut text) pairs: texts that do not parse are dropped; groups by canonical
// text in byte order.
std::vector<ShortcutConflict>
find_shortcut_conflicts(const std::vector<std::pair<std::string, std::string>> &bindings);
// The effective bindings of every entry, in entry order.
std::vector<std::pair<std::string, std::string>> effective_bindings(const nlohmann::json &prefs);
// [{"commands", "shortcut"}], leaving out groups made only of tools.
nlohmann::json conflicts_to_json(const std::vector<ShortcutConflict> &conflicts);

} // namespace engine::shortcut_sets
