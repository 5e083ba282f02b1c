#include "engine/presets_startup.hpp"

#include <gtest/gtest.h>

namespace {

TEST(PresetsStartup, CloneSourcesAndOverlayStartAtTheirDefaults) {
  const auto state = engine::preset_state_new();
  ASSERT_EQ(state->clone_sources.size(), 5u);
  for (const engine::CloneSource &slot : state->clone_sources) {
    EXPECT_FALSE(slot.source);
    EXPECT_FALSE(slot.anchor);
    EXPECT_FALSE(slot.layer);
    EXPECT_EQ(slot.width, 100);
    EXPECT_EQ(slot.height, 100);
    EXPECT_EQ(slot.rotation, 0);
    EXPECT_FALSE(slot.flipH || slot.flipV || slot.linked);
  }
  EXPECT_EQ(state->active_clone_source, 0u);
  const engine::CloneOverlay &overlay = state->clone_overlay;
  EXPECT_EQ(overlay.blend_mode, "normal");
  EXPECT_EQ(overlay.opacity, 100.0f);
  EXPECT_TRUE(overlay.show && overlay.clipped && overlay.auto_hide);
  EXPECT_FALSE(overlay.invert);
}

TEST(PresetsStartup, EachRecordIsItsOwn) {
  const auto first = engine::preset_state_new();
  const auto second = engine::preset_state_new();
  EXPECT_EQ(*first, *second);
  first->clone_sources[2].rotation = 45;
  first->active_clone_source = 2;
  EXPECT_EQ(second->clone_sources[2].rotation, 0);
  EXPECT_EQ(second->active_clone_source, 0u);
}

} // namespace
