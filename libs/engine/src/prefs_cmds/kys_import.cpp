/*
 * Turns the text of a .kys file into the `set` and `alternates` values of an ordinary shortcut
 * request, plus a report, and leaves storing them to the caller. Commands and tools take separate
 * paths: each file entry is matched to a bindable entry by id, then by label, and its shortcuts
 * are converted to canonical text. The results are then reduced against the defaults, with null
 * where they agree, and the caller's own assignments are laid on top. The report is built from the
 * maps before that reduction, so it shows what the file held.
 */
#include "prefs_cmds/kys_import.hpp"

#include "base/utf8.hpp"
#include "settings/kys_file.hpp"
#include "shortcut_sets/bindable_entries.hpp"
#include "shortcut_sets/shortcut_sets.hpp"

#include "settings/preferences.hpp"
#include "settings/shortcut_text.hpp"
#include "settings/unicode_text.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>

namespace engine::prefs {
namespace {

using settings::kMaxKysBytes;
using settings::kys_label_key;
using settings::KysFile;
using settings::KysFileEntry;
using settings::parse_kys;
using settings::shortcut_from_kys;

using json = nlohmann::json;
namespace ss = shortcut_sets;

// The most alternates taken for one command; further ones from the file are dropped.
constexpr std::size_t kMaxAlternates = 8;

std::expected<std::string, std::string> read_source(const json &source) {
  // A plain string is the content itself, never a path; a path has to come in an object.
  if (source.is_string())
    return source.get<std::string>();
  if (!source.is_object())
    return std::unexpected(std::string("`importKys` is the text of a .kys file, or {\"path\": …}"));
  const auto path = source.find("path");
  if (path == source.end() || !path->is_string() ||
      settings::trim_unicode_space(path->get_ref<const std::string &>()).empty())
    return std::unexpected(std::string("`importKys.path` is a .kys file"));
  const std::string &name = path->get_ref<const std::string &>();
  std::error_code error;
  const auto status = std::filesystem::status(name, error);
  if (error)
    return std::unexpected(fmt::format("{}: {}", name, error.message()));
  // When the size can't be read, file_size returns the largest value, so that failure is refused
  // here along with files that are too big.
  if (!std::filesystem::is_regular_file(status) ||
      std::filesystem::file_size(name, error) > kMaxKysBytes)
    return std::unexpected(fmt::format("{}: not a file of at most {} KiB", name, 4096));
  std::ifstream in(name, std::ios::binary);
  if (!in)
    return std::unexpected(fmt::format("{}: {}", name, std::strerror(errno)));
  std::stringstream text;
  text << in.rdbuf();
  // Names from the file end up in the JSON report, and JSON text can't carry invalid UTF-8.
  if (!base::is_valid_utf8(text.view()))
    return std::unexpected(fmt::format("{}: {}", name, std::strerror(EILSEQ)));
  return text.str();
}

// The candidates the file's commands may name (the entries that appear in the menus), by label
// key and by id, and the tools by label key. The entries are fixed for the process, so the keys
// are worked out once rather than for every entry of every file.
struct CandidateIndex {
  std::unordered_map<std::string, std::vector<const ss::BindableEntry *>> by_label;
  // The id maps hold views and all four maps hold pointers to entries, so the index depends on the
  // bindable entries staying in place.
  std::unordered_map<std::string_view, const ss::BindableEntry *> by_id;
  std::unordered_map<std::string, const ss::BindableEntry *> tools_by_label; // first tool wins
  std::unordered_map<std::string_view, const ss::BindableEntry *> tools_by_id;
};

CandidateIndex build_candidate_index() {
  CandidateIndex index;
  for (const ss::BindableEntry &entry : ss::bindable_entries()) {
    if (entry.kind == ss::EntryKind::Tool) {
      index.tools_by_label.emplace(kys_label_key(entry.label), &entry);
      index.tools_by_id.emplace(entry.id, &entry);
    }
    const bool command =
        entry.kind == ss::EntryKind::Command || entry.kind == ss::EntryKind::WindowCommand;
    // Tools end here too, having been indexed above. Entries without a menu path, and other kinds
    // such as temporary tools, can't be named by a file.
    if (!command || entry.menu_path.empty())
      continue;
    // Several commands may share a label, so all are kept and map_command chooses among them.
    index.by_label[kys_label_key(entry.label)].push_back(&entry);
    index.by_id.emplace(entry.id, &entry);
  }
  return index;
}

const CandidateIndex &candidate_index() {
  static const CandidateIndex index = build_candidate_index();
  return index;
}

// The default in the canonical form that converted shortcuts have, so the two compare as text;
// nothing if there is no default or it doesn't parse.
std::optional<std::string> canonical_default(const ss::BindableEntry &entry) {
  return entry.default_shortcut ? settings::parse_shortcut(*entry.default_shortcut) : std::nullopt;
}

struct CommandMaps {
  std::map<std::string, std::string> set;
  std::map<std::string, std::vector<std::string>> alternates;
  json unknown = json::array();
  json unreadable = json::array();
  // Counts the shortcuts after the first of each readable matched entry, before conversion,
  // duplicates and the limit: an entry with 3 adds 2.
  std::size_t alternate_count = 0;
};

// A known id settles the match alone. An id that isn't in the index falls through to the label,
// which may give several candidates or none.
std::vector<const ss::BindableEntry *> matching(const KysFileEntry &entry) {
  const CandidateIndex &index = candidate_index();
  if (entry.file_id)
    if (const auto found = index.by_id.find(*entry.file_id); found != index.by_id.end())
      return {found->second};
  const auto found = index.by_label.find(kys_label_key(entry.name));
  return found == index.by_label.end() ? std::vector<const ss::BindableEntry *>{} : found->second;
}

void map_command(const KysFile &file, const KysFileEntry &entry, CommandMaps &maps) {
  const auto matched = matching(entry);
  if (matched.empty()) {
    maps.unknown.push_back(entry.name);
    return;
  }
  // The first shortcut decides for the whole entry, even if a later one could be read. Passing
  // this test also means `converted` can't be empty when its front is used below.
  if (!shortcut_from_kys(file, entry.shortcuts.front())) {
    maps.unreadable.push_back(entry.name);
    return;
  }
  maps.alternate_count += entry.shortcuts.size() - 1;
  std::vector<std::string> converted;
  for (const std::string &text : entry.shortcuts)
    if (auto canonical = shortcut_from_kys(file, text))
      converted.push_back(*canonical);
  const auto listed = [&](const std::optional<std::string> &text) {
    return text && std::find(converted.begin(), converted.end(), *text) != converted.end();
  };
  // Picks one of the commands sharing the label: the first whose default is among the file's
  // shortcuts, else the first with any default, else the first. If only the second of two has a
  // default, Ctrl+K, it is chosen whether the file says Ctrl+K or F5.
  const ss::BindableEntry *chosen = nullptr;
  for (const ss::BindableEntry *candidate : matched)
    if (!chosen && listed(canonical_default(*candidate)))
      chosen = candidate;
  for (const ss::BindableEntry *candidate : matched)
    if (!chosen && candidate->default_shortcut)
      chosen = candidate;
  if (!chosen)
    chosen = matched.front();
  const std::optional<std::string> fallback = canonical_default(*chosen);
  // The default stays primary wherever the file lists it: with default Ctrl+X, the list F2, Ctrl+X
  // gives primary Ctrl+X and alternate F2. Without it in the list, the first converted shortcut is
  // primary.
  const std::string primary = listed(fallback) ? *fallback : converted.front();
  std::vector<std::string> alternates;
  for (const std::string &text : converted)
    if (text != primary &&
        std::find(alternates.begin(), alternates.end(), text) == alternates.end() &&
        alternates.size() < kMaxAlternates)
      alternates.push_back(text);
  // Both maps are written together, so a later file entry for the same command replaces the
  // earlier one completely.
  maps.set[std::string(chosen->id)] = primary;
  maps.alternates[std::string(chosen->id)] = std::move(alternates);
}

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

const ss::BindableEntry *matching_tool(const KysFileEntry &entry) {
  const CandidateIndex &index = candidate_index();
  if (entry.file_id)
    if (const auto tool = index.tools_by_id.find(*entry.file_id); tool != index.tools_by_id.end())
      return tool->second;
  const auto found = index.tools_by_label.find(kys_label_key(entry.name));
  return found == index.tools_by_label.end() ? nullptr : found->second;
}

// Replaces whole values per id, nulls included, and does nothing when the request isn't an object.
void lay_over(json &base, const json &request) {
  if (request.is_object())
    for (const auto &[id, value] : request.items())
      base[id] = value;
}

} // namespace

std::expected<KysImport, std::string> import_kys(const json &source, const json &set,
                                                 const json &alternates) {
  auto text = read_source(source);
  if (!text)
    return std::unexpected(text.error());
  auto file = parse_kys(*text);
  if (!file)
    return std::unexpected(file.error());

  CommandMaps maps;
  for (const KysFileEntry &entry : file->commands)
    map_command(*file, entry, maps);
  std::map<std::string, std::string> tools;
  json unknown_tools = json::array();
  for (const KysFileEntry &entry : file->tools) {
    const ss::BindableEntry *tool = matching_tool(entry);
    if (tool == nullptr) {
      unknown_tools.push_back(entry.name);
      continue;
    }
    const auto key =
        settings::parse_shortcut(settings::trim_unicode_space(entry.shortcuts.front()));
    // Tools take a single key without modifiers: B is kept, Shift+B is skipped and left out of the
    // report's `tools`. The plus key itself is the text "+", hence the exception.
    if (!key || (key->find('+') != std::string::npos && *key != "+"))
      continue;
    tools[std::string(tool->id)] = *key;
  }

  json set_out = json::object();
  json alternates_out = json::object();
  json reserved = json::array();
  for (const auto &[id, primary] : maps.set) {
    // A reserved primary is left out of the request, since assigning it would make the whole
    // request fail; it is listed in the report instead.
    if (settings::is_reserved_shortcut(primary)) {
      reserved.push_back(fmt::format("{}: {}", id, primary));
      continue;
    }
    const ss::BindableEntry *entry = ss::find_bindable_entry(id);
    const bool is_default =
        entry && entry->kind == ss::EntryKind::Command && canonical_default(*entry) == primary;
    // Null stands for a value equal to the default, so the request doesn't carry the default as an
    // explicit shortcut.
    set_out[id] = is_default ? json() : json(primary);
  }
  for (const auto &[id, key] : tools) {
    const ss::BindableEntry *tool = ss::find_bindable_entry(id);
    // Tool defaults are compared as written, ignoring ASCII case, so a default of `b` equals the
    // key `B`.
    const bool is_default =
        tool && tool->default_shortcut && equals_ascii_nocase(*tool->default_shortcut, key);
    set_out[id] = is_default ? json() : json(key);
  }
  // Built-in alternates are worked out from default preferences, so the user's present overrides
  // don't affect the comparison below.
  const json defaults = settings::default_preferences();
  for (const auto &[id, list] : maps.alternates) {
    std::vector<std::string> kept;
    for (const std::string &shortcut : list)
      if (!settings::is_reserved_shortcut(shortcut))
        kept.push_back(shortcut);
    const auto primary = maps.set.find(id);
    // The file's primary is passed along because the effective alternates are computed relative to
    // a primary shortcut.
    const auto builtin = ss::effective_alternates(
        defaults, id,
        primary == maps.set.end() ? std::nullopt : std::optional<std::string>(primary->second));
    alternates_out[id] = kept == builtin ? json() : json(kept);
  }
  // Laid over last, so for each id the caller names, its value replaces what the file gave, even a
  // null.
  lay_over(set_out, set);
  lay_over(alternates_out, alternates);

  json set_report = json::object();
  for (const auto &[id, primary] : maps.set)
    set_report[id] = primary;
  json alternate_report = json::object();
  for (const auto &[id, list] : maps.alternates)
    alternate_report[id] = list;
  json tool_report = json::object();
  for (const auto &[id, key] : tools)
    tool_report[id] = key;
  // `imported` counts distinct commands: two file entries that map to the same id count once.
  json report = {{"alternateKeys", std::move(alternate_report)},
                 {"alternates", maps.alternate_count},
                 {"imported", maps.set.size()},
                 {"name", file->name ? json(*file->name) : json()},
                 {"reserved", std::move(reserved)},
                 {"set", std::move(set_report)},
                 {"toolKeys", file->tool_key_count},
                 {"tools", std::move(tool_report)},
                 {"unknown", std::move(maps.unknown)},
                 {"unknownTools", std::move(unknown_tools)},
                 {"unreadable", std::move(maps.unreadable)},
                 {"windows", file->windows}};
  return KysImport{doc::JsonValue(std::move(set_out)), doc::JsonValue(std::move(alternates_out)),
                   doc::JsonValue(std::move(report))};
}

} // namespace engine::prefs
