/*
 * Drives the fallback font search one frame at a time against a source that records each question,
 * and checks which font is registered and how often each script or CJK variant is asked for. The
 * tests make two calls with the same texts before judging a result, because the first one only
 * notes the characters and the second one searches. What the search has already tried lives in the
 * FallbackFontSearch object, so each scenario builds a new one with its own source. The DejaVu
 * files are read from disk and have to be installed at the paths below.
 */
#include "editor_ui/fallback_fonts.hpp"
#include "editor_ui/log.hpp"

#include <gtest/gtest.h>

namespace ui {
namespace {

// The last test pins down what the others lean on: this file has a glyph for U+0531 and none for
// U+4E2D.
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

struct RecordingSource : FontSource {
  std::optional<std::string> locale;
  // The records are mutable because the overridden queries are const and still have to note each
  // call.
  mutable std::vector<CjkVariant> variants_asked;
  mutable std::vector<std::string> scripts_asked;
  mutable int last_resort_asks = 0;
  std::vector<std::string> script_files = {kDejaVu};
  // Empty by default, so each CJK variant comes back without a candidate unless a test fills this
  // in.
  std::vector<std::string> variant_files;

  std::optional<std::string> cjk_locale() const override { return locale; }
  std::vector<std::string> variant_candidates(CjkVariant v) const override {
    variants_asked.push_back(v);
    return variant_files;
  }
  std::string script_of(char32_t c) const override {
    if (c >= 0x0530 && c <= 0x058F)
      return "Armenian";
    if (c >= 0x0F00 && c <= 0x0FFF)
      return "Tibetan";
    return {};
  }
  std::vector<std::string> script_candidates(std::string_view script, char32_t) const override {
    scripts_asked.emplace_back(script);
    return script_files;
  }
  std::vector<std::string> last_resort_candidates() const override {
    ++last_resort_asks;
    return {};
  }
};

// Captures log messages for a test. The sink holds this, so the object must stay where it was
// built until the destructor puts the earlier sink back.
struct Quiet {
  LogSink saved;
  std::vector<std::string> lines;
  Quiet()
      : saved(set_log_sink(
            [this](LogLevel, std::string_view, std::string_view m) { lines.emplace_back(m); })) {}
  ~Quiet() { set_log_sink(saved); }
};

// Counts ASCII alone as covered, which makes every other character in a text a reason to search.
const auto kNothingCovered = [](char32_t c) { return c < 0x80; };

TEST(FallbackFonts, AScriptFontIsFoundOnceAndLinedUp) {
  Quiet quiet;
  auto source = std::make_shared<RecordingSource>();
  FallbackFontSearch search(source);
  const std::vector<std::string> texts = {"Layer \xD4\xB1"}; // U+0531 ARMENIAN CAPITAL AYB
  EXPECT_FALSE(search.frame(texts, kNothingCovered, std::nullopt).request_frame); // skipped once
  const auto step = search.frame(texts, kNothingCovered, std::nullopt);
  ASSERT_TRUE(step.font);
  EXPECT_EQ(step.font->path, kDejaVu);
  EXPECT_EQ(step.font->name, "system-cjk-0");
  EXPECT_EQ(step.font->vertical_offset, 0.0f); // no metrics for the base font
  EXPECT_TRUE(step.request_frame);
  ASSERT_EQ(quiet.lines.size(), 1u);
  EXPECT_EQ(quiet.lines[0],
            "UI font fallback: registered " + kDejaVu + " (face 0) for Armenian as system-cjk-0");
  // The script is not searched again, and plain ASCII texts are not even looked at.
  (void)search.frame(texts, kNothingCovered, std::nullopt);
  (void)search.frame({"ascii only"}, kNothingCovered, std::nullopt);
  // The predicate still calls the Armenian letter uncovered after the font was found, so the count
  // stays at 1 only because the search itself remembers the script.
  EXPECT_EQ(source->scripts_asked.size(), 1u);
}

TEST(FallbackFonts, AScriptNoFontCoversIsTriedOnce) {
  Quiet quiet;
  auto source = std::make_shared<RecordingSource>();
  // The candidates fail in two ways: a font without the Tibetan letter, and a path that is not
  // expected to exist.
  source->script_files = {kDejaVuMono, kDejaVuMono + "-missing"};
  FallbackFontSearch search(source);
  const std::vector<std::string> texts = {"\xE0\xBD\x80"}; // U+0F40 TIBETAN LETTER KA
  (void)search.frame(texts, kNothingCovered, std::nullopt);
  const auto step = search.frame(texts, kNothingCovered, std::nullopt);
  EXPECT_FALSE(step.font);
  // A search that finds nothing asks for another frame just as a successful one does.
  EXPECT_TRUE(step.request_frame);
  for (int i = 0; i < 5; ++i)
    (void)search.frame(texts, kNothingCovered, std::nullopt);
  // Seven frames with the same letter lead to one question.
  EXPECT_EQ(source->scripts_asked, std::vector<std::string>{"Tibetan"});
  EXPECT_EQ(quiet.lines.back(), "UI font fallback: no installed font covers Tibetan");
}

TEST(FallbackFonts, CjkVariantsFollowTheCharacterThenTheLocale) {
  Quiet quiet;
  {
    auto source = std::make_shared<RecordingSource>();
    FallbackFontSearch search(source);
    const std::vector<std::string> hangul = {"\xEA\xB0\x80"}; // U+AC00
    (void)search.frame(hangul, kNothingCovered, std::nullopt);
    (void)search.frame(hangul, kNothingCovered, std::nullopt);
    // No locale is set, so the Hangul character alone puts Korean first. With empty candidate
    // lists the search walks through all four variants and then the last resort within one call.
    ASSERT_EQ(source->variants_asked.size(), 4u);
    EXPECT_EQ(source->variants_asked[0], CjkVariant::Korean);
    EXPECT_EQ(source->last_resort_asks, 1);
    // Every variant and the last resort are spent: later frames collect nothing for them.
    (void)search.frame(hangul, kNothingCovered, std::nullopt);
    EXPECT_EQ(source->variants_asked.size(), 4u);
    EXPECT_EQ(source->last_resort_asks, 1);
  }
  {
    auto source = std::make_shared<RecordingSource>();
    // A Han character fits several variants, so here the locale decides. The search stops at the
    // first variant because it yields a font, and it registers the file although that has no glyph
    // for U+4E2D: CJK candidates are not checked against the character.
    source->locale = "zh_TW";
    source->variant_files = {kDejaVu};
    FallbackFontSearch search(source);
    const std::vector<std::string> han = {"\xE4\xB8\xAD"}; // U+4E2D
    (void)search.frame(han, kNothingCovered, std::nullopt);
    const auto step = search.frame(han, kNothingCovered, std::nullopt);
    ASSERT_EQ(source->variants_asked.size(), 1u);
    EXPECT_EQ(source->variants_asked[0], CjkVariant::TraditionalChinese);
    ASSERT_TRUE(step.font);
    EXPECT_EQ(quiet.lines.back(),
              "UI font fallback: registered " + kDejaVu + " (face 0) as system-cjk-0");
  }
  // Both separators, a bare language and an encoding suffix are understood; without a locale
  // Japanese leads.
  EXPECT_EQ(cjk_variant_order(std::string("ja_JP.UTF-8")).front(), CjkVariant::Japanese);
  EXPECT_EQ(cjk_variant_order(std::string("zh-CN")).front(), CjkVariant::SimplifiedChinese);
  EXPECT_EQ(cjk_variant_order(std::string("ko")).front(), CjkVariant::Korean);
  EXPECT_EQ(cjk_variant_order(std::nullopt).front(), CjkVariant::Japanese);
}

TEST(FallbackFonts, CoveredCharactersAndOffsets) {
  auto source = std::make_shared<RecordingSource>();
  FallbackFontSearch search(source);
  const std::vector<std::string> texts = {"\xD4\xB1"};
  (void)search.frame(
      texts, [](char32_t) { return true; }, std::nullopt);
  EXPECT_FALSE(search
                   .frame(
                       texts, [](char32_t) { return true; }, std::nullopt)
                   .request_frame);
  // Covered characters never reach the source, not even on the second call.
  EXPECT_TRUE(source->scripts_asked.empty());
  // A face's height is its first value minus the second plus the third: 0.97 + 0.24 = 1.21 here
  // and 1.2 + 0.3 + 0.1 = 1.6 below. Half the difference, 0.195, plus 0.97 - 1.2 = -0.23 gives an
  // offset of -0.035.
  const VerticalMetrics inter{0.97f, -0.24f, 0.0f};
  const VerticalMetrics tall{1.2f, -0.3f, 0.1f};
  EXPECT_NEAR(fallback_vertical_offset(inter, tall), (1.21f - 1.6f) * -0.5f + (0.97f - 1.2f),
              1e-6f);
  // Unlimited, this would be 1.895 - 4.03 = -2.135; the result stops at -0.5.
  EXPECT_EQ(fallback_vertical_offset(inter, VerticalMetrics{5, 0, 0}), -0.5f);
  EXPECT_EQ(fallback_vertical_offset(std::nullopt, tall), 0.0f);
  const auto dejavu = read_font_file(kDejaVu);
  ASSERT_TRUE(dejavu);
  // The result is a face index, so 0 means found in the first face, while a missing glyph or
  // unreadable data gives nullopt.
  EXPECT_EQ(face_covering(*dejavu, U'\u0531'), 0u);
  EXPECT_EQ(face_covering(*dejavu, U'\u4E2D'), std::nullopt);
  EXPECT_EQ(face_covering(std::vector<std::uint8_t>(8, 0), U'a'), std::nullopt);
}

} // namespace
} // namespace ui

// fontconfig keeps its configuration and caches for the life of the process (there is no
// safe point to call FcFini while other code may use it), which the leak checker reports.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
