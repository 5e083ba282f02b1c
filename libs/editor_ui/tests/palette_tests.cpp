/*
 * Checks the theme palettes against fixed values and against rules that hold for all themes, then
 * the lookup of a theme by name. Each palette stores its own index, so the Theme enum and the
 * palettes must stay in the same order. Names match whatever their case, spaces or punctuation,
 * and some themes answer to further names as well.
 */
#include "editor_ui/palette.hpp"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(Palette, TableValuesAndFlags) {
  const Palette &pro = palette_of(Theme::Pro);
  EXPECT_EQ(pro.panel_bg, (Rgba{0x32, 0x32, 0x32, 0xff}));
  EXPECT_TRUE(pro.pill);
  EXPECT_FALSE(pro.modern);
  const Palette &classic = palette_of(Theme::Classic);
  EXPECT_TRUE(classic.bevel);
  // One sum covers all three radii: it is zero when each corner is square.
  EXPECT_EQ(classic.radius_small + classic.radius_medium + classic.radius_large, 0.0f);
  // Translucent colours are stored premultiplied as the table gives them.
  EXPECT_EQ(palette_of(Theme::Studio).accent_fill, (Rgba{0x19, 0x16, 0x2c, 0x2e}));
  EXPECT_EQ(palette_of(Theme::SoftLight).overlay_shadow, (Rgba{0, 0, 0, 0x5a}));
  EXPECT_EQ(default_palette().theme_id, 4);
  // The addresses are compared, so the default must be the table's own entry and not a copy.
  EXPECT_EQ(&default_palette(), &palette_of(Theme::Studio));
  for (std::size_t t = 0; t < kThemeCount; ++t) {
    const Palette &p = palette_of(static_cast<Theme>(t));
    EXPECT_EQ(p.theme_id, t);
    // Themes 0 to 3 and 6 have a visible tab strip; the others leave it fully transparent and are
    // the modern ones.
    const bool strip_family = t <= 3 || t == 6;
    EXPECT_EQ(p.tab_strip_bg.a != 0, strip_family) << t;
    EXPECT_EQ(p.strip_highlight.a != 0, strip_family) << t;
    EXPECT_EQ(p.modern, !strip_family) << t;
    // A premultiplied channel cannot exceed its alpha: the largest in Studio's accent fill is 0x2c
    // against 0x2e.
    for (const Rgba c : {p.accent_fill, p.shadow, p.accent_border})
      EXPECT_TRUE(c.r <= c.a && c.g <= c.a && c.b <= c.a) << t;
  }
}

TEST(Palette, ThemeNamesAndAliases) {
  const std::pair<const char *, Theme> cases[] = {
      {"PROLIGHTGRAY", Theme::ProLightGray},
      {"pro light gray", Theme::ProLightGray},
      {"pro-light (Gray)", Theme::ProLightGray},
      {"SOLARIZED", Theme::SolarizedDark},
      {"win-2000", Theme::Classic},
      {"KDE", Theme::BreezeLight},
      {"photoshop", Theme::Pro},
      {"softLight", Theme::SoftLight},
      {"Adwaita_Dark", Theme::AdwaitaDark},
      {"studio", Theme::Studio},
  };
  for (const auto &[name, theme] : cases)
    EXPECT_EQ(theme_from_name(name), theme) << name;
  // A name must match as a whole: "pro2" does not fall back to "pro", and a blank name gives no
  // theme.
  for (const char *name : {"", "pro2", "solarized light", "   "})
    EXPECT_EQ(theme_from_name(name), std::nullopt) << name;
  for (std::size_t t = 0; t < kThemeCount; ++t)
    EXPECT_EQ(theme_from_name(theme_key(static_cast<Theme>(t))), static_cast<Theme>(t));
  EXPECT_EQ(theme_key(Theme::ProMedium), "proMedium");
  EXPECT_EQ(theme_menu_label(Theme::AdwaitaDark), "Adwaita Dark Theme");
  EXPECT_TRUE(theme_is_dark(Theme::BreezeDark));
  EXPECT_FALSE(theme_is_dark(Theme::Classic));
}

} // namespace
} // namespace ui
