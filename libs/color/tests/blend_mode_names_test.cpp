#include "color/blend_mode_names.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string_view>
#include <utility>

namespace {

using color::BlendMode;

TEST(BlendModeNames, DisplayNamesDifferFromStoredNamesWhereMenusSpellThemOut) {
  const std::pair<BlendMode, std::string_view> cases[] = {
      {BlendMode::PassThrough, "Pass Through"},
      {BlendMode::LinearDodge, "Linear Dodge (Add)"},
      {BlendMode::Xor, "XOR"},
      {BlendMode::PaintNetColorBurn, "Color Burn (Paint.NET)"},
      {BlendMode::PaintNetColorDodge, "Color Dodge (Paint.NET)"},
      {BlendMode::Luminosity, "Luminosity"},
  };
  for (const auto &[mode, display] : cases)
    EXPECT_EQ(color::blend_mode_display_name(mode), display) << color::blend_mode_name(mode);
}

TEST(BlendModeNames, EveryModeHasItsOwnNamesAndParsesBack) {
  std::set<std::string_view> stored, display;
  for (int i = 0; i < color::kBlendModeCount; ++i) {
    const auto mode = static_cast<BlendMode>(i);
    EXPECT_EQ(color::parse_blend_mode_name(color::blend_mode_name(mode)), mode);
    stored.insert(color::blend_mode_name(mode));
    display.insert(color::blend_mode_display_name(mode));
  }
  EXPECT_EQ(stored.size(), std::size_t(color::kBlendModeCount));
  EXPECT_EQ(display.size(), std::size_t(color::kBlendModeCount));
  EXPECT_EQ(color::parse_blend_mode_name("Pass Through"), std::nullopt);
}

TEST(BlendModeNames, ANumberOutsideTheModesReadsAsNormal) {
  const auto stray = static_cast<BlendMode>(color::kBlendModeCount);
  EXPECT_EQ(color::blend_mode_name(stray), "Normal");
  EXPECT_EQ(color::blend_mode_display_name(stray), "Normal");
}

} // namespace
