/*
 * Finds fallback font files through Fontconfig and names a character's script through ICU. Each
 * candidate query builds a pattern from a language, a character or nothing, and one shared helper
 * turns it into a short list of paths, best match first. The source holds no state of its own, and
 * Fontconfig is initialised before the single shared instance is handed out.
 */
#include "editor_ui/fallback_fonts.hpp"

#include "editor_ui/language.hpp"
#include "editor_ui/language_choice.hpp"

#include <fontconfig/fontconfig.h>
#include <unicode/uscript.h>

namespace ui {
namespace {

constexpr int kCandidates = 8;

// Takes ownership of the pattern and destroys it, so callers must not use it afterwards.
std::vector<std::string> sorted_files(FcPattern *pattern) {
  std::vector<std::string> files;
  // Fontconfig expects both substitutions before sorting, so that the user's configuration and the
  // defaults take part in the match.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcFontSet *set = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
  if (set) {
    for (int i = 0; i < set->nfont && static_cast<int>(files.size()) < kCandidates; ++i) {
      FcChar8 *file = nullptr;
      // The path belongs to the font set, so it is copied before the set is destroyed.
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file)
        files.emplace_back(reinterpret_cast<const char *>(file));
    }
    FcFontSetDestroy(set);
  }
  FcPatternDestroy(pattern);
  return files;
}

class SystemFontSource final : public FontSource {
public:
  // A Chinese, Japanese or Korean interface language decides first; otherwise the first preferred
  // locale is returned, whatever its language.
  std::optional<std::string> cjk_locale() const override {
    const std::string_view code = current_language().code;
    if (code == "zh-hans" || code == "zh-hant" || code == "ja" || code == "ko")
      return std::string(code);
    const auto &preferred = preferred_locales();
    if (preferred.empty())
      return std::nullopt;
    return preferred.front();
  }

  std::vector<std::string> variant_candidates(CjkVariant variant) const override {
    // Indexed by the variant's numeric value, so this order must follow the CjkVariant
    // enumerators.
    static constexpr const char *kLang[] = {"ja", "zh-cn", "zh-tw", "ko"};
    FcPattern *pattern = FcPatternCreate();
    FcLangSet *langs = FcLangSetCreate();
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8 *>(kLang[static_cast<int>(variant)]));
    FcPatternAddLangSet(pattern, FC_LANG, langs);
    // The pattern keeps its own copy of the language set, so ours is released here.
    FcLangSetDestroy(langs);
    return sorted_files(pattern);
  }

  std::string script_of(char32_t c) const override {
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
    if (U_FAILURE(status))
      return {};
    switch (script) {
    case USCRIPT_COMMON:
    case USCRIPT_INHERITED:
    case USCRIPT_LATIN:
    case USCRIPT_GREEK:
    case USCRIPT_CYRILLIC:
    case USCRIPT_HAN:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
    case USCRIPT_HANGUL:
    case USCRIPT_BOPOMOFO:
      // Shared, Latin, Greek, Cyrillic and East Asian scripts return an empty name, as a failed
      // lookup does; others return ICU's name, such as Arabic.
      return {};
    default:
      return uscript_getName(script);
    }
  }

  // The script name is ignored: fonts are sorted by whether they cover this one character.
  std::vector<std::string> script_candidates(std::string_view, char32_t c) const override {
    FcPattern *pattern = FcPatternCreate();
    FcCharSet *chars = FcCharSetCreate();
    FcCharSetAddChar(chars, static_cast<FcChar32>(c));
    FcPatternAddCharSet(pattern, FC_CHARSET, chars);
    FcCharSetDestroy(chars);
    return sorted_files(pattern);
  }

  std::vector<std::string> last_resort_candidates() const override {
    return sorted_files(FcPatternCreate());
  }
};

} // namespace

std::shared_ptr<const FontSource> system_font_source() {
  static const std::shared_ptr<const FontSource> source = [] {
    FcInit();
    return std::make_shared<const SystemFontSource>();
  }();
  return source;
}

} // namespace ui
