/*
 * Holds the table of interface languages, the language each thread currently uses, and the
 * translation catalogues. A catalogue is expanded and parsed at its first use and then shared by
 * all threads, while the current language is separate per thread. LanguageScope switches it
 * temporarily and restores the previous one.
 */
#include "editor_ui/language.hpp"

#include "catalogue_data.hpp"
#include "editor_ui/log.hpp"
#include "editor_ui/packed_catalogue.hpp"

#include <base/ascii.hpp>
#include <fmt/format.h>

#include <array>
#include <mutex>

namespace ui {
namespace {

// English must stay first: english() and the starting language of each thread refer to index 0. A
// position here also selects the catalogue cell.
constexpr std::array<Language, 21> kLanguages{{
    {"en", "English", plural_one_other},
    {"ja", "日本語", plural_none},
    {"zh-hans", "简体中文", plural_none},
    {"zh-hant", "繁體中文", plural_none},
    {"es", "Español", plural_one_other},
    {"ru", "Русский", plural_east_slavic},
    {"uk", "Українська", plural_east_slavic},
    {"sr", "Srpski", plural_east_slavic},
    {"cs", "Čeština", plural_czech},
    {"fr", "Français", plural_french},
    {"id", "Bahasa Indonesia", plural_none},
    {"ko", "한국어", plural_none},
    {"pl", "Polski", plural_polish},
    {"de", "Deutsch", plural_one_other},
    {"pt-br", "Português (Brasil)", plural_french},
    {"el", "Ελληνικά", plural_one_other},
    {"nl", "Nederlands", plural_one_other},
    {"it", "Italiano", plural_one_other},
    {"hu", "Magyar", plural_none},
    {"tr", "Türkçe", plural_none},
    {"vi", "Tiếng Việt", plural_none},
}};

// A once_flag can be neither copied nor moved, so the cells are built in place in a fixed array.
struct CatalogueCell {
  std::once_flag once;
  Catalogue catalogue;
};

std::array<CatalogueCell, kLanguages.size()> &catalogue_cells() {
  static std::array<CatalogueCell, kLanguages.size()> cells;
  return cells;
}

thread_local const Language *t_current = &kLanguages[0];

} // namespace

std::span<const std::uint8_t> Language::packed_catalogue() const noexcept {
  if (code == "en")
    return {};
  return packed_catalogue_data(code);
}

const Catalogue &Language::catalogue() const {
  // The index comes from the object's address, so this works only on table entries, not on a copy
  // of a Language. For "ja" it is 1.
  const auto index = static_cast<std::size_t>(this - kLanguages.data());
  CatalogueCell &cell = catalogue_cells()[index];
  // Threads arriving during the parse wait for it. If it throws, the next call tries again.
  std::call_once(cell.once, [&] { cell.catalogue = parse_catalogue(*this); });
  return cell.catalogue;
}

Catalogue parse_catalogue(const Language &language) {
  return parse_catalogue_text(expand_catalogue(language));
}

std::span<const Language> languages() noexcept { return kLanguages; }

const Language &english() noexcept { return kLanguages[0]; }

// Ignores case but compares the whole code, so "pt" does not find "pt-br".
const Language *find_language(std::string_view code) noexcept {
  for (const Language &language : kLanguages)
    if (base::ascii_iequals(language.code, code))
      return &language;
  return nullptr;
}

const Language &current_language() noexcept { return *t_current; }

// Keeps the address, so the language must outlive its use.
void set_current_language(const Language &language) noexcept { t_current = &language; }

// Scopes must end on the thread that opened them, innermost first, or the wrong language is
// restored.
LanguageScope::LanguageScope(const Language &language) noexcept : saved_(t_current) {
  t_current = &language;
}

LanguageScope::~LanguageScope() { t_current = saved_; }

// A catalogue that cannot be expanded is logged and becomes empty text instead of an error for the
// caller.
std::string expand_catalogue_bytes(std::string_view code, std::span<const std::uint8_t> packed) {
  auto text = expand_packed_catalogue(packed);
  if (text)
    return std::move(*text);
  log(LogLevel::Error, "lumivandre_editor_ui::i18n",
      fmt::format("translation catalog {}: {}; showing English", code, text.error()));
  return {};
}

std::string expand_catalogue(const Language &language) {
  return expand_catalogue_bytes(language.code, language.packed_catalogue());
}

} // namespace ui
