// Layer mask and clipping mask commands by id and JSON parameters: which layers get or lose a
// mask, the mask record and its sample format, density and feather, the enable and link
// toggles, the clipped flags, and the refusals.

#include "structure_session.hpp"

#include "engine/history.hpp"

#include "layer_cmds/effects_transfer.hpp"
#include "layer_cmds/layer_mask_commands.hpp"

#include "raster/region.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using structure_test::StructureSession;
using testing_support::HasErrorContaining;
using testing_support::HasErrorText;
using testing_support::HasValue;

// One letter per layer, bottom first: "m" with a mask, "-" without.
std::string mask_text(StructureSession &s) {
  std::string out;
  for (const auto &flat : doc::flatten_layers(s.doc()))
    out += flat.layer->mask ? 'm' : '-';
  return out;
}

// Each case gives some layers a mask, selects, runs one command and compares which layers have a
// mask and how the tree reads. The tree matters because a Background that takes a mask turns into
// an ordinary layer and is renamed.
TEST(LayerMaskCommands, AddAndDeleteTargets) {
  struct Case {
    const char *what;
    const char *tree;
    const char *active;
    // Layers selected in addition to the active one.
    std::vector<std::string> selected;
    std::vector<std::string> masked; // layers that already have a mask
    const char *command;
    json params;
    const char *masks;
    const char *tree_after;
  };
  // With several layers selected, those that cannot take a mask are passed over: of Background, A
  // and B, the Background stays as it is, A keeps the mask it had and B gets a new one, which
  // reads "-mm". A single target is treated differently, as a Background is converted and an
  // existing mask is replaced.
  const Case cases[] = {
      {"the active layer",
       "A B",
       "B",
       {},
       {},
       "layer.layerMask.revealAll",
       json::object(),
       "-m",
       "A B"},
      {"the Background becomes Layer 0",
       "Background A",
       "Background",
       {},
       {},
       "layer.layerMask.hideAll",
       json::object(),
       "m-",
       "Layer_0 A"},
      {"of several only those that can take one",
       "Background A B",
       "B",
       {"Background", "A"},
       {"A"},
       "layer.layerMask.hideAll",
       json::object(),
       "-mm",
       "Background A B"},
      {"a named layer's mask is replaced",
       "A B",
       "B",
       {},
       {"A"},
       "layer.layerMask.revealAll",
       {{"layer", "A"}},
       "m-",
       "A B"},
      {"delete", "A B", "B", {}, {"B"}, "layer.layerMask.delete", json::object(), "--", "A B"},
      {"delete without a mask still records",
       "A B",
       "B",
       {},
       {},
       "layer.layerMask.delete",
       json::object(),
       "--",
       "A B"},
  };
  for (const Case &c : cases) {
    StructureSession s(c.tree);
    // Masks are put in place directly on the layers, so they are there before the command sees the
    // selection.
    for (const auto &name : c.masked)
      s.edit_layer(name).mask = doc::new_mask();
    s.select(c.active, c.selected);
    // These commands return null on success, also when there was no mask to delete.
    ASSERT_THAT(s.run(c.command, c.params), HasValue(json())) << c.what;
    EXPECT_EQ(mask_text(s), c.masks) << c.what;
    EXPECT_EQ(s.tree(), c.tree_after) << c.what;
  }
  // Both selected layers already have a mask, so nothing is left to act on. The command then fails
  // instead of replacing the masks as it does for one named layer.
  StructureSession s("A B");
  s.edit_layer("A").mask = doc::new_mask();
  s.edit_layer("B").mask = doc::new_mask();
  s.select("B", {"A"});
  EXPECT_THAT(s.run("layer.layerMask.revealAll"),
              HasErrorContaining("none of the selected layers can take a layer mask"));
}

// A mask made in a 16-bit document must be 16-bit too. The document is built here because the test
// needs another sample format than the session's.
TEST(LayerMaskCommands, MasksTakeTheDocumentsSampleFormat) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  engine::add_document(
      engine, doc::new_document("D", 8, 8, color::ColorMode::Rgb, color::SampleFormat::U16));
  ASSERT_THAT(engine::execute_and_wait(engine, "layer.new.layer", json::object()), HasValue());
  ASSERT_THAT(engine::execute_and_wait(engine, "layer.layerMask.revealAll", json::object()),
              HasValue());
  // The new layer is on top, hence the back of the list.
  const doc::Mask &mask = *engine::active_entry(engine)->state->layers.back().mask;
  EXPECT_EQ(mask.surface.format.sample, color::SampleFormat::U16);
  // Two bytes of 0xff are the full 16-bit value, 65535. A mask that reveals all is this default
  // pixel alone, so it needs no tiles.
  EXPECT_EQ(mask.surface.default_pixel, (std::vector<std::uint8_t>{0xff, 0xff}));
  EXPECT_TRUE(mask.surface.tiles.empty());
}

// The selection becomes the mask and is gone from the document in the same step, so a single undo
// brings it back.
TEST(LayerMaskCommands, RevealSelectionTakesTheSelectionAndDeselects) {
  StructureSession s("A");
  doc::Selection selection;
  selection.surface = raster::new_surface(engine_test::rgba8_grey());
  // The value 0.5 makes a partly selected area, which would show if the command turned the
  // selection into plain on and off.
  raster::fill_rect(selection.surface, {2, 2, 6, 6}, std::vector<float>{0.5f});
  // The selection is planted in the current state directly, past the engine, so it adds no history
  // step of its own.
  const_cast<doc::Document &>(s.doc()).selection = selection;
  ASSERT_THAT(s.run("layer.layerMask.revealSelection"), HasValue());
  EXPECT_FALSE(s.doc().selection);
  const doc::Mask &mask = *s.layer("A").mask;
  // The stored tiles compare equal, so the partial values reach the mask unchanged.
  EXPECT_EQ(mask.surface.tiles.begin()->second, selection.surface.tiles.begin()->second);
  ASSERT_TRUE(engine::undo(s.engine));
  EXPECT_TRUE(s.doc().selection);
  EXPECT_THAT(StructureSession("A").run("layer.layerMask.revealSelection"),
              HasErrorContaining("no selection"));
}

// The command speaks in percent while the mask stores a fraction, so a density of 50 is reported
// as 50 and held as 0.5.
TEST(LayerMaskCommands, DensityAndFeather) {
  StructureSession s("A");
  s.edit_layer("A").mask = doc::new_mask();
  s.select("A");
  const json id = s.ids.at("A");
  ASSERT_THAT(s.run("layer.layerMask.edit", {{"density", 50}}),
              HasValue(json{{"layer", id}, {"density", 50.0f}, {"feather", 0.0f}}));
  EXPECT_EQ(s.layer("A").mask->density, 0.5f);
  // Giving the density the mask already has succeeds but must not add a history step, so the count
  // is taken before the second run.
  const std::size_t steps = engine::history_list(s.entry().history).size();
  ASSERT_THAT(s.run("layer.layerMask.edit", {{"density", 50}}), HasValue());
  EXPECT_EQ(engine::history_list(s.entry().history).size(), steps);
  // Negative zero compares equal to zero, so it passes the lower limit of the range and is not
  // refused as a negative feather.
  ASSERT_THAT(s.run("layer.layerMask.edit", {{"feather", -0.0}}), HasValue());
  // Values just outside the range, a number given as text, a call with nothing to change, another
  // document's id and a layer given by name. Each has its own text, so a caller can tell which
  // parameter was wrong.
  const struct {
    json params;
    const char *error;
  } refusals[] = {
      {{{"density", 100.5}},
       "invalid parameters for `layer.layerMask.edit`: `density` must be a finite number within "
       "0..100"},
      {{{"feather", -1}}, "`feather` must be a finite number within 0..1000"},
      {{{"feather", "2"}}, "`feather` must be a finite number within 0..1000"},
      {json::object(), "density or feather is required"},
      {{{"density", 1}, {"document", 12345678}}, "the target document is no longer active"},
      {{{"density", 1}, {"layer", "A"}}, "`layer` must be an unsigned layer id"},
  };
  for (const auto &r : refusals)
    EXPECT_THAT(s.run("layer.layerMask.edit", r.params), HasErrorContaining(r.error)) << r.params;
  // The parameters are fine here and the layer exists, but it has no mask to edit.
  StructureSession bare("A");
  EXPECT_THAT(bare.run("layer.layerMask.edit", {{"density", 1}, {"layer", bare.ids.at("A")}}),
              HasErrorContaining("the target layer has no pixel mask"));
}

// Calls the commit function directly, below the command. The range check and the skipping of
// unchanged values belong to the command, so a caller of this function has to do both itself.
TEST(LayerMaskCommands, EditCommitStoresAsGivenAsOneStep) {
  StructureSession s("A B");
  s.edit_layer("A").mask = doc::new_mask();
  // Painting gives the mask a tile, so the test can show further down that the pixels were left
  // alone.
  raster::fill_rect(s.edit_layer("A").mask->surface, {0, 0, 3, 3}, std::vector<float>{1});
  const raster::TilePtr tile = s.layer("A").mask->surface.tiles.begin()->second;
  const engine::DocState before = s.entry().state;
  // the same values as the mask's still make a step: the command is what avoids the call
  ASSERT_THAT(engine::commit_layer_mask_edit(s.engine, s.ids.at("A"), 1.0f, 0.0f), HasValue());
  // Both values lie outside what the command accepts, 0..1 for the density as a fraction and 0 or
  // more for the feather.
  ASSERT_THAT(engine::commit_layer_mask_edit(s.engine, s.ids.at("A"), 1.7f, -3.0f), HasValue());
  EXPECT_EQ(engine::history_list(s.entry().history).back(), "Edit Layer Mask");
  // The entry the history starts with and one for each of the two commits.
  EXPECT_EQ(engine::history_list(s.entry().history).size(), 3u);
  EXPECT_EQ(s.layer("A").mask->density, 1.7f) << "stored without clamping";
  EXPECT_EQ(s.layer("A").mask->feather, -3.0f);
  // Density and feather are stored beside the mask's pixels, so editing them leaves the tile as it
  // was.
  EXPECT_EQ(s.layer("A").mask->surface.tiles.begin()->second, tile);
  ASSERT_TRUE(engine::undo(s.engine));
  ASSERT_TRUE(engine::undo(s.engine));
  EXPECT_EQ(s.entry().state, before);

  // A vector mask does not count as a pixel mask. The state is noted after this edit, so the
  // comparison below covers the two failing commits alone.
  s.edit_layer("B").vector_mask = doc::VectorMask{};
  const engine::DocState unmasked = s.entry().state;
  EXPECT_THAT(engine::commit_layer_mask_edit(s.engine, s.ids.at("B"), 0.5f, 1.0f),
              HasErrorText("invalid parameters for `layer.layerMask.edit`: the target layer has "
                           "no pixel mask"));
  EXPECT_THAT(engine::commit_layer_mask_edit(s.engine, 987654321, 0.5f, 1.0f),
              HasErrorContaining("no such layer"));
  // A refused commit leaves the state itself in place, not merely an equal layer tree.
  EXPECT_EQ(s.entry().state, unmasked);
  // The helper puts the command's usual prefix in front of the bare reason, so direct callers and
  // the command report errors in one form.
  EXPECT_EQ(engine::layer_mask_edit_error("x").display(),
            "invalid parameters for `layer.layerMask.edit`: x");
}

// A boolean sets the flag and anything else toggles it. The mask starts enabled: no parameter
// gives false, an explicit false leaves it false, and the text "no" is not a boolean, so it
// toggles back to true.
TEST(LayerMaskCommands, EnableAndLinkToggle) {
  StructureSession s("A");
  s.edit_layer("A").mask = doc::new_mask();
  ASSERT_THAT(s.run("layer.layerMask.enabled"), HasValue(json{{"enabled", false}}));
  ASSERT_THAT(s.run("layer.layerMask.enabled", {{"enabled", false}}),
              HasValue(json{{"enabled", false}}));
  ASSERT_THAT(s.run("layer.layerMask.enabled", {{"enabled", "no"}}),
              HasValue(json{{"enabled", true}}));
  // A new mask starts out linked, so the first toggle unlinks it.
  ASSERT_THAT(s.run("layer.layerMask.linked"), HasValue(json{{"linked", false}}));
  EXPECT_EQ(engine::history_list(s.entry().history).back(), "Link/Unlink Layer Mask");
  EXPECT_THAT(StructureSession("A").run("layer.layerMask.linked"),
              HasErrorContaining("the active layer has no layer mask"));
}

// The tree text marks a clipped layer with a star, so a case can compare all flags at once. The
// result lists the layers the command acted on, bottom to top.
TEST(LayerMaskCommands, ClippingFlags) {
  struct Case {
    const char *what;
    const char *tree;
    const char *active;
    std::vector<std::string> selected;
    const char *command;
    json params;
    const char *expected;
    // The names behind the ids expected in the result; a layer can be listed although its flag did
    // not change.
    std::vector<std::string> listed;
  };
  // The lowest selected layer serves as the base and stays unclipped when several are selected,
  // while a single one is clipped itself. Releasing K2 in "B K1* K2* K3*" also releases K3 above
  // it, but K1 below stays clipped. An explicit null for `layer` narrows the command to the active
  // layer, so the selected K1 keeps its flag.
  const Case cases[] = {
      {"the selected layers but the lowest clip",
       "A B C",
       "C",
       {"A", "B"},
       "layer.createClippingMask",
       json::object(),
       "A B* C*",
       {"B", "C"}},
      {"one layer clips itself",
       "A B",
       "B",
       {},
       "layer.createClippingMask",
       json::object(),
       "A B*",
       {"B"}},
      {"the bottom layer is flagged too",
       "A B",
       "B",
       {},
       "layer.createClippingMask",
       {{"layer", "A"}},
       "A* B",
       {"A"}},
      {"release takes the clipped layers above",
       "B K1* K2* K3*",
       "K2",
       {},
       "layer.releaseClippingMask",
       json::object(),
       "B K1* K2 K3",
       {"K2", "K3"}},
      {"a base alone releases nothing",
       "B K*",
       "B",
       {},
       "layer.releaseClippingMask",
       json::object(),
       "B K*",
       {"B"}},
      {"null acts on the active layer only",
       "A K1* K2*",
       "K2",
       {"K1"},
       "layer.releaseClippingMask",
       {{"layer", nullptr}},
       "A K1* K2",
       {"K2"}},
  };
  for (const Case &c : cases) {
    StructureSession s(c.tree);
    s.select(c.active, c.selected);
    // Names are turned into ids here because ids exist only once the session has built its layers.
    json listed = json::array();
    for (const auto &name : c.listed)
      listed.push_back(s.ids.at(name));
    ASSERT_THAT(s.run(c.command, c.params), HasValue(json{{"layers", listed}})) << c.what;
    EXPECT_EQ(s.tree(), c.expected) << c.what;
  }
}

// Follows one layer from transparency to mask and back: the alpha moves into a new mask, the mask
// is then applied to the pixels again, and last come a disabled mask and a locked layer.
TEST(LayerMaskCommands, MasksFromAndIntoPixels) {
  StructureSession s("A B");
  raster::Surface &pixels = engine_test::surface_of(s.edit_layer("A"));
  raster::fill_rect(pixels, {0, 0, 4, 4}, std::vector<float>{1, 0, 0, 0.25f});
  s.select("A");
  ASSERT_THAT(s.run("layer.layerMask.fromTransparency"), HasValue(json()));
  const doc::Layer &opaque = s.layer("A");
  std::vector<float> pixel(4), mask(1);
  raster::read_pixel_f32(engine_test::surface_of(opaque), 1, 1, pixel);
  raster::read_pixel_f32(opaque.mask->surface, 1, 1, mask);
  // The layer is now opaque and the red is unchanged. Its former alpha is found in the mask alone.
  EXPECT_EQ(pixel, (std::vector<float>{1, 0, 0, 1}));
  // An alpha of 0.25 is 63.75 in 8 bits and is stored as 64.
  EXPECT_EQ(mask[0], 64.0f / 255);
  // This point was not painted, so the mask hides it.
  raster::read_pixel_f32(opaque.mask->surface, 8, 8, mask);
  EXPECT_EQ(mask[0], 0.0f);

  // Density weakens the mask before it is applied. At half density the hiding part, 1 - 64/255 or
  // about 0.749, is halved, which leaves an alpha of about 0.625.
  s.edit_layer("A").mask->density = 0.5f;
  ASSERT_THAT(s.run("layer.layerMask.apply"), HasValue(json()));
  EXPECT_FALSE(s.layer("A").mask);
  raster::read_pixel_f32(engine_test::surface_of(s.layer("A")), 1, 1, pixel);
  EXPECT_NEAR(pixel[3], 1 - (1 - 64.0f / 255) * 0.5f, 0.003f);
  EXPECT_EQ(engine::history_list(s.entry().history).back(), "Apply Layer Mask");

  // Applying a disabled mask succeeds and leaves the tiles as they were.
  s.edit_layer("A").mask = doc::new_mask();
  s.edit_layer("A").mask->enabled = false;
  const auto before = engine_test::surface_of(s.layer("A")).tiles;
  ASSERT_THAT(s.run("layer.layerMask.apply"), HasValue());
  EXPECT_EQ(engine_test::surface_of(s.layer("A")).tiles, before);

  // A lock on the pixels stops the command before it changes anything, so the mask must still be
  // there afterwards.
  s.edit_layer("A").mask = doc::new_mask();
  s.edit_layer("A").locks.pixels = true;
  EXPECT_THAT(s.run("layer.layerMask.apply"),
              HasErrorContaining("Could not complete your request because the layer \"A\" is "
                                 "locked"));
  EXPECT_TRUE(s.layer("A").mask);
}

// The alpha must travel without the colours being converted on the way, so the cases use layers in
// other colour modes and depths, one of them without alpha.
TEST(LayerMaskCommands, TransparencyMovesInTheSurfacesOwnChannels) {
  const struct {
    color::PixelFormat format;
    // One value per sample in the order of the format, with the alpha last where there is one.
    std::vector<float> colour;
  } cases[] = {
      {{color::ColorMode::Cmyk, color::SampleFormat::U8, true}, {0.1f, 0.2f, 0.6f, 0.9f, 0.5f}},
      {{color::ColorMode::Lab, color::SampleFormat::U16, true}, {0.9f, 0.1f, 0.95f, 0.5f}},
      {{color::ColorMode::Rgb, color::SampleFormat::U8, false}, {0.2f, 0.4f, 0.6f}},
  };
  for (const auto &c : cases) {
    StructureSession s("A B");
    raster::Surface pixels = raster::new_surface(c.format);
    raster::fill_rect(pixels, {1, 1, 3, 4}, c.colour);
    // The layer's surface is replaced as a whole, so its format can differ from that of the
    // session's document.
    engine_test::surface_of(s.edit_layer("A")) = pixels;
    s.select("A");
    const engine::DocState before = s.entry().state;
    ASSERT_THAT(s.run("layer.layerMask.fromTransparency"), HasValue());
    const doc::Layer &masked = s.layer("A");
    std::vector<float> after(c.format.samples_per_pixel()), stored(after.size()), mask(1);
    // The reference is read back from the surface and not taken from the case, because storing
    // rounds: 0.5 is 127.5 in 8 bits and has no exact value there.
    raster::read_pixel_f32(pixels, 2, 2, stored);
    raster::read_pixel_f32(engine_test::surface_of(masked), 2, 2, after);
    // the colour channels come back exactly as stored; only alpha goes into the mask
    for (std::size_t i = 0; i < c.format.color_channels(); ++i)
      EXPECT_EQ(after[i], stored[i]) << i;
    raster::read_pixel_f32(masked.mask->surface, 2, 2, mask);
    // Without an alpha channel the painted area counts as opaque, so the mask is full there.
    EXPECT_NEAR(mask[0], c.format.alpha ? 0.5f : 1.0f, 1.0f / 255);
    raster::read_pixel_f32(masked.mask->surface, 0, 0, mask);
    EXPECT_EQ(mask[0], 0.0f) << "outside the painted area the mask hides";
    // There is no alpha to set to opaque either, so the pixels must be left as they were.
    if (!c.format.alpha) {
      EXPECT_EQ(engine_test::surface_of(masked).tiles, pixels.tiles);
    }

    ASSERT_THAT(s.run("layer.layerMask.apply"), HasValue());
    raster::read_pixel_f32(engine_test::surface_of(s.layer("A")), 2, 2, after);
    for (std::size_t i = 0; i < c.format.color_channels(); ++i)
      EXPECT_EQ(after[i], stored[i]) << i;
    // The layer was made opaque and the mask held its alpha, so applying one to the other gives
    // the old 0.5 back, give or take one 8-bit step.
    if (c.format.alpha) {
      EXPECT_NEAR(after.back(), 0.5f, 1.0f / 255);
    }
    // One undo for the apply and one for the mask. The comparison is with the state noted before
    // both.
    ASSERT_TRUE(engine::undo(s.engine));
    ASSERT_TRUE(engine::undo(s.engine));
    EXPECT_EQ(s.entry().state, before);
  }
}

// Uses the Background to show two effects at once: it becomes an ordinary layer, and the mask is
// the inverse of the selection.
TEST(LayerMaskCommands, HideSelectionInvertsTheSelection) {
  StructureSession s("Background B");
  doc::Selection selection;
  selection.surface = raster::new_surface(engine_test::rgba8_grey());
  raster::fill_rect(selection.surface, {2, 2, 6, 6}, std::vector<float>{1});
  const_cast<doc::Document &>(s.doc()).selection = selection;
  s.select("Background");
  // A null `layer` stands for the active layer, here the Background.
  ASSERT_THAT(s.run("layer.layerMask.hideSelection", {{"layer", nullptr}}), HasValue());
  EXPECT_EQ(s.tree(), "Layer_0 B");
  EXPECT_FALSE(s.doc().selection);
  std::vector<float> inside(1), outside(1);
  raster::read_pixel_f32(s.doc().layers.front().mask->surface, 3, 3, inside);
  // This point is far outside the selected 2..6 square, where the inverted selection must reveal.
  raster::read_pixel_f32(s.doc().layers.front().mask->surface, 9, 9, outside);
  EXPECT_EQ(inside[0], 0.0f);
  EXPECT_EQ(outside[0], 1.0f);
}

} // namespace

namespace {

using structure_test::StructureSession;

// Moves first one effect and then a whole style from A to B. The source loses what was moved, and
// the target is switched on even if its effects were off before.
TEST(EffectsTransfer, OneEffectReplacesItsKindAndWholeStylesMove) {
  StructureSession s("A B");
  doc::Layer &a = s.edit_layer("A");
  a.effects.items = {doc::DropShadow{}, doc::Stroke{}};
  // The raw block goes with the effects as they stand. It has to be dropped once the list changes,
  // as it would otherwise describe an effect that is gone.
  a.effects.psd_raw = std::make_shared<const std::vector<std::uint8_t>>(3, 1);
  doc::Layer &b = s.edit_layer("B");
  b.effects.enabled = false;
  b.effects.items = {doc::OuterGlow{}, doc::DropShadow{}};
  engine::EffectsTransfer one;
  one.style.items = {doc::DropShadow{}};
  one.target = s.ids.at("B");
  // Index 0 is the drop shadow, both in the style handed over and in A's own list.
  one.effect = 0;
  one.copy = false;
  one.source = s.ids.at("A");
  ASSERT_TRUE(engine::transfer_layer_effects(s.engine, "Move Layer Effects", one));
  EXPECT_TRUE(s.layer("B").effects.enabled);
  // B already had a drop shadow, so it is replaced and not doubled, and the glow before it keeps
  // its place.
  ASSERT_EQ(s.layer("B").effects.items.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<doc::DropShadow>(s.layer("B").effects.items[1]));
  ASSERT_EQ(s.layer("A").effects.items.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<doc::Stroke>(s.layer("A").effects.items[0]));
  EXPECT_FALSE(s.layer("A").effects.psd_raw);

  // No effect index is set, so the whole style goes over: A's remaining stroke takes the place of
  // both effects B had.
  engine::EffectsTransfer whole;
  whole.style = s.layer("A").effects;
  whole.target = s.ids.at("B");
  whole.copy = false;
  whole.source = s.ids.at("A");
  ASSERT_TRUE(engine::transfer_layer_effects(s.engine, "Move Layer Effects", whole));
  EXPECT_EQ(s.layer("B").effects.items.size(), 1u);
  EXPECT_TRUE(s.layer("A").effects.items.empty());
  // After a whole style has been moved away the source is left empty and switched off.
  EXPECT_FALSE(s.layer("A").effects.enabled);
  EXPECT_EQ(engine::history_list(s.entry().history).back(), "Move Layer Effects");
  // The rest of the request stays as it was, so the unknown target id is what makes this call
  // fail.
  whole.target = 999999;
  const auto missing = engine::transfer_layer_effects(s.engine, "Copy Layer Effects", whole);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), engine::EngineError::no_such_layer(999999));
}

} // namespace

namespace {

// The layer has four effects and the stroke is switched off, so three layers are made. The shadow
// goes below the layer, and the inner glow and the overlay go above it, clipped so that they stay
// within its shape.
TEST(CreateLayersFromStyle, EachEnabledEffectBecomesALayer) {
  structure_test::StructureSession s("A G[Logo] B");
  raster::fill_rect(engine_test::surface_of(s.edit_layer("Logo")), {4, 4, 12, 12},
                    std::vector<float>{1, 0, 0, 1});
  doc::DropShadow shadow;
  shadow.fx.common.opacity = 0.75f;
  shadow.fx.common.blend = doc::BlendMode::Multiply;
  doc::Stroke stroke;
  stroke.fx.common.enabled = false;
  s.edit_layer("Logo").effects.items = {shadow, doc::InnerGlow{}, doc::ColorOverlay{}, stroke};
  s.select("Logo");
  ASSERT_THAT(s.run("layer.layerStyle.createLayer"),
              testing_support::HasValue(nlohmann::json{{"layers", 3}}));
  // The tree text shows an underscore where a layer's name has a space.
  EXPECT_EQ(s.tree(), "A G[Logo's_Drop_Shadow Logo Logo's_Inner_Glow* Logo's_Color_Overlay*] B");
  const doc::Layer &made = s.layer("Logo's Drop Shadow");
  // The made layer takes over the effect's own opacity and blend mode, so it shows as the effect
  // did.
  EXPECT_EQ(made.opacity, 0.75f);
  EXPECT_EQ(made.blend, doc::BlendMode::Multiply);
  EXPECT_TRUE(s.layer("Logo").effects.items.empty());
  EXPECT_EQ(s.active_name(), "Logo");
  EXPECT_EQ(engine::history_list(s.entry().history).back(), "Create Layers");

  // With the style switched off as a whole, an effect that is itself enabled does not count.
  s.edit_layer("Logo").effects.items = {doc::InnerGlow{}};
  s.edit_layer("Logo").effects.enabled = false;
  EXPECT_THAT(s.run("layer.layerStyle.createLayer"),
              testing_support::HasErrorText("the layer has no layer effects"));
}

} // namespace
