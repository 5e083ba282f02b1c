#include "doc/blending.hpp"

#include <gtest/gtest.h>

namespace {

using doc::BlendIfChannel;

TEST(BlendModeNames, RoundTripEveryMode) {
  for (int i = 0; i < color::kBlendModeCount; ++i) {
    const auto mode = static_cast<doc::BlendMode>(i);
    EXPECT_EQ(doc::parse_blend_mode_name(doc::blend_mode_name(mode)), mode);
  }
  EXPECT_EQ(doc::blend_mode_name(doc::BlendMode::PaintNetColorDodge), "PaintNetColorDodge");
  EXPECT_EQ(doc::blend_mode_name(doc::BlendMode::LighterColor), "LighterColor");
  EXPECT_EQ(doc::parse_blend_mode_name("normal"), std::nullopt);
}

TEST(SetBlendIfChannel, PadsWithDefaultsAndTrimsTrailingDefaults) {
  BlendIfChannel custom;
  custom.underlying.black = {10, 40};
  std::vector<BlendIfChannel> ranges;

  doc::set_blend_if_channel(ranges, 2, custom);
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ(ranges[0], BlendIfChannel{});
  EXPECT_EQ(ranges[1], BlendIfChannel{});
  EXPECT_EQ(ranges[2], custom);
  EXPECT_FALSE(doc::blend_if_is_default({ranges}));

  doc::set_blend_if_channel(ranges, 2, BlendIfChannel{});
  EXPECT_TRUE(ranges.empty());

  doc::set_blend_if_channel(ranges, 0, BlendIfChannel{});
  EXPECT_TRUE(ranges.empty());
  EXPECT_TRUE(doc::blend_if_is_default({ranges}));
}

TEST(SetBlendIfChannel, DefaultInTheMiddleStays) {
  BlendIfChannel custom;
  custom.this_layer.white = {200, 255};
  std::vector<BlendIfChannel> ranges;
  doc::set_blend_if_channel(ranges, 0, custom);
  doc::set_blend_if_channel(ranges, 1, custom);
  doc::set_blend_if_channel(ranges, 0, BlendIfChannel{});
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[1], custom);
}

TEST(BlendIfIsDefault, ExplicitDefaultEntriesCountAsDefault) {
  EXPECT_TRUE(doc::blend_if_is_default({{BlendIfChannel{}, BlendIfChannel{}}}));
}

TEST(ParseKnockout, AsciiCaseInsensitiveExactWords) {
  EXPECT_EQ(doc::parse_knockout("Deep"), doc::Knockout::Deep);
  EXPECT_EQ(doc::parse_knockout("sHaLLoW"), doc::Knockout::Shallow);
  EXPECT_EQ(doc::parse_knockout("NONE"), doc::Knockout::None);
  EXPECT_EQ(doc::parse_knockout("deep "), std::nullopt);
  EXPECT_EQ(doc::parse_knockout(""), std::nullopt);
  EXPECT_EQ(doc::parse_knockout("de"), std::nullopt);
}

TEST(AdvancedBlending, Defaults) {
  const doc::AdvancedBlending a;
  EXPECT_EQ(a.knockout, doc::Knockout::None);
  EXPECT_FALSE(a.blendInterior);
  EXPECT_TRUE(a.blendClipped);
  EXPECT_TRUE(a.transparencyShapes);
  EXPECT_FALSE(a.layerMaskHidesEffects);
  EXPECT_FALSE(a.vectorMaskHidesEffects);
}

} // namespace
