// The brush key lookups: positions in declaration order, second spellings, exact case and the
// skip value of each record.

#include "settings/brush_field_lookup.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using namespace settings;

TEST(BrushFieldLookup, PositionsSpellingsAndSkipValues) {
  struct Case {
    std::size_t (*lookup)(std::string_view) noexcept;
    std::string_view first, last;
    // The number of fields, which is also what the lookup returns for a key it does not know.
    std::size_t count;
  };
  // Adding a field to a record changes its count here, and its last key too if the field goes at
  // the end.
  const Case cases[] = {
      {brush_fields_settings, "size", "seed", 35},
      {brush_fields_control, "jitter", "curve", 5},
      {brush_fields_tip_shape, "enabled", "brushProjection", 8},
      {brush_fields_scattering, "enabled", "countJitter", 5},
      {brush_fields_texture, "enabled", "depthJitter", 10},
      {brush_fields_dual_brush, "enabled", "flip", 12},
      {brush_fields_color_dynamics, "enabled", "purity", 7},
      {brush_fields_transfer, "enabled", "mix", 5},
      {brush_fields_sections, "shapeDynamics", "protectTexture", 12},
      {brush_fields_pen_overrides, "enabled", "overridePressure", 8},
      {brush_fields_smoothing, "enabled", "adjustForZoom", 6},
      {brush_fields_mixer, "wet", "sampleAllLayers", 5},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.lookup(c.first), 0u) << c.first;
    // Positions start at 0, so the last of the five control fields, "curve", is at 4 and an
    // unknown key gives 5.
    EXPECT_EQ(c.lookup(c.last), c.count - 1) << c.last;
    EXPECT_EQ(c.lookup("nothing"), c.count) << c.first;
    EXPECT_EQ(c.lookup(""), c.count) << c.first;
  }
  // Both spellings must land on one position, or the same field could be taken for two different
  // ones.
  EXPECT_EQ(brush_fields_settings("pressureSize"), 6u);
  EXPECT_EQ(brush_fields_settings("pressure_size"), 6u);
  EXPECT_EQ(brush_fields_settings("pressureOpacity"), 7u);
  EXPECT_EQ(brush_fields_settings("pressure_opacity"), 7u);
  // A capital letter makes the key unknown, hence the skip value 35 rather than position 0.
  EXPECT_EQ(brush_fields_settings("Size"), 35u);
  EXPECT_EQ(brush_fields_texture("mode"), 7u);
  EXPECT_EQ(brush_fields_dual_brush("tip"), 2u);
}

} // namespace
