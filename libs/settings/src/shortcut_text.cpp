/*
 * Parses keyboard shortcuts into one canonical spelling, so that two shortcuts can be compared as
 * plain strings. parse_shortcut trims the text, splits it at plus signs, collects modifiers as
 * bits and allows a single key, then canonical_text puts the modifiers in a set order. The
 * reserved check and the list of alternates both build on it and compare canonical forms, not the
 * text as typed. All functions are stateless.
 */
#include "settings/shortcut_text.hpp"

#include "settings/unicode_text.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cctype>

namespace settings {
namespace {

// Separate bits, so modifiers combine with OR: Cmd and Shift together are 9.
enum Modifier : unsigned { Cmd = 1, Ctrl = 2, Alt = 4, Shift = 8 };

struct ModifierWord {
  std::string_view word;
  Modifier modifier;
};

// Words must be listed in lower case, because modifier_of lowers the piece before comparing.
constexpr ModifierWord modifier_words[] = {
    {"cmd", Cmd},    {"command", Cmd},  {"meta", Cmd},    {"super", Cmd},    {"\u2318", Cmd},
    {"ctrl", Ctrl},  {"control", Ctrl}, {"\u2303", Ctrl}, {"alt", Alt},      {"opt", Alt},
    {"option", Alt}, {"\u2325", Alt},   {"shift", Shift}, {"\u21e7", Shift},
};

constexpr std::array<std::string_view, 6> reserved_chords = {
    "Alt+Tab", "Alt+Shift+Tab", "Alt+F4", "Cmd+Alt+Delete", "Cmd+Escape", "Cmd+Shift+Escape"};

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char &c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<Modifier> modifier_of(std::string_view piece) {
  const std::string lowered = ascii_lower(piece);
  for (const ModifierWord &entry : modifier_words)
    if (entry.word == lowered)
      return entry.modifier;
  return std::nullopt;
}

bool is_ascii_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool is_ascii_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The key must not be empty, since key[0] is read below; parse_shortcut skips empty pieces before
// calling.
std::string canonical_key(std::string_view key) {
  // Counts code points and not bytes, so a single accented letter is upper-cased as one character,
  // just as "n" becomes "N".
  if (code_point_count(key) == 1)
    return unicode_upper(key);
  if (!is_ascii_letter(key[0]))
    return std::string(key);
  const std::string_view rest = key.substr(1);
  // "f7" becomes "F7", while a word such as "ESCAPE" fails the digit test and goes on to become
  // "Escape".
  const bool function_key = (key[0] == 'f' || key[0] == 'F') && !rest.empty() &&
                            std::all_of(rest.begin(), rest.end(), is_ascii_digit);
  if (function_key)
    return "F" + std::string(rest);
  std::string out(1, static_cast<char>(std::toupper(static_cast<unsigned char>(key[0]))));
  out += ascii_lower(rest);
  return out;
}

// The order of this list sets the canonical order, so "shift+cmd+n" and "Cmd+Shift+N" give the
// same text.
std::string canonical_text(unsigned modifiers, std::string_view key) {
  std::string out;
  for (const auto &[bit, word] : {std::pair{Cmd, "Cmd"}, std::pair{Ctrl, "Ctrl"},
                                  std::pair{Alt, "Alt"}, std::pair{Shift, "Shift"}})
    if ((modifiers & bit) != 0)
      out += std::string(word) + "+";
  return out + std::string(key);
}

} // namespace

std::optional<std::string> parse_shortcut(std::string_view text) {
  std::string_view rest = trim_unicode_space(text);
  if (rest.empty())
    return std::nullopt;
  bool plus_key = false;
  // The plus sign is both separator and key. In "Cmd++" the last one is the key, so it is noted
  // here and the trailing signs are removed, leaving "Cmd" for the loop.
  if (rest == "+" || rest.ends_with("++")) {
    plus_key = true;
    while (!rest.empty() && rest.back() == '+')
      rest.remove_suffix(1);
  }
  unsigned modifiers = 0;
  std::optional<std::string> key;
  while (!rest.empty()) {
    const std::size_t plus = rest.find('+');
    const std::string_view piece = rest.substr(0, plus);
    rest = plus == std::string_view::npos ? std::string_view{} : rest.substr(plus + 1);
    // Empty pieces come from doubled or leading separators and are skipped, so "Cmd++N" reads as
    // "Cmd+N".
    if (piece.empty())
      continue;
    if (const auto modifier = modifier_of(piece)) {
      modifiers |= *modifier;
      continue;
    }
    // A second key makes the text invalid: "A+B" has no canonical form.
    if (key)
      return std::nullopt;
    key = canonical_key(piece);
  }
  if (plus_key) {
    // "A++" would have both A and the plus sign as keys.
    if (key)
      return std::nullopt;
    key = "+";
  }
  // Modifiers alone are not a shortcut, so "Cmd+Shift" and "Cmd+" give nothing.
  if (!key)
    return std::nullopt;
  return canonical_text(modifiers, *key);
}

bool is_reserved_shortcut(std::string_view text) {
  const auto canonical = parse_shortcut(text);
  // Text that does not parse counts as not reserved, so a false result does not mean the shortcut
  // is valid.
  if (!canonical)
    return false;
  // The chords are parsed too, so their spelling in the table need not be canonical.
  return std::any_of(reserved_chords.begin(), reserved_chords.end(),
                     [&](std::string_view chord) { return parse_shortcut(chord) == canonical; });
}

std::expected<std::vector<std::string>, std::string>
parse_alternate_shortcuts(const nlohmann::json &value) {
  nlohmann::json list = value;
  if (value.is_string()) {
    // A single string stands for a list of one, and an empty string for no alternates at all. An
    // empty string inside a list is still an error, because it does not parse.
    list = value.get_ref<const std::string &>().empty() ? nlohmann::json::array()
                                                        : nlohmann::json::array({value});
  } else if (!value.is_array()) {
    return std::unexpected(
        std::string("alternate shortcuts are a list of shortcuts (e.g. [\"F3\"])"));
  } else if (value.size() > kMaxAlternateShortcuts) {
    // The limit counts the elements as given, before duplicates are removed.
    return std::unexpected(fmt::format("at most {} alternate shortcuts (got {})",
                                       kMaxAlternateShortcuts, value.size()));
  }
  std::vector<std::string> out;
  for (const nlohmann::json &element : list) {
    if (!element.is_string())
      return std::unexpected(
          fmt::format("alternate shortcut `{}` must be a string", element.dump()));
    const auto &text = element.get_ref<const std::string &>();
    const auto canonical = parse_shortcut(text);
    if (!canonical)
      return std::unexpected(
          fmt::format("`{}` is not a valid shortcut (e.g. Cmd+Shift+N, F7)", text));
    // Duplicates are found by canonical form, so "cmd+n" after "Cmd+N" is dropped. The first
    // occurrence keeps its place.
    if (std::find(out.begin(), out.end(), *canonical) == out.end())
      out.push_back(*canonical);
  }
  return out;
}

} // namespace settings
