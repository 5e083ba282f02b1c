#include "doc/slice_list.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using geom::IntRect;

doc::Document canvas(std::string name, std::uint32_t w, std::uint32_t h) {
  return doc::new_document(std::move(name), w, h, color::ColorMode::Rgb, color::SampleFormat::U8);
}

doc::Slice stored(std::uint32_t id, IntRect rect, std::string name = "") {
  doc::Slice s;
  s.id = id;
  s.rect = rect;
  s.name = std::move(name);
  s.kind = doc::SliceKind::Table;
  return s;
}

TEST(ResolvedSlices, NoStoredSlicesGiveOneGeneratedSliceNamedByTheStem) {
  const auto list = doc::resolved_slices(canvas("photo.jpg", 100, 50));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "photo");
  EXPECT_EQ(list[0].number, 1u);
  EXPECT_EQ(list[0].rect, (IntRect{0, 0, 100, 50}));
  EXPECT_EQ(list[0].id, std::nullopt);
  EXPECT_EQ(list[0].origin, doc::SliceOrigin::Auto);
  EXPECT_EQ(list[0].kind, doc::SliceKind::Image);
}

TEST(ResolvedSlices, OneStoredSliceInTheMiddle) {
  auto d = canvas("stem.png", 100, 100);
  d.slices.list.push_back(stored(7, {10, 10, 20, 20}));
  const auto list = doc::resolved_slices(d);
  ASSERT_EQ(list.size(), 5u);
  const std::vector<IntRect> rects{
      {0, 0, 100, 10}, {0, 10, 10, 20}, {10, 10, 20, 20}, {20, 10, 100, 20}, {0, 20, 100, 100}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(list[i].rect, rects[i]) << i;
    EXPECT_EQ(list[i].number, i + 1);
    EXPECT_EQ(list[i].name, "stem_0" + std::to_string(i + 1));
  }
  EXPECT_EQ(list[2].id, 7u);
  EXPECT_EQ(list[2].kind, doc::SliceKind::Table);
  EXPECT_EQ(list[2].origin, doc::SliceOrigin::User);
}

TEST(ResolvedSlices, ClipsDropsAndKeepsStoredOrderAndNames) {
  auto d = canvas("a.png", 100, 100);
  d.slices.list.push_back(stored(1, {200, 200, 300, 300}));        // outside: not listed
  d.slices.list.push_back(stored(2, {-50, -50, 50, 100}, "left")); // reaching out: clipped
  d.slices.list.push_back(stored(3, {50, 0, 100, 50}));
  d.slices.list.push_back(stored(4, {50, 0, 100, 100})); // same corner as 3: after it
  const auto list = doc::resolved_slices(d);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].id, 2u);
  EXPECT_EQ(list[0].rect, (IntRect{0, 0, 50, 100}));
  EXPECT_EQ(list[0].name, "left");
  EXPECT_EQ(list[1].id, 3u);
  EXPECT_EQ(list[1].name, "a_02");
  EXPECT_EQ(list[2].id, 4u);
}

TEST(ResolvedSlices, NumbersPadToTwoDigitsAtLeast) {
  auto d = canvas("x", 120, 1);
  for (std::int32_t i = 0; i < 110; ++i)
    d.slices.list.push_back(stored(static_cast<std::uint32_t>(i), {i, 0, i + 1, 1}));
  const auto list = doc::resolved_slices(d);
  ASSERT_EQ(list.size(), 111u);
  EXPECT_EQ(list[0].name, "x_01");
  EXPECT_EQ(list[99].name, "x_100");
  EXPECT_EQ(list[110].rect, (IntRect{110, 0, 120, 1}));
}

TEST(SliceAutofill, MergesEqualRunsVertically) {
  const IntRect canvas_rect{0, 0, 10, 10};
  EXPECT_EQ(doc::slice_autofill(canvas_rect, {}), (std::vector<IntRect>{canvas_rect}));
  EXPECT_TRUE(doc::slice_autofill({5, 5, 5, 9}, {}).empty());
  const std::vector<IntRect> two{{0, 0, 5, 5}, {5, 5, 10, 10}};
  EXPECT_EQ(doc::slice_autofill(canvas_rect, two),
            (std::vector<IntRect>{{5, 0, 10, 5}, {0, 5, 5, 10}}));
  const std::vector<IntRect> all{{-5, -5, 50, 50}};
  EXPECT_TRUE(doc::slice_autofill(canvas_rect, all).empty());
}

TEST(SliceNameBase, StemRules) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"My Photo.final.png", "My_Photo_final"},
      {".png", "Untitled"},
      {"", "Untitled"},
      {"no-dot", "no-dot"},
      {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.tif", "caf\xC3\xA9_\xE6\x97\xA5\xE6\x9C\xAC"},
      {"a\xE2\x82\xAC\xC2\xB2.png", "a_\xC2\xB2"}, // euro sign replaced, superscript two kept
      {"bad\xFFname.png", "bad_name"},
  };
  for (const auto &[name, stem] : cases)
    EXPECT_EQ(doc::slice_name_base(canvas(name, 1, 1)), stem) << name;
}

} // namespace
