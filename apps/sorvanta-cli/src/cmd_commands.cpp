/*
 * Lists the engine's commands, either as a JSON array or as one line of text each with id, label
 * and menu path. cmd_commands filters the listing first, so both forms show the same entries, and
 * command_line_text lays out the text line.
 */
#include "handlers.hpp"

#include "automation/dispatch.hpp"
#include "automation/headless_session.hpp"

#include <nlohmann/json.hpp>

#include <ostream>

namespace cli {
namespace {

// Least widths in characters: a longer text is kept whole and pushes the rest of its line to the
// right.
constexpr std::size_t kIdWidth = 44;
constexpr std::size_t kLabelWidth = 32;

// A missing or non-string member gives an empty text, which padded then fills with blanks so the
// later columns still line up.
std::string text_member(const nlohmann::json &entry, const char *key) {
  if (!entry.is_object())
    return {};
  const auto it = entry.find(key);
  return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Characters, not bytes: continuation bytes of UTF-8 do not count.
std::size_t char_count(std::string_view text) {
  // Continuation bytes have the form 10xxxxxx, so "é", stored as C3 A9, counts once.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string padded(std::string text, std::size_t width) {
  const std::size_t count = char_count(text);
  if (count < width)
    text.append(width - count, ' ');
  return text;
}

} // namespace

// Menu levels are joined from the outermost in, as in "File > Export"; levels that are not strings
// are left out.
std::string command_line_text(const nlohmann::json &entry) {
  std::string menu;
  if (entry.is_object())
    if (const auto it = entry.find("menu"); it != entry.end() && it->is_array())
      for (const auto &level : *it)
        if (level.is_string()) {
          if (!menu.empty())
            menu += " > ";
          menu += level.get<std::string>();
        }
  return padded(text_member(entry, "id"), kIdWidth) + " " +
         padded(text_member(entry, "label"), kLabelWidth) + " " + menu + "\n";
}

HandlerResult cmd_commands(const ParsedArgs &args, std::ostream &out, std::ostream & /*err*/) {
  // Listing needs no files, so the session is made without file access.
  const auto session = automation::new_headless_session(automation::FileAccess::not_granted());
  const nlohmann::json listing = automation::list_commands(session);
  nlohmann::json kept = nlohmann::json::array();
  const auto filter = last_flag_value(args.flags, "--filter");
  for (const auto &entry : listing)
    if (!filter || automation::command_matches(entry, *filter))
      kept.push_back(entry);
  if (has_flag(args.flags, "--json"))
    return print_json(out, kept, false);
  for (const auto &entry : kept) {
    out << command_line_text(entry);
    // Stops at the first failed write, for instance when the output has been closed.
    if (!out)
      return std::unexpected(std::string("cannot write to the output stream"));
  }
  out.flush();
  return {};
}

} // namespace cli
