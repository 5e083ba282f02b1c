#pragma once
// Keyboard shortcut texts ("Cmd+Shift+N", "F7", "Cmd++"): the parser that turns every accepted
// spelling into one canonical text (two shortcuts are the same exactly when their canonical
// texts are equal), the reserved system chords and the reader of alternate-shortcut lists.
// Pure functions; any thread may call them.

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

// Modifiers in the order Cmd, Ctrl, Alt, Shift, then the key; nothing when `text` is empty or
// not one shortcut (no key, two keys, a modifier word with blanks around it).
std::optional<std::string> parse_shortcut(std::string_view text);

// True when `text` parses to one of the chords the operating system keeps for itself.
bool is_reserved_shortcut(std::string_view text);

inline constexpr std::size_t kMaxAlternateShortcuts = 8;

// A string (empty: no alternates) or a list of at most 8 shortcut texts, as canonical texts
// without repeats; or the message naming the first fault.
[[nodiscard]] std::expected<std::vector<std::string>, std::string>
parse_alternate_shortcuts(const nlohmann::json &value);

} // namespace settings
