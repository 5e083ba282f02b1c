/*
 * Covers translation from stored catalogue to displayed text: parsing the tab-separated format,
 * expanding and inflating packed catalogues, the language table with its plural rules, and the
 * lookup functions. Parser tests feed small handwritten inputs, while lookup tests use the
 * built-in catalogues and so depend on their wording. LanguageScope sets the current language
 * where a test calls the functions that take no language argument.
 */
#include "editor_ui/catalogue.hpp"
#include "editor_ui/language.hpp"
#include "editor_ui/log.hpp"
#include "editor_ui/packed_catalogue.hpp"
#include "editor_ui/translate.hpp"

#include "deflate_helper.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace ui {
namespace {

TEST(CatalogueText, RoutesEntriesByContextAndSkipsMalformedLines) {
  const Catalogue c = parse_catalogue_text("# comment\n"
                                           "   \n"
                                           "\tOpen\tÖffnen\r\n"
                                           "menu\tOpen\tÖffnen…\n"
                                           "@id\tfile.open\tDatei öffnen\n"
                                           "@plural\t{n} file|{n} files\t{n} Datei||{n} Dateien\n"
                                           "\tFour\tcolumns\there\n"
                                           "\tEmpty\t\n"
                                           "\t\tno source\n"
                                           "\tTab\\tin\tmit\\tTab\\n\\\\\\x\n"
                                           "\tOpen\tÖffnen (neu)");
  // Just "Open" and "Tab\tin" remain: context, id and plural lines go to their own maps, and lines
  // with four columns, an empty translation or an empty source are dropped. The last line counts
  // although it has no newline.
  EXPECT_EQ(c.plain.size(), 2u);
  EXPECT_EQ(c.plain.at("Open"), "Öffnen (neu)"); // the later duplicate wins
  EXPECT_EQ(c.plain.at("Tab\tin"), "mit\tTab\n\\\\x");
  // The key is the context, a \x01 byte and the source text joined together.
  EXPECT_EQ(c.by_context.at(std::string("menu\x01Open")), "Öffnen…");
  EXPECT_EQ(c.by_id.at("file.open"), "Datei öffnen");
  // The empty middle form is kept, since dropping it would shift the later forms to the wrong
  // index.
  EXPECT_EQ(c.plural_forms.at("{n} file|{n} files"),
            (std::vector<std::string>{"{n} Datei", "", "{n} Dateien"}));
  EXPECT_EQ(c.plain.count("Four"), 0u);
  EXPECT_EQ(c.plain.count("Empty"), 0u);
}

// An unknown escape and a lone backslash at the end stay as they are. Decoding after the split
// lets an escaped tab be part of a column instead of ending it.
TEST(CatalogueText, EscapesDecodeAfterSplitting) {
  EXPECT_EQ(decode_catalogue_escapes("a\\nb\\tc\\\\d"), "a\nb\tc\\d");
  EXPECT_EQ(decode_catalogue_escapes("\\q"), "\\q");
  EXPECT_EQ(decode_catalogue_escapes("end\\"), "end\\");
}

const std::vector<std::string_view> kKeys = {"\tzero", "\tone", "\ttwo", "\tthree", "\tfour"};

// \x01 takes the key at the cursor, \x02 moves the cursor by a signed offset first, and both leave
// it one past the key used. It runs 0 (zero), 1 + 2 = 3 (three), 4 - 4 = 0 (zero); the \x03
// literal line leaves it at 1, so the last line gets one. In these C++ strings a hex escape
// swallows following hex digits, so text right after \x01 must not begin with 0-9 or a-f.
TEST(PackedCatalogue, ExpandsCursorAndDeltaReferences) {
  const auto text = expand_packed_text("# header\n\x01null\n\x02+2\tdrei\n\x02-4\teins\n"
                                       "\x03\tlit\tliteral\n\x01zwei",
                                       kKeys);
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_EQ(*text, "# header\n\tzero\tnull\n\tthree\tdrei\n\tzero\teins\n\tlit\tliteral\n"
                   "\tone\tzwei");
}

TEST(PackedCatalogue, BadKeyReferencesNameTheLine) {
  for (const char *line : {"\x02+\tx", "\x02-\tx", "\x02\tx", "\x02+1a\tx", "\x02-1\tx",
                           "\x02+5\tx", "\x02+99999999999999999999\tx", "\x02+1"}) {
    const auto text = expand_packed_text(std::string("# one\n") + line, kKeys);
    ASSERT_FALSE(text.has_value()) << line;
    EXPECT_EQ(text.error(), "packed line 2: bad key reference") << line;
  }
}

TEST(PackedCatalogue, InflateChecksUtf8AndCorruption) {
  EXPECT_EQ(inflate_text(ui_test::raw_deflate("héllo")).value(), "héllo");
  EXPECT_EQ(inflate_text(ui_test::raw_deflate("bad \xff byte")).error(),
            "stream did not contain valid UTF-8");
  const std::vector<std::uint8_t> junk = {0xff, 0xff, 0xff, 0x00};
  EXPECT_FALSE(inflate_text(junk).has_value());
  // One byte over the limit is enough to be refused.
  const std::string big(kMaxCatalogueText + 1, 'a');
  EXPECT_EQ(inflate_text(ui_test::raw_deflate(big)).error(), "over 16777216 bytes");
}

TEST(PackedCatalogue, AFailedExpansionLogsAndGivesEnglish) {
  std::vector<std::string> lines;
  const LogSink saved = set_log_sink([&](LogLevel, std::string_view target, std::string_view m) {
    lines.push_back(std::string(target) + " " + std::string(m));
  });
  const auto packed = ui_test::raw_deflate("\x02-\tkaputt");
  EXPECT_EQ(expand_catalogue_bytes("xx", packed), "");
  // The sink captures a local vector by reference, so the saved one is restored before the
  // assertions, which could leave the test early.
  set_log_sink(saved);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "lumivandre_editor_ui::i18n translation catalog xx: packed line 1: bad key "
                      "reference; showing English");
}

TEST(Languages, TableOrderCodesAndLookupByCode) {
  ASSERT_EQ(languages().size(), 21u);
  EXPECT_EQ(languages()[0].code, "en");
  EXPECT_EQ(languages()[2].code, "zh-hans");
  EXPECT_EQ(languages()[20].native_name, "Tiếng Việt");
  // Lookup ignores case but needs the whole code, so "zh" finds nothing. The pointer comparison
  // shows that the table's own element is returned, not a copy.
  EXPECT_EQ(find_language("ZH-HANS"), &languages()[2]);
  EXPECT_EQ(find_language("zh"), nullptr);
  EXPECT_TRUE(languages()[0].packed_catalogue().empty());
  EXPECT_TRUE(english().catalogue().plain.empty());
}

// One expectation: for count n, the rule picks the plural form with this zero-based index.
struct PluralCase {
  PluralRule rule;
  std::uint64_t n;
  unsigned form;
};

// The teens are the trap: 21 and 101 take form 0 in the East Slavic rule, but 11 and 111 take form
// 2. Polish and Czech part at 22, which is form 1 in Polish and form 2 in Czech. Zero is singular
// in French and plural in the one-other rule.
TEST(Languages, PluralRules) {
  const PluralCase cases[] = {
      {plural_east_slavic, 1, 0},  {plural_east_slavic, 21, 0}, {plural_east_slavic, 101, 0},
      {plural_east_slavic, 2, 1},  {plural_east_slavic, 4, 1},  {plural_east_slavic, 22, 1},
      {plural_east_slavic, 0, 2},  {plural_east_slavic, 5, 2},  {plural_east_slavic, 11, 2},
      {plural_east_slavic, 12, 2}, {plural_east_slavic, 14, 2}, {plural_east_slavic, 111, 2},
      {plural_polish, 1, 0},       {plural_polish, 2, 1},       {plural_polish, 22, 1},
      {plural_polish, 104, 1},     {plural_polish, 12, 2},      {plural_polish, 14, 2},
      {plural_polish, 5, 2},       {plural_polish, 0, 2},       {plural_czech, 1, 0},
      {plural_czech, 3, 1},        {plural_czech, 0, 2},        {plural_czech, 22, 2},
      {plural_french, 0, 0},       {plural_french, 1, 0},       {plural_french, 2, 1},
      {plural_one_other, 0, 1},    {plural_one_other, 1, 0},    {plural_none, 7, 0},
  };
  for (const PluralCase &c : cases)
    EXPECT_EQ(c.rule(c.n), c.form) << c.n;
}

TEST(Translate, EnglishReturnsItsInputAndPluralPicksByCount) {
  const LanguageScope scope(english());
  const std::string_view text = "Minimize";
  // The result views the caller's own characters, so the caller must keep them alive while using
  // it.
  EXPECT_EQ(tr(text).data(), text.data()); // no copy
  EXPECT_EQ(tr_plural(1, "{n} layer", "{n} layers"), "1 layer");
  EXPECT_EQ(tr_plural(0, "{n} layer", "{n} layers"), "0 layers");
}

TEST(Translate, BuiltInCataloguesAnswerAndFallBack) {
  const Language &de = *find_language("de");
  EXPECT_EQ(tr_in(de, "Minimize"), "Minimieren");
  EXPECT_EQ(tr_in(de, "Not in any catalogue"), "Not in any catalogue");
  // A context entry answers only its context; a context miss falls back to plain.
  EXPECT_EQ(tr_ctx(de, "layers", "Opacity"), "Deckkraft");
  EXPECT_EQ(tr_in(de, "Opacity"), "Opacity");
  EXPECT_EQ(tr_ctx(de, "layers", "Close"), "Schließen");
  // An id entry changes one command's label only.
  EXPECT_EQ(tr_keyed(de, "file.exit", "Close"), "Sorvanta beenden");
  EXPECT_EQ(tr_keyed(de, "file.close", "Close"), "Schließen");
}

// "{n} Layer" and "{n} layer" are separate entries because lookup is case-sensitive. When an entry
// is missing, the English rule applies along with the English text: French would treat 0 tiles as
// singular, yet the fallback gives the plural.
TEST(Translate, PluralFormsClampAndFallBackToEnglish) {
  const Language &ru = *find_language("ru");
  EXPECT_EQ(tr_plural(ru, 21, "{n} Layer", "{n} Layers"), "21 слой");
  EXPECT_EQ(tr_plural(ru, 3, "{n} Layer", "{n} Layers"), "3 слоя");
  EXPECT_EQ(tr_plural(ru, 5, "{n} Layer", "{n} Layers"), "5 слоёв");
  // Two forms in a three-form language: form 2 clamps to the second form.
  EXPECT_EQ(tr_plural(ru, 5, "{n} layer", "{n} layers"), "5 слоя");
  const Language &fr = *find_language("fr");
  EXPECT_EQ(tr_plural(fr, 0, "{n} layer", "{n} layers"), "0 calque");
  EXPECT_EQ(tr_plural(fr, 1, "{n} layer", "{n} layers"), "1 calque");
  EXPECT_EQ(tr_plural(fr, 0, "{n} tile", "{n} tiles"), "0 tiles");
  const Language &ja = *find_language("ja");
  EXPECT_EQ(tr_plural(ja, 4, "{n} Layer", "{n} Layers"), "4 レイヤー");
}

// Each pair is applied to the result of the one before, so the {b} brought in by a's value is
// filled by the next pair. Unknown placeholders stay, unused pairs are ignored, and doubled braces
// are not an escape.
TEST(Translate, FillPlaceholdersAppliesPairsInOrder) {
  EXPECT_EQ(fill_placeholders("{a} and {b}", {{"a", "<{b}>"}, {"b", "x"}}), "<x> and x");
  EXPECT_EQ(fill_placeholders("{a}{a}{missing}", {{"a", "1"}, {"zzz", "2"}}), "11{missing}");
  EXPECT_EQ(fill_placeholders("{{a}}", {{"a", "v"}}), "{v}");
}

// The scope affects the thread that created it, so the new thread still answers in English. The
// join must come before other is read.
TEST(Translate, CurrentLanguageIsPerThread) {
  const LanguageScope scope(*find_language("de"));
  EXPECT_EQ(tr("Close"), "Schließen");
  std::string other;
  std::thread([&] { other = std::string(tr("Close")); }).join();
  EXPECT_EQ(other, "Close");
}

} // namespace
} // namespace ui
