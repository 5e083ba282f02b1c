#include "engine/presets_startup.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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

// The built-in brush presets are one list every new record reads until it changes its own: the
// change stays in that record, and a copy taken before it keeps the list it had.
TEST(PresetsStartup, TheBuiltInBrushListIsSharedUntilChanged) {
  const auto first = engine::preset_state_new();
  const auto second = engine::preset_state_new();
  ASSERT_EQ(first->brushes.presets.json().size(), 36u);
  EXPECT_EQ(&first->brushes.presets.json(), &second->brushes.presets.json());

  const engine::PresetState before = *first;
  first->brushes.presets.edit()[0]["name"] = "Renamed";
  EXPECT_EQ(first->brushes.presets.json()[0]["name"], "Renamed");
  EXPECT_NE(second->brushes.presets.json()[0]["name"], "Renamed");
  EXPECT_NE(before.brushes.presets.json()[0]["name"], "Renamed");
  EXPECT_EQ(engine::preset_state_new()->brushes.presets, second->brushes.presets);
  EXPECT_FALSE(before == *first);

  // Once its own, the list is changed in place.
  const nlohmann::json *own = &first->brushes.presets.json();
  first->brushes.presets.edit().erase(1);
  EXPECT_EQ(&first->brushes.presets.json(), own);
  EXPECT_EQ(first->brushes.presets.json().size(), 35u);
}

} // namespace
