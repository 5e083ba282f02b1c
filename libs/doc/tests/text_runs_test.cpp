#include "doc/text_runs.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

namespace {

doc::CharStyle sized(float pt) {
  doc::CharStyle s;
  s.size_pt = pt;
  return s;
}

doc::ParagraphStyle aligned(doc::TextAlign a) {
  doc::ParagraphStyle p;
  p.align = a;
  return p;
}

doc::TextContent text(std::string t, std::vector<std::uint64_t> lens) {
  doc::TextContent c;
  c.text = std::move(t);
  c.font_family = "Base";
  c.size_pt = 9;
  c.color = {color::ColorMode::Rgb, {1, 0, 0, 0}, 1};
  for (std::size_t i = 0; i < lens.size(); ++i)
    c.runs.push_back({lens[i], sized(static_cast<float>(20 + i))});
  return c;
}

std::vector<std::uint64_t> lengths(const std::vector<doc::TextRun> &runs) {
  std::vector<std::uint64_t> out;
  for (const auto &r : runs)
    out.push_back(r.len);
  return out;
}

using testing::ElementsAre;

TEST(NormalizedCharRuns, EmptyTextGivesOneEmptyRun) {
  const auto none = doc::normalized_char_runs(text("", {}));
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].len, 0u);
  EXPECT_EQ(none[0].style.font_family, "Base");
  EXPECT_EQ(none[0].style.size_pt, 9.0f);
  EXPECT_EQ(none[0].style.color.c[0], 1.0f);
  EXPECT_EQ(none[0].style.weight, 400);
  const auto stored = doc::normalized_char_runs(text("", {4, 2}));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].style.size_pt, 20.0f);
}

TEST(NormalizedCharRuns, CutsLengthensAndFallsBack) {
  EXPECT_THAT(lengths(doc::normalized_char_runs(text("abc", {1, 5}))), ElementsAre(1, 2));
  EXPECT_THAT(lengths(doc::normalized_char_runs(text("abc", {1}))), ElementsAre(3));
  const auto fallback = doc::normalized_char_runs(text("abc", {}));
  ASSERT_THAT(lengths(fallback), ElementsAre(3));
  EXPECT_EQ(fallback[0].style.font_family, "Base");
  // Zero-length runs vanish; runs past the end are dropped with everything after them.
  const auto zero = doc::normalized_char_runs(text("abc", {0, 2, 0, 1, 7}));
  EXPECT_THAT(lengths(zero), ElementsAre(2, 1));
  EXPECT_EQ(zero[0].style.size_pt, 21.0f);
  EXPECT_EQ(zero[1].style.size_pt, 23.0f);
}

TEST(NormalizedCharRuns, EndsMoveToCharacterBoundaries) {
  // "é" is two bytes, then one ASCII byte.
  const auto runs = doc::normalized_char_runs(text("\xC3\xA9x", {1, 2}));
  EXPECT_THAT(lengths(runs), ElementsAre(2, 1));
  // A run inside a four-byte character swallows it whole.
  EXPECT_THAT(lengths(doc::normalized_char_runs(text("\xF0\x9F\x98\x80z", {1, 1, 1}))),
              ElementsAre(4, 1));
}

TEST(NormalizedCharRuns, HugeLengthsDoNotOverflow) {
  const auto max = std::numeric_limits<std::uint64_t>::max();
  EXPECT_THAT(lengths(doc::normalized_char_runs(text("abcd", {2, max}))), ElementsAre(2, 2));
  EXPECT_THAT(lengths(doc::normalized_char_runs(text("abcd", {max, max}))), ElementsAre(4));
}

doc::TextContent paragraphs(std::string t, std::vector<std::uint64_t> lens) {
  doc::TextContent c;
  c.text = std::move(t);
  for (std::size_t i = 0; i < lens.size(); ++i)
    c.paragraphs.push_back({lens[i], aligned(static_cast<doc::TextAlign>(i % 7))});
  return c;
}

TEST(NormalizedParagraphRuns, KeepsTheEmptyParagraphAfterAFinalBreak) {
  const auto runs = doc::normalized_paragraph_runs(paragraphs("abc\n", {4, 0}));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].len, 4u);
  EXPECT_EQ(runs[1].len, 0u);
  EXPECT_EQ(runs[1].style.align, doc::TextAlign::Center);
  EXPECT_EQ(doc::normalized_paragraph_runs(paragraphs("abc\r", {4, 1})).size(), 2u);

  const auto single = doc::normalized_paragraph_runs(paragraphs("abc\n", {4}));
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].len, 4u);
  // Not kept when the leading runs do not cover the text exactly, or without a final break.
  EXPECT_EQ(doc::normalized_paragraph_runs(paragraphs("abc\n", {3, 1})).back().len, 1u);
  EXPECT_EQ(doc::normalized_paragraph_runs(paragraphs("abcd", {4, 0})).size(), 1u);
  EXPECT_EQ(doc::normalized_paragraph_runs(paragraphs("abc\n", {4, 2})).size(), 1u);
  const auto max = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(doc::normalized_paragraph_runs(paragraphs("abc\n", {max, 6, 0})).size(), 1u);
}

TEST(NormalizedParagraphRuns, FallbackIsTheDefaultParagraphStyle) {
  const auto runs = doc::normalized_paragraph_runs(paragraphs("ab", {}));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].style, doc::ParagraphStyle{});
  EXPECT_EQ(runs[0].len, 2u);
}

TEST(SyncTextBaseStyle, CopiesFromTheFirstRunOnly) {
  auto c = text("hello", {2, 3});
  c.runs[0].style.font_family = "Inter";
  c.runs[0].style.size_pt = 36;
  c.runs[0].style.color = {color::ColorMode::Rgb, {1, 0, 0, 0}, 1};
  doc::sync_text_base_style(c);
  EXPECT_EQ(c.font_family, "Inter");
  EXPECT_EQ(c.size_pt, 36.0f);
  EXPECT_EQ(c.color, c.runs[0].style.color);
  auto bare = text("hello", {});
  doc::sync_text_base_style(bare);
  EXPECT_EQ(bare.font_family, "Base");
  EXPECT_EQ(bare.size_pt, 9.0f);
}

} // namespace
