#pragma once
// One language's translations, built from the three-column catalogue text and immutable once
// built. Keys are exact texts (byte equality); lookups probe a hash map without allocating.
//
// Three-column text: lines split at LF (one CR before it dropped); "#" lines and blank lines are
// skipped; an entry is exactly "context TAB source TAB translation" with a non-empty source and
// translation (other lines are skipped silently). Columns decode \n, \t and \\ after splitting.
// The context routes the entry: empty -> plain; "@id" -> by command id; "@plural" -> plural
// forms ("singular|plural" -> forms split at "|"); any other -> by context + U+0001 + source.
// A later entry with the same key replaces an earlier one.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ui {

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    return std::hash<std::string_view>{}(s);
  }
};

template <class V> using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

struct Catalogue {
  TextMap<std::string> plain;
  TextMap<std::string> by_context;
  TextMap<std::string> by_id;
  TextMap<std::vector<std::string>> plural_forms;
};

// The separator between context and source in `by_context` keys.
inline constexpr char kContextSeparator = '\x01';

[[nodiscard]] Catalogue parse_catalogue_text(std::string_view text);

// The plain translation of `text`, or none.
[[nodiscard]] std::optional<std::string_view> catalogue_lookup(const Catalogue &catalogue,
                                                               std::string_view text) noexcept;

// Decodes the escapes of one column: \n, \t, \\; any other backslash stays as written.
[[nodiscard]] std::string decode_catalogue_escapes(std::string_view column);

} // namespace ui
