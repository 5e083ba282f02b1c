/*
 * Chooses the interface language and layout direction from a setting and the environment. A locale
 * tag is turned into candidate codes from most to least specific, and the first one in the
 * language table wins. resolve_language tries the setting, then the preferred locales, then
 * English, so it always has a result. AppliedLanguage makes that result current and tells whether
 * it changed.
 */
#include "editor_ui/language_choice.hpp"

#include <base/ascii.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace ui {
namespace {

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string_view::npos)
    return {};
  const auto last = s.find_last_not_of(" \t\r\n\v\f");
  return s.substr(first, last - first + 1);
}

// Empty parts are kept: "a::b" gives "a", "" and "b", and an empty text gives one empty part.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    parts.emplace_back(text.substr(start, at - start));
    if (at == std::string_view::npos)
      return parts;
    start = at + 1;
  }
}

bool is_tag_char(char c) {
  return base::is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '@';
}

// The last candidate is the bare language, so the value is tried after the more specific forms but
// before that one. The list must not be empty.
void insert_before_last(std::vector<std::string> &candidates, std::string value) {
  candidates.insert(candidates.end() - 1, std::move(value));
}

} // namespace

std::vector<std::string> locale_candidates(std::string_view tag) {
  // Drops encoding and modifier: "de_DE.UTF-8@euro" leaves "de_DE".
  std::string base_tag(tag.substr(0, tag.find_first_of("@.")));
  if (base_tag.empty())
    return {};
  for (char &c : base_tag)
    c = c == '_' ? '-' : base::ascii_lower(c);
  const std::vector<std::string> subtags = split(base_tag, '-');
  std::vector<std::string> candidates;
  // Removes one subtag at a time: "zh-hant-tw" gives itself, "zh-hant" and "zh".
  for (std::size_t k = subtags.size(); k >= 1; --k) {
    std::string joined = subtags[0];
    for (std::size_t i = 1; i < k; ++i)
      joined += "-" + subtags[i];
    candidates.push_back(std::move(joined));
  }
  const auto has = [](const std::vector<std::string> &list, std::string_view s) {
    return std::find(list.begin(), list.end(), s) != list.end();
  };
  // Without an explicit script the region decides: "zh_TW" gives "zh-tw", "zh-hant", "zh", while
  // "zh_CN" gets "zh-hans" in the middle.
  if (subtags[0] == "zh" && !has(subtags, "hans") && !has(subtags, "hant"))
    insert_before_last(candidates, has(subtags, "tw") || has(subtags, "hk") || has(subtags, "mo")
                                       ? "zh-hant"
                                       : "zh-hans");
  // The table has no plain "pt", so "pt_PT" gives "pt-pt", "pt-br", "pt" and ends up at Brazilian
  // Portuguese.
  if (subtags[0] == "pt" && !has(candidates, "pt-br"))
    insert_before_last(candidates, "pt-br");
  return candidates;
}

const Language *match_locale(std::string_view tag) {
  const std::vector<std::string> candidates = locale_candidates(tag);
  if (candidates.empty())
    return nullptr;
  // "C.UTF-8" has been reduced to "c" by now. It means English and ends the search, rather than
  // passing on to the next preferred tag.
  if (candidates.front() == "c" || candidates.front() == "posix")
    return &english();
  for (const auto &candidate : candidates)
    if (const Language *language = find_language(candidate))
      return language;
  return nullptr;
}

// An exact code is tried before the setting is read as a locale such as "de_AT". A setting that
// matches neither behaves like "auto".
const Language &resolve_language(std::string_view setting, std::span<const std::string> preferred) {
  const auto from_preferred = [&]() -> const Language & {
    for (const auto &tag : preferred)
      if (const Language *language = match_locale(tag))
        return *language;
    return english();
  };
  if (base::ascii_iequals(setting, "auto"))
    return from_preferred();
  if (const Language *language = find_language(setting))
    return *language;
  if (const Language *language = match_locale(setting))
    return *language;
  return from_preferred();
}

const Language &resolve_language(std::string_view setting) {
  return resolve_language(setting, preferred_locales());
}

// Looks at the first 64 entries and drops those that are blank, longer than 128 bytes or contain
// other characters. The order is kept, since it expresses preference.
std::vector<std::string> usable_locale_tags(std::span<const std::string> source) {
  std::vector<std::string> tags;
  for (std::size_t i = 0; i < source.size() && i < 64; ++i) {
    const std::string_view tag = trim(source[i]);
    bool ok = !tag.empty() && tag.size() <= 128;
    for (const char c : tag)
      ok = ok && is_tag_char(c);
    if (ok)
      tags.emplace_back(tag);
  }
  return tags;
}

// A non-blank override replaces the other sources entirely. Otherwise the colon-separated list
// comes before the locale: "de:fr" with "en_US" gives "de", "fr", "en_US".
std::vector<std::string> preferred_locale_source(const char *override_value,
                                                 const char *language_list,
                                                 const char *locale_value) {
  if (override_value && !trim(override_value).empty())
    return {std::string(override_value)};
  std::vector<std::string> source;
  if (language_list && *language_list)
    source = split(language_list, ':');
  if (locale_value && *locale_value)
    source.emplace_back(locale_value);
  return source;
}

// The environment is read once per process, so later changes to it have no effect here.
const std::vector<std::string> &preferred_locales() {
  static const std::vector<std::string> tags = [] {
    // The first non-empty variable wins; one that is set but empty counts as unset.
    const char *locale = std::getenv("LC_ALL");
    if (!locale || !*locale)
      locale = std::getenv("LC_MESSAGES");
    if (!locale || !*locale)
      locale = std::getenv("LANG");
    return usable_locale_tags(
        preferred_locale_source(std::getenv("LUMIVANDRE_LOCALE"), std::getenv("LANGUAGE"), locale));
  }();
  return tags;
}

// Spaces and case do not matter, so " RTL " is accepted. Other text means Auto, the same as no
// value.
UiDirection parse_ui_direction(const char *value) {
  if (!value)
    return UiDirection::Auto;
  const std::string folded = base::ascii_lowered(trim(value));
  if (folded == "rtl")
    return UiDirection::Rtl;
  if (folded == "ltr")
    return UiDirection::Ltr;
  return UiDirection::Auto;
}

UiDirection ui_direction_override() {
  static const UiDirection direction = parse_ui_direction(std::getenv("LUMIVANDRE_UI_DIRECTION"));
  return direction;
}

// Looks at the part before the first separator, so "ar-EG" counts as "ar". The whole part must
// match.
bool is_rtl_language(std::string_view code) {
  const std::string_view primary = code.substr(0, code.find_first_of("-_"));
  if (primary.size() > 15)
    return false;
  static constexpr std::array<std::string_view, 10> kRtl = {"ar", "dv", "fa", "he", "ps",
                                                            "sd", "ug", "ur", "yi", "ckb"};
  for (const std::string_view rtl : kRtl)
    if (base::ascii_iequals(primary, rtl))
      return true;
  return false;
}

// An explicit direction overrides the language, so a right-to-left layout can be shown with
// English texts.
bool layout_is_rtl(UiDirection override_direction, const Language &current) {
  switch (override_direction) {
  case UiDirection::Rtl:
    return true;
  case UiDirection::Ltr:
    return false;
  case UiDirection::Auto:
    break;
  }
  return is_rtl_language(current.code);
}

bool layout_is_rtl() { return layout_is_rtl(ui_direction_override(), current_language()); }

bool AppliedLanguage::apply(std::string_view setting, std::span<const std::string> preferred) {
  const Language &language = resolve_language(setting, preferred);
  // Set even when nothing changed, because the current language belongs to the thread and may have
  // been switched by other code since the last call.
  set_current_language(language);
  // Comparing addresses is enough, as every result of resolve_language is an entry of the one
  // language table. The first call returns true if nothing was applied before.
  if (applied_ == &language)
    return false;
  applied_ = &language;
  return true;
}

bool AppliedLanguage::apply(std::string_view setting) {
  return apply(setting, preferred_locales());
}

} // namespace ui
