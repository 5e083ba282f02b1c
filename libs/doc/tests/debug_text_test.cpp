#include "doc/debug_text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::HasSubstr;
using testing::StartsWith;

TEST(DebugText, NamesTheTypeAndFieldsInDeclarationOrder) {
  EXPECT_EQ(doc::debug_text(doc::Adjustment{doc::Threshold{0.5f}}), "Threshold { level: 0.5 }");
  EXPECT_EQ(doc::debug_text(doc::Adjustment{doc::Invert{}}), "Invert");
  EXPECT_EQ(doc::debug_text(doc::Adjustment{doc::Vibrance{10, -5}}),
            "Vibrance { vibrance: 10, saturation: -5 }");
  const auto levels = doc::debug_text(doc::Adjustment{doc::Levels{}});
  EXPECT_THAT(levels, StartsWith("Levels { master: LevelsChannel { in_black: 0, in_white: 1"));
  EXPECT_THAT(levels, HasSubstr("space: Rgb"));
  EXPECT_LT(levels.find("per_channel"), levels.find("space"));
}

TEST(DebugText, KindsWithOnePayloadWrapIt) {
  doc::Shadow shadow;
  shadow.common.blend = doc::BlendMode::Multiply;
  const auto text = doc::debug_text(doc::Effect{doc::DropShadow{shadow}});
  EXPECT_THAT(text, StartsWith("DropShadow(Shadow { common: FxCommon { enabled: true, blend: "
                               "Multiply, opacity: 1 }, color: Color { mode: Rgb"));
  EXPECT_THAT(text, HasSubstr("contour: Linear"));
  EXPECT_EQ(text.back(), ')');
  EXPECT_THAT(doc::debug_text(doc::Fill{doc::SolidFill{}}), StartsWith("Solid(Color {"));
  doc::Effects effects;
  effects.items.push_back(doc::BevelEmboss{});
  EXPECT_THAT(doc::debug_text(effects), HasSubstr("items: [BevelEmboss(Bevel { enabled: true"));
  EXPECT_THAT(doc::debug_text(effects), HasSubstr("psd_raw: None, reference: None }"));
}

} // namespace
