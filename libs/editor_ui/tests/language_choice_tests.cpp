/*
 * Checks how the interface language is chosen from the user's setting, an override and the
 * system's locale tags. A tag is cut into candidates, match_locale turns a tag into a known
 * language or null, and resolve_language tries the setting first, then the preferred list, and
 * ends at English. The tests on layout direction cover a separate choice that takes the language
 * only as its default. The last test goes through AppliedLanguage, which also changes the current
 * language.
 */
#include "editor_ui/language_choice.hpp"

#include <gtest/gtest.h>

namespace ui {
namespace {

std::string_view resolved(std::string_view setting, std::vector<std::string> preferred = {}) {
  return resolve_language(setting, preferred).code;
}

TEST(LanguageChoice, MatchLocaleNormalisesAndFallsBack) {
  const std::pair<const char *, const char *> cases[] = {
      {"zh_TW", "zh-hant"},
      {"zh-Hant-HK", "zh-hant"},
      {"zh_CN.UTF-8", "zh-hans"},
      {"zh-HK", "zh-hant"},
      {"zh-SG", "zh-hans"},
      {"pt_PT", "pt-br"},
      {"pt", "pt-br"},
      {"de_AT@euro", "de"},
      {"sr-Latn-RS", "sr"},
      {"en-GB", "en"},
      {"C", "en"},
      {"POSIX.UTF-8", "en"},
      {"ja_JP.UTF-8", "ja"},
      {"ZH-HANT", "zh-hant"},
  };
  for (const auto &[tag, code] : cases) {
    const Language *language = match_locale(tag);
    // Stops the test before the next line reads through a null pointer.
    ASSERT_NE(language, nullptr) << tag;
    EXPECT_EQ(language->code, code) << tag;
  }
  // Null, not English, is the answer for an unknown or empty tag, so a search through several tags
  // can go on to the next one.
  EXPECT_EQ(match_locale("xx-YY"), nullptr);
  EXPECT_EQ(match_locale(".UTF-8"), nullptr);
  EXPECT_EQ(match_locale(""), nullptr);
}

TEST(LanguageChoice, LocaleCandidatesLongestFirstWithScriptAndBrazilInserted) {
  using List = std::vector<std::string>;
  // "zh_TW" becomes "zh-tw", then the script form "zh-hant" goes in before the bare "zh". A tag
  // that already names its script, or is itself "pt-br", does not list it twice.
  const std::pair<const char *, List> cases[] = {
      {"zh_TW", {"zh-tw", "zh-hant", "zh"}},
      {"zh-Hant-HK", {"zh-hant-hk", "zh-hant", "zh"}},
      {"zh_CN.UTF-8", {"zh-cn", "zh-hans", "zh"}},
      {"zh", {"zh-hans", "zh"}},
      {"pt_PT", {"pt-pt", "pt-br", "pt"}},
      {"pt-BR", {"pt-br", "pt"}},
      {"de_AT@euro", {"de-at", "de"}},
      {"sr-Latn-RS", {"sr-latn-rs", "sr-latn", "sr"}},
      {"@euro", {}},
  };
  for (const auto &[tag, expected] : cases)
    EXPECT_EQ(locale_candidates(tag), expected) << tag;
}

TEST(LanguageChoice, ResolveFollowsSettingThenPreferredList) {
  EXPECT_EQ(resolved("AUTO", {"ja_JP.UTF-8"}), "ja");
  // "xx" matches nothing and is passed over; "zh-HK" then wins because it stands before "en-US".
  EXPECT_EQ(resolved("auto", {"xx", "zh-HK", "en-US"}), "zh-hant");
  EXPECT_EQ(resolved("auto"), "en");
  EXPECT_EQ(resolved("ZH-HANT", {"de"}), "zh-hant");
  EXPECT_EQ(resolved("fr_CA", {"de"}), "fr");
  EXPECT_EQ(resolved("C", {"de"}), "en");
  // A two-letter setting that is no code and no known locale falls through to the system list.
  EXPECT_EQ(resolved("qq", {"pl-PL"}), "pl");
  EXPECT_EQ(resolved("qq", {"qq"}), "en");
}

TEST(LanguageChoice, PreferredListFromOverrideOrSystem) {
  EXPECT_EQ(usable_locale_tags(preferred_locale_source("ja_JP.UTF-8", "de:fr", "it_IT")),
            std::vector<std::string>{"ja_JP.UTF-8"});
  // A set but unusable override gives an empty list, not the system's languages.
  EXPECT_TRUE(usable_locale_tags(preferred_locale_source("ja JP", "de", "it")).empty());
  // A blank override counts as not set. The second argument is split at its colons and the third
  // follows.
  EXPECT_EQ(usable_locale_tags(preferred_locale_source("  ", "de:fr", "it_IT.UTF-8")),
            (std::vector<std::string>{"de", "fr", "it_IT.UTF-8"}));
  std::vector<std::string> many(70, "de");
  // The overlong entry and the empty one are dropped, so 64 - 2 = 62 remain and the trimmed "fr"
  // moves to the front.
  many[0] = std::string(129, 'a');
  many[1] = " fr ";
  many[2] = "";
  EXPECT_EQ(usable_locale_tags(many).size(), 62u); // 64 examined, two of them unusable
  EXPECT_EQ(usable_locale_tags(many)[0], "fr");
}

TEST(LanguageChoice, DirectionOverrideAndRtlLanguages) {
  EXPECT_EQ(parse_ui_direction(nullptr), UiDirection::Auto);
  EXPECT_EQ(parse_ui_direction("  RTL "), UiDirection::Rtl);
  EXPECT_EQ(parse_ui_direction("ltr"), UiDirection::Ltr);
  EXPECT_EQ(parse_ui_direction("sideways"), UiDirection::Auto);
  EXPECT_TRUE(is_rtl_language("ar"));
  EXPECT_TRUE(is_rtl_language("HE-il"));
  EXPECT_TRUE(is_rtl_language("ckb_IQ"));
  EXPECT_FALSE(is_rtl_language("en"));
  // Starting with "ar" is not enough; the part before the separator has to match as a whole.
  EXPECT_FALSE(is_rtl_language("arabicarabicarab-x"));
  for (const Language &language : languages())
    EXPECT_FALSE(layout_is_rtl(UiDirection::Auto, language)) << language.code;
  EXPECT_TRUE(layout_is_rtl(UiDirection::Rtl, english()));
}

TEST(LanguageChoice, ApplyingTheSameLanguageAgainChangesNothing) {
  const LanguageScope scope(english());
  AppliedLanguage applied;
  const std::vector<std::string> none;
  EXPECT_TRUE(applied.apply("de", none));
  EXPECT_EQ(current_language().code, "de");
  // The resolved language is compared, not the text of the setting, so a change of case is no
  // change.
  EXPECT_FALSE(applied.apply("DE", none));
  EXPECT_TRUE(applied.apply("auto", none));
  EXPECT_EQ(applied.applied(), &english());
}

} // namespace
} // namespace ui
