#pragma once
// The 21 interface languages and the calling thread's current one.
//
// Each row's catalogue is built on its first use from the row's packed catalogue (a once-only
// cell, safe against concurrent first use) and then shared read-only for the process. A packed
// catalogue that cannot be read logs "translation catalog {code}: {why}; showing English" and
// leaves the row with an empty catalogue: its texts show in English while it stays selected.
// The current language is per thread, English (row 0) until someone sets it.

#include "editor_ui/catalogue.hpp"
#include "editor_ui/plural.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ui {

struct Language {
  std::string_view code;
  std::string_view native_name;
  PluralRule plural_rule;

  // The raw-deflate packed catalogue built into the program (empty for English).
  [[nodiscard]] std::span<const std::uint8_t> packed_catalogue() const noexcept;
  [[nodiscard]] const Catalogue &catalogue() const;
};

// The rows in menu order; row 0 is English, the fallback everywhere.
[[nodiscard]] std::span<const Language> languages() noexcept;
[[nodiscard]] const Language &english() noexcept;

// The row whose code equals `code` ignoring ASCII case, or nullptr.
[[nodiscard]] const Language *find_language(std::string_view code) noexcept;

[[nodiscard]] const Language &current_language() noexcept;
void set_current_language(const Language &language) noexcept;

// Sets the thread's language for a scope and restores the previous one.
class LanguageScope {
public:
  explicit LanguageScope(const Language &language) noexcept;
  ~LanguageScope();
  LanguageScope(const LanguageScope &) = delete;
  LanguageScope &operator=(const LanguageScope &) = delete;

private:
  const Language *saved_;
};

// The three-column text of a row's built-in catalogue: empty for English, and empty (after the
// error log line) when the packed form cannot be read.
[[nodiscard]] std::string expand_catalogue(const Language &language);
// Builds the row's catalogue from its expanded text: what `Language::catalogue` runs once.
[[nodiscard]] Catalogue parse_catalogue(const Language &language);
// The same for any packed bytes, naming `code` in the log line.
[[nodiscard]] std::string expand_catalogue_bytes(std::string_view code,
                                                 std::span<const std::uint8_t> packed);

} // namespace ui
