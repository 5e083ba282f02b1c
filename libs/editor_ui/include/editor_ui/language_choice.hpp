#pragma once
// Which row of the language table is the interface language, and which way mirrored rows run.
//
// The setting is the interface preference "interface.language": "auto" (any ASCII case) or a
// language or locale tag. Resolution never fails; English is the last resort. The preferred
// locale list and the direction override are read from the environment once per process.

#include "editor_ui/language.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

enum class UiDirection { Auto, Ltr, Rtl };

// The codes one locale tag is tried as, longest first: cut at "@" or ".", "_" made "-", ASCII
// lower-cased, then every leading run of its subtags; Chinese without a script gets its script
// and Portuguese gets pt-br, each just before the bare language. Empty when nothing is left.
[[nodiscard]] std::vector<std::string> locale_candidates(std::string_view tag);

// Normalises one locale tag ("zh_TW.UTF-8", "de_AT@euro") and matches it against the table.
[[nodiscard]] const Language *match_locale(std::string_view tag);

[[nodiscard]] const Language &resolve_language(std::string_view setting,
                                               std::span<const std::string> preferred);
[[nodiscard]] const Language &resolve_language(std::string_view setting);

// Of the first 64 entries, the trimmed ones that are 1..128 bytes of ASCII letters, digits,
// "-", ".", "_" and "@".
[[nodiscard]] std::vector<std::string> usable_locale_tags(std::span<const std::string> source);

// The source of the preferred list: LUMIVANDRE_LOCALE when set and not blank, else the
// system's languages (on POSIX systems LANGUAGE's list, then LC_ALL, LC_MESSAGES or LANG).
[[nodiscard]] std::vector<std::string> preferred_locale_source(const char *override_value,
                                                               const char *language_list,
                                                               const char *locale_value);
// The process's preferred locale tags, computed on first use.
[[nodiscard]] const std::vector<std::string> &preferred_locales();

// LUMIVANDRE_UI_DIRECTION: trimmed, case-folded "rtl" or "ltr"; anything else is Auto.
[[nodiscard]] UiDirection parse_ui_direction(const char *value);
[[nodiscard]] UiDirection ui_direction_override();

// True when the primary subtag is a right-to-left language (ar, he, fa, ...).
[[nodiscard]] bool is_rtl_language(std::string_view code);

// The layout direction rule: the override, or under Auto the current language.
[[nodiscard]] bool layout_is_rtl(UiDirection override_direction, const Language &current);
[[nodiscard]] bool layout_is_rtl();

// Remembers the language last applied to a window, so a change is acted on once.
class AppliedLanguage {
public:
  // Resolves the setting and makes it the thread's current language; true when it differs
  // from the one applied before (the caller then rebuilds the fonts and repaints).
  bool apply(std::string_view setting, std::span<const std::string> preferred);
  bool apply(std::string_view setting);
  [[nodiscard]] const Language *applied() const noexcept { return applied_; }

private:
  const Language *applied_ = nullptr;
};

class WindowControls;

// The frame's per-frame step: resolves the setting, makes it the main thread's language and,
// when it differs from the one applied to this window before, rebuilds the interface fonts
// into ImGui's atlas and asks for a repaint. True when the fonts were rebuilt (the renderer
// then uploads the new font texture).
bool apply_language(std::string_view setting, WindowControls &window);

} // namespace ui
