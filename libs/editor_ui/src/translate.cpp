/*
 * Finds the text to show for a source string and reports it to the font fallback. Lookups go from
 * the most specific table to the plain catalogue and end at the source text, so a missing
 * translation still shows something. The functions that return views may hand back the caller's
 * own text, which must then outlive the result; plurals and filled texts are returned as new
 * strings.
 */
#include "editor_ui/translate.hpp"

#include "editor_ui/fonts.hpp"

#include <fmt/format.h>

namespace ui {

namespace {

// Every translated text is about to be shown: the fallback font search sees its characters.
std::string_view noted(std::string_view text) {
  note_text_for_fonts(text);
  return text;
}

} // namespace

std::string_view tr_in(const Language &language, std::string_view text) {
  return noted(catalogue_lookup(language.catalogue(), text).value_or(text));
}

std::string_view tr(std::string_view text) { return tr_in(current_language(), text); }

std::string_view tr_ctx(const Language &language, std::string_view context, std::string_view text) {
  const Catalogue &catalogue = language.catalogue();
  // Skips building the joined key when the catalogue has no context entries.
  if (!catalogue.by_context.empty()) {
    std::string key;
    key.reserve(context.size() + 1 + text.size());
    key.append(context).append(1, kContextSeparator).append(text);
    if (const auto hit = catalogue.by_context.find(key); hit != catalogue.by_context.end())
      return noted(hit->second);
  }
  // Falls back to the translation without context before giving up and using the source text.
  return noted(catalogue_lookup(catalogue, text).value_or(text));
}

// The id wins over the label, so a translation stored by id holds even if the label's wording
// changes.
std::string_view tr_keyed(const Language &language, std::string_view id, std::string_view label) {
  const Catalogue &catalogue = language.catalogue();
  if (const auto hit = catalogue.by_id.find(id); hit != catalogue.by_id.end())
    return noted(hit->second);
  return noted(catalogue_lookup(catalogue, label).value_or(label));
}

std::string tr_plural(const Language &language, std::uint64_t n, std::string_view singular,
                      std::string_view plural) {
  const unsigned form = language.plural_rule(n);
  std::string key;
  // Both source forms joined by a bar make the key, so changing either one loses the translation.
  key.append(singular).append(1, '|').append(plural);
  const Catalogue &catalogue = language.catalogue();
  // Used when no translated forms exist: singular for exactly 1, plural for the rest, 0 included.
  std::string_view chosen = n == 1 ? singular : plural;
  if (const auto hit = catalogue.plural_forms.find(key);
      hit != catalogue.plural_forms.end() && !hit->second.empty())
    chosen = hit->second[std::min<std::size_t>(form, hit->second.size() - 1)];
  return fill_placeholders(chosen, {{"n", std::to_string(n)}});
}

std::string tr_plural(std::uint64_t n, std::string_view singular, std::string_view plural) {
  return tr_plural(current_language(), n, singular, plural);
}

// Replaces every {key} for each pair in turn; placeholders without a pair stay as they are. "{n}
// files" with n = 3 gives "3 files".
std::string fill_placeholders(std::string_view text, const Placeholders &pairs) {
  std::string out(text);
  for (const auto &[key, value] : pairs) {
    // Doubled braces are literal in fmt, so key "n" gives the pattern "{n}".
    const std::string pattern = fmt::format("{{{}}}", key);
    std::string next;
    std::size_t start = 0;
    for (;;) {
      const std::size_t hit = out.find(pattern, start);
      if (hit == std::string::npos)
        break;
      // Building a separate string means an inserted value is not searched again for the same key,
      // so a value containing its own placeholder cannot loop forever. Later pairs do search it.
      next.append(out, start, hit - start).append(value);
      start = hit + pattern.size();
    }
    next.append(out, start, std::string::npos);
    out = std::move(next);
  }
  note_text_for_fonts(out); // the filled-in values (names) are shown too
  return out;
}

} // namespace ui
