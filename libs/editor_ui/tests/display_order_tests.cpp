#include "editor_ui/display_order.hpp"

#include <gtest/gtest.h>

namespace ui {
namespace {

const std::string kShalom = "שלום";   // Hebrew
const std::string kOlam = "עולם";     // Hebrew
const std::string kMarhaba = "مرحبا"; // Arabic
const std::string kAlam = "عالم";     // Arabic

TEST(DisplayOrder, TextWithoutRightToLeftIsBorrowed) {
  for (const std::string_view text : {std::string_view(""), std::string_view("Layer 1 (copy)")})
    for (const bool ltr : {true, false}) {
      const DisplayText out = display_order(text, ltr);
      EXPECT_TRUE(out.borrowed());
      EXPECT_EQ(out.view().data(), text.data());
    }
}

TEST(DisplayOrder, RightToLeftWordsSwapWhileEachWordKeepsItsOrder) {
  EXPECT_EQ(display_order(kShalom, false).view(), kShalom);
  EXPECT_EQ(display_order(kShalom + " " + kOlam, false).view(), kOlam + " " + kShalom);
  // The digit is a left-to-right run of its own and each lone bracket is mirrored.
  EXPECT_EQ(display_order(kShalom + " (1)", false).view(), "(1) " + kShalom);
  // A guillemet standing alone between right-to-left words is mirrored too.
  EXPECT_EQ(display_order(kShalom + " « " + kOlam, false).view(), kOlam + " » " + kShalom);
}

TEST(DisplayOrder, BaseDirectionDecidesRunOrder) {
  // Words of an RTL run swap under either base; with a left-to-right base a following Latin
  // run stays on the right.
  const std::string mixed = kMarhaba + " " + kAlam + " abc";
  EXPECT_EQ(display_order(mixed, true).view(), kAlam + " " + kMarhaba + " abc");
  EXPECT_EQ(display_order(mixed, false).view(), "abc " + kAlam + " " + kMarhaba);
}

TEST(DisplayOrder, ParagraphsKeepTheirLogicalOrder) {
  const std::string text = kMarhaba + " " + kAlam + "\nLatin line";
  const DisplayText out = display_order(text, false);
  EXPECT_EQ(out.view(), kAlam + " " + kMarhaba + "\nLatin line");
  EXPECT_EQ(out.view().size(), text.size());
}

} // namespace
} // namespace ui
