/*
 * Turns shortcut texts into two documents built in memory, an HTML page and an XML file. Both
 * paths bring a shortcut to its canonical form with settings::parse_shortcut, rewrite its
 * modifiers, escape the result and append it to one growing string. They differ on text that does
 * not parse: the page shows it as it stands, the XML leaves it out. The functions share no state,
 * so they can be called in any order.
 */
#include "prefs_cmds/shortcut_exports.hpp"

#include "settings/shortcut_text.hpp"
#include "settings/unicode_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace engine::prefs {
namespace {

constexpr std::string_view kHeadStart =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>";
constexpr std::string_view kHeadEnd =
    "</title>\n<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse;"
    "margin-bottom:2em}th,td{border:1px solid #bbb;padding:4px 10px;text-align:left}"
    "th{background:#eee}</style>\n</head><body>\n<h1>";
constexpr std::string_view kTableHead =
    "</h2>\n<table><tr><th>Command</th><th>Shortcut</th></tr>\n";

// Keeps empty pieces, so there is at least one piece even for empty text. "Cmd++" gives "Cmd", ""
// and "", which joined with '+' again restore "Cmd++"; display_text relies on this for the plus
// key.
std::vector<std::string> split_keep_empty(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  while (true) {
    const std::size_t at = text.find(separator);
    pieces.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos)
      return pieces;
    text.remove_prefix(at + 1);
  }
}

std::string display_text(const std::string &text, bool mac) {
  const auto canonical = settings::parse_shortcut(text);
  if (!canonical)
    return text;
  std::vector<std::string> shown;
  bool ctrl_shown = false;
  for (const std::string &piece : split_keep_empty(*canonical, '+')) {
    std::string name = piece;
    if (piece == "Cmd")
      name = mac ? "Cmd" : "Ctrl";
    else if (piece == "Ctrl")
      name = mac ? "Control" : "Ctrl";
    else if (piece == "Alt")
      name = mac ? "Option" : "Alt";
    // Without `mac`, Cmd and Ctrl share one name, so "Ctrl+Cmd+K" would read "Ctrl+Ctrl+K"; the
    // second is skipped and the page shows "Ctrl+K".
    if (!mac && name == "Ctrl") {
      if (ctrl_shown)
        continue;
      ctrl_shown = true;
    }
    shown.push_back(std::move(name));
  }
  std::string out;
  for (std::size_t i = 0; i < shown.size(); ++i)
    out += (i == 0 ? "" : "+") + shown[i];
  return out;
}

// The search goes on behind the inserted text. Otherwise replacing "&" by "&amp;" would find its
// own ampersand again and never end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// The modifier tokens and the key of a shortcut text.
std::pair<std::vector<std::string>, std::string> modifiers_and_key(std::string_view text) {
  std::string_view modifiers;
  std::string key;
  // The plus sign is both separator and key. For "Ctrl++" a search for the last '+' would give an
  // empty key; this branch gives the key "+" and, with two characters cut off, the modifiers
  // "Ctrl".
  if (text == "+" || text.ends_with("++")) {
    key = "+";
    modifiers = text == "+" ? std::string_view{} : text.substr(0, text.size() - 2);
  } else {
    const std::size_t plus = text.rfind('+');
    key = std::string(plus == std::string_view::npos ? text : text.substr(plus + 1));
    modifiers = plus == std::string_view::npos ? std::string_view{} : text.substr(0, plus);
  }
  std::vector<std::string> tokens;
  // A key without modifiers gives one empty piece here, which is dropped, so "K" ends with no
  // tokens.
  for (const std::string &piece : split_keep_empty(modifiers, '+')) {
    const std::string_view trimmed = settings::trim_unicode_space(piece);
    if (!trimmed.empty())
      tokens.emplace_back(trimmed);
  }
  return {tokens, key};
}

} // namespace

// Works byte by byte in one pass, so no replacement is escaped twice. The bytes of multi-byte
// UTF-8 characters match no case and pass unchanged.
std::string html_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\'':
      out += "&#39;";
      break;
    default:
      out += c;
    }
  }
  return out;
}

std::string shortcuts_summary_html(std::string_view title, const std::vector<SummaryGroup> &groups,
                                   bool mac) {
  std::string page = std::string(kHeadStart) + html_escape(title) + std::string(kHeadEnd) +
                     html_escape(title) + "</h1>\n";
  for (const SummaryGroup &group : groups) {
    std::vector<const SummaryEntry *> taken;
    for (const SummaryEntry &entry : group.entries)
      if (!entry.shortcuts.empty())
        taken.push_back(&entry);
    // A group without any shortcut leaves neither heading nor empty table.
    if (taken.empty())
      continue;
    page += "<h2>" + html_escape(group.name) + std::string(kTableHead);
    for (const SummaryEntry *entry : taken) {
      std::string cell;
      for (std::size_t i = 0; i < entry->shortcuts.size(); ++i)
        cell += (i == 0 ? "" : ", ") + html_escape(display_text(entry->shortcuts[i], mac));
      page += "<tr><td>" + html_escape(entry->label) + "</td><td>" + cell + "</td></tr>\n";
    }
    page += "</table>\n";
  }
  return page + "</body></html>\n";
}

std::string xml_escape(std::string_view text) {
  std::string out(text);
  // The ampersand must go first: after the others, the "&lt;" made from "<" would become
  // "&amp;lt;".
  out = replace_all(std::move(out), "&", "&amp;");
  out = replace_all(std::move(out), "<", "&lt;");
  out = replace_all(std::move(out), ">", "&gt;");
  out = replace_all(std::move(out), "\"", "&quot;");
  return replace_all(std::move(out), "'", "&apos;");
}

std::optional<std::string> shortcut_to_kys(std::string_view text) {
  const auto canonical = settings::parse_shortcut(text);
  if (!canonical)
    return std::nullopt;
  const auto [tokens, key] = modifiers_and_key(*canonical);
  const auto has = [&](std::string_view token) {
    return std::find(tokens.begin(), tokens.end(), token) != tokens.end();
  };
  std::string out;
  // The modifiers come out in the order of this table, whatever their order in the text, and under
  // the file's own words: Alt becomes Opt.
  for (const auto &[modifier, word] : {std::pair{"Ctrl", "Control"}, std::pair{"Alt", "Opt"},
                                       std::pair{"Shift", "Shift"}, std::pair{"Cmd", "Cmd"}})
    if (has(modifier))
      out += std::string(word) + "+";
  return out + key;
}

std::string write_kys(std::string_view set_name, const std::vector<KysEntry> &entries) {
  const std::string name = xml_escape(settings::trim_unicode_space(set_name));
  // The first three bytes are the UTF-8 byte order mark, which has to stay at the very start of
  // the text.
  std::string text = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  text += fmt::format("<photoshop-keyboard-shortcuts version=\"4\" "
                      "filename=\"$$$/FileName/Presets/KeyboardCustomization/{}={}\">\n",
                      name, name);
  // Two passes over the same entries put the commands before the tools and keep the given order
  // within each.
  for (const bool tools : {false, true}) {
    for (const KysEntry &entry : entries) {
      if (entry.tool != tools)
        continue;
      std::vector<std::string> converted;
      for (const std::string &shortcut : entry.shortcuts)
        if (auto kys = shortcut_to_kys(shortcut))
          converted.push_back(xml_escape(*kys));
      // An entry with no shortcut that parses is left out, which also guarantees that front()
      // below has an element.
      if (converted.empty())
        continue;
      // The ellipsis character becomes three dots before the label is escaped.
      const std::string label = xml_escape(replace_all(entry.label, "\u2026", "..."));
      const std::string id = xml_escape(entry.id);
      if (tools) {
        // This is the first shortcut that parsed, so a tool whose first text is unreadable gets
        // its second.
        text += fmt::format("\t<tool name=\"{}\" vm-id=\"{}\">{}</tool>\n", label, id,
                            converted.front());
        continue;
      }
      text += fmt::format("\t<command kind=\"static\" name=\"{}\" vm-id=\"{}\">", label, id);
      for (const std::string &shortcut : converted)
        text += "<shortcut>" + shortcut + "</shortcut>";
      text += "</command>\n";
    }
  }
  return text + "</photoshop-keyboard-shortcuts>\n";
}

} // namespace engine::prefs
