#pragma once
// The two exports of the keyboard shortcuts: the printable HTML summary page and the `.kys`
// shortcut file of the other editor's format, with the system's own command ids added. Both
// are pure text builders and cannot fail.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::prefs {

struct SummaryEntry {
  std::string label;
  std::vector<std::string> shortcuts;
};
struct SummaryGroup {
  std::string name;
  std::vector<SummaryEntry> entries;
};

// The page: the title, then one table per group that has an entry with shortcuts. With `mac`
// the modifiers read Cmd, Control and Option; without, Cmd and Ctrl both read Ctrl.
std::string shortcuts_summary_html(std::string_view title, const std::vector<SummaryGroup> &groups,
                                   bool mac);
std::string html_escape(std::string_view text);

struct KysEntry {
  std::string id;
  std::string label;
  std::vector<std::string> shortcuts;
  bool tool = false;
};
// The file text: commands first, then tools (each with its first key only).
std::string write_kys(std::string_view set_name, const std::vector<KysEntry> &entries);
// "Cmd+Alt+Shift+K" as the file writes it, "Opt+Shift+Cmd+K"; nothing when it does not parse.
std::optional<std::string> shortcut_to_kys(std::string_view text);
std::string xml_escape(std::string_view text);

} // namespace engine::prefs
