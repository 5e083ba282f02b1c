// The clipboard commands through the real catalogue: what "edit.copy", "edit.copyMerged" and
// "edit.cut" store (bounds, alpha under a feathered selection, formats, shared tiles, whole
// layers), where "edit.paste" and "edit.pasteSpecial.pasteInPlace" put it, the new document
// "file.newFromClipboard" makes, and undo and redo of every step.

#include "structure_session.hpp"

#include "edit_cmds/clipboard_placement.hpp"

#include "engine/clipboard.hpp"
#include "engine/undo.hpp"

#include "support/expected_matchers.hpp"

#include "raster/region.hpp"
#include "raster/surface_bounds.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

namespace {

using nlohmann::json;
using structure_test::StructureSession;
using testing_support::HasErrorText;
using testing_support::HasValue;

const std::vector<float> kClipRed{1, 0, 0, 1};

// Adds direct painting, selecting and pixel reading to the session. These helpers write into the
// current document without running a command, so they leave no history step and tests can count
// the steps that commands make.
struct ClipSession : StructureSession {
  using StructureSession::StructureSession;

  void paint(const std::string &name, geom::IntRect rect, const std::vector<float> &rgba) {
    // The rectangle is not clipped here, so tests can put paint outside the canvas on purpose.
    raster::fill_rect(engine_test::surface_of(edit_layer(name)), rect, rgba);
  }
  // A selection of `value` over the rectangle, nothing elsewhere.
  void select_rect(geom::IntRect rect, float value = 1) {
    raster::Surface surface = raster::new_surface(engine_test::rgba8_grey());
    raster::fill_rect(surface, rect, std::vector<float>{value});
    // The const is cast away to edit the current state in place. The selection thus becomes part
    // of the state that the next command starts from, and undoing that command brings it back.
    auto &document = const_cast<doc::Document &>(doc());
    document.selection = doc::Selection{std::move(surface), 1, true};
  }
  std::vector<float> pixel(const std::string &name, std::int32_t x, std::int32_t y) {
    std::vector<float> out(4);
    raster::read_pixel_f32(engine_test::surface_of(layer(name)), x, y, out);
    return out;
  }
  // Clipboard pixels keep the document's coordinates, so paint copied from (6, 6) is read back at
  // (6, 6). The clipboard must be filled, because the pointer is not checked.
  std::vector<float> clip_pixel(std::int32_t x, std::int32_t y) {
    std::vector<float> out(4);
    raster::read_pixel_f32(engine.clipboard->pixels, x, y, out);
    return out;
  }
  // The reference belongs to the current clipboard content; fetch it again after a command that
  // may replace the clipboard.
  const engine::ClipboardContent &clip() { return *engine.clipboard; }
};

// The last two numbers are a width and a height, unlike geom::IntRect, which holds right and
// bottom edges.
json bounds_of(int x, int y, int w, int h) { return json{{"bounds", {x, y, w, h}}}; }

// A failed size check leaves only this helper, not the calling test. The tolerance of 0.01 is over
// two 8-bit steps, since one step is about 0.004.
void expect_pixel(const std::vector<float> &got, const std::vector<float> &want, const char *what) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_NEAR(got[i], want[i], 0.01f) << what << ", sample " << i;
}

// ---- copy ----

struct CopyCase {
  const char *what;
  std::optional<geom::IntRect> selection;
  // Used only when there is a selection.
  float coverage;
  json result;
  std::vector<float> sample; // the clipboard at (6, 6)
};

TEST(ClipboardCopy, StoresTheSelectedPaintedPixelsClippedToTheCanvas) {
  // The paint runs from 4 to 40 on a 16-pixel canvas. Without a selection it is cut at 16, giving
  // a size of 16 - 4 = 12; a selection ending at 8 leaves 8 - 4 = 4.
  const CopyCase cases[] = {
      {"no selection: the painted bounds within the canvas",
       std::nullopt,
       1,
       bounds_of(4, 4, 12, 12),
       {1, 0, 0, 1}},
      {"a selection cuts the bounds",
       geom::IntRect{0, 0, 8, 8},
       1,
       bounds_of(4, 4, 4, 4),
       {1, 0, 0, 1}},
      {"a feathered selection scales alpha, not colour",
       geom::IntRect{0, 0, 8, 8},
       0.5f,
       bounds_of(4, 4, 4, 4),
       {1, 0, 0, 0.5f}},
  };
  for (const CopyCase &c : cases) {
    ClipSession s("A", 16, 16);
    s.paint("A", {4, 4, 40, 40}, kClipRed);
    if (c.selection)
      s.select_rect(*c.selection, c.coverage);
    EXPECT_THAT(s.run("edit.copy"), HasValue(c.result)) << c.what;
    expect_pixel(s.clip_pixel(6, 6), c.sample, c.what);
    EXPECT_EQ(s.clip().resolution, std::optional<float>(72)) << c.what;
    // The recorded bounds must match the pixels actually stored, so nothing outside the reported
    // area may slip into the clipboard.
    EXPECT_EQ(raster::content_bounds(s.clip().pixels), s.clip().bounds) << c.what;
    EXPECT_FALSE(s.clip().layers) << c.what;
    EXPECT_EQ(s.entry().history.undo.size(), 0u) << c.what << ": a copy is no history step";
  }
}

TEST(ClipboardCopy, AnEmptyAreaKeepsThePreviousClipboard) {
  ClipSession s("A", 16, 16);
  s.paint("A", {0, 0, 4, 4}, kClipRed);
  ASSERT_THAT(s.run("edit.copy"), HasValue());
  // Comparing the address shows that the failed copies left the very same content in place and did
  // not swap in an equal one.
  const auto *before = s.engine.clipboard.get();
  // The selection starts at 8 and the paint ends at 4, so they share no pixel.
  s.select_rect({8, 8, 16, 16});
  EXPECT_THAT(s.run("edit.copy"), HasErrorText("Could not copy: the selected area is empty"));
  EXPECT_THAT(s.run("edit.copyMerged"), HasErrorText("Could not copy: the selected area is empty"));
  EXPECT_EQ(s.engine.clipboard.get(), before);
}

TEST(ClipboardCopy, KeepsTheLayerFormatAndAddsAlpha) {
  ClipSession s("A", 16, 16);
  const color::PixelFormat rgb16{color::ColorMode::Rgb, color::SampleFormat::U16, false};
  // Swaps in a surface with no alpha sample, which is why the fill below passes three values. Only
  // (2, 2)-(6, 6) is painted, yet the copy spans the whole selection.
  auto &content = std::get<doc::RasterContent>(s.edit_layer("A").content);
  content.surface = raster::new_surface(rgb16);
  raster::fill_rect(content.surface, {2, 2, 6, 6}, std::vector<float>{0, 0.5f, 1});
  s.select_rect({0, 0, 16, 16}, 0.25f);
  EXPECT_THAT(s.run("edit.copy"), HasValue(bounds_of(0, 0, 16, 16)))
      << "unpainted black counts once it has alpha";
  EXPECT_EQ(s.clip().pixels.format,
            (color::PixelFormat{color::ColorMode::Rgb, color::SampleFormat::U16, true}));
  expect_pixel(s.clip_pixel(3, 3), {0, 0.5f, 1, 0.25f}, "no alpha of its own: 1 x coverage");
}

// The paint ends at y = 300, part of the way through tile (0, 1), while tile (0, 0) is fully
// covered and can be used by layer and clipboard alike. Sharing is sound only as long as painting
// a layer gives it a new tile and leaves the shared one alone, which the last step checks.
TEST(ClipboardCopy, SharesWholeTilesWithTheLayer) {
  ClipSession s("A", 512, 512);
  s.paint("A", {0, 0, 512, 300}, kClipRed);
  ASSERT_THAT(s.run("edit.copy"), HasValue(bounds_of(0, 0, 512, 300)));
  const auto &layer_tiles = engine_test::surface_of(s.layer("A")).tiles;
  const auto &clip_tiles = s.clip().pixels.tiles;
  EXPECT_EQ(clip_tiles.at({0, 0}), layer_tiles.at({0, 0})) << "an interior tile is shared";
  EXPECT_NE(clip_tiles.at({0, 1}), layer_tiles.at({0, 1})) << "edge tiles are read and written";
  // Later edits of the layer never show through.
  s.paint("A", {0, 0, 8, 8}, {0, 0, 1, 1});
  expect_pixel(s.clip_pixel(1, 1), kClipRed, "after the layer changed");
}

TEST(ClipboardCopy, MergedCopiesTheVisibleComposite) {
  // In the tree text a leading minus marks a hidden layer, and layers run from bottom to top. The
  // bounds join A (0 to 4) and B (2 to 6) into 6 x 6; hidden C would have stretched them to 12.
  ClipSession s("A B -C", 16, 16);
  s.paint("A", {0, 0, 4, 4}, kClipRed);
  s.paint("B", {2, 2, 6, 6}, {0, 1, 0, 1});
  s.paint("C", {10, 10, 12, 12}, {0, 0, 1, 1});
  EXPECT_THAT(s.run("edit.copyMerged"), HasValue(bounds_of(0, 0, 6, 6)));
  expect_pixel(s.clip_pixel(1, 1), kClipRed, "A alone");
  expect_pixel(s.clip_pixel(3, 3), {0, 1, 0, 1}, "B over A");
  EXPECT_FALSE(s.clip().layers);

  // With its only layer hidden, the composite has no pixels, which gives the same error as an
  // empty selection.
  ClipSession hidden("-A", 16, 16);
  hidden.paint("A", {0, 0, 4, 4}, kClipRed);
  EXPECT_THAT(hidden.run("edit.copyMerged"),
              HasErrorText("Could not copy: the selected area is empty"));
}

TEST(ClipboardCopy, SelectedLayersAreCopiedAsLayers) {
  ClipSession s("Background G[In] Top", 16, 16);
  s.paint("Background", {0, 0, 16, 16}, {1, 1, 1, 1});
  s.paint("In", {0, 0, 4, 4}, kClipRed);
  s.edit_layer("G").visible = false;
  // Top is the active layer and the rest are selected with it. In is selected both by itself and
  // through its group G, so a plain walk over the selection would copy it twice.
  s.select("Top", {"Background", "G", "In"});
  EXPECT_THAT(s.run("edit.copy"), HasValue(bounds_of(0, 0, 16, 16)));
  ASSERT_TRUE(s.clip().layers);
  EXPECT_EQ(structure_test::tree_text(s.clip().layers->layers), "Layer_0 -G[In] Top")
      << "the group once, with its child; the Background renamed";
  const doc::Layer &copied_background = s.clip().layers->layers[0];
  // The copies keep the ids of their originals, so paste has to hand out new ones.
  // PastesCopiedLayersWithFreshIds covers that side.
  EXPECT_EQ(copied_background.id, s.ids.at("Background"));
  EXPECT_FALSE(copied_background.locks.transparency || copied_background.locks.position);
  EXPECT_TRUE(s.layer("Background").locks.transparency) << "the document keeps its Background";
  expect_pixel(s.clip_pixel(1, 1), kClipRed, "a hidden top-level copy is shown in the render");
}

TEST(ClipboardCopy, RefusesWhatHasNoPixels) {
  ClipSession s("G[In]", 16, 16);
  s.paint("In", {0, 0, 4, 4}, kClipRed);
  s.select("G");
  // The selection matters here. With one, copy needs pixels from the active layer, which a group
  // lacks; RefusesLayersNestedTooDeeply copies an active group without a selection and succeeds.
  s.select_rect({0, 0, 8, 8});
  EXPECT_THAT(s.run("edit.copy"),
              HasErrorText("command `edit.copy` is not available right now: the active layer "
                           "has no pixels"));
  EXPECT_FALSE(s.engine.clipboard);
}

TEST(ClipboardCopy, CopiesTheLayerMaskAsGrey) {
  ClipSession s("A", 16, 16);
  doc::Mask mask;
  // The mask is 1 everywhere except for the canvas area, which is 0.25, so the expected grey can
  // come only from inside the canvas.
  mask.surface = raster::new_surface_filled(engine_test::rgba8_grey(), std::vector<float>{1});
  raster::fill_rect(mask.surface, {0, 0, 16, 16}, std::vector<float>{0.25f});
  s.edit_layer("A").mask = std::move(mask);
  s.select_rect({0, 0, 4, 2});
  json expected = bounds_of(0, 0, 4, 2);
  expected["target"] = "mask";
  EXPECT_THAT(s.run("edit.copy", {{"target", "mask"}}), HasValue(expected));
  EXPECT_EQ(s.clip().pixels.format.mode, color::ColorMode::Grayscale);
  // Two samples, grey and alpha, because the clipboard surface is greyscale with alpha.
  std::vector<float> grey(2);
  raster::read_pixel_f32(s.clip().pixels, 1, 1, grey);
  expect_pixel(grey, {0.25f, 1}, "the mask value, the selection as alpha");
}

TEST(ClipboardCopy, CopiesATargetedColourChannel) {
  ClipSession s("A", 16, 16);
  s.paint("A", {0, 0, 4, 4}, {0.2f, 0.6f, 0.8f, 1});
  s.entry().channel_target = {engine::ChannelTarget::Kind::Color, 1};
  // The paint covers only 4 x 4, but a channel copy takes the whole canvas.
  json expected = bounds_of(0, 0, 16, 16);
  expected["channel"] = 1;
  EXPECT_THAT(s.run("edit.copy"), HasValue(expected));
  std::vector<float> grey(2);
  raster::read_pixel_f32(s.clip().pixels, 1, 1, grey);
  expect_pixel(grey, {0.6f, 1}, "the green value");
}

// ---- paste placement ----

struct OffsetCase {
  const char *what;
  geom::IntRect bounds;
  json params;
  // When set, the offset is zero whatever bounds and center say.
  bool in_place;
  engine::PasteOffset want;
};

TEST(ClipboardPlacement, OffsetTable) {
  const geom::IntRect canvas{0, 0, 200, 100};
  // The offset is the wanted centre minus the centre of the bounds. For {190, 10, 220, 20} the
  // centre is (205, 15) and the canvas centre is (100, 50), which gives (-105, 35). The 3 x 3 case
  // has its centre at 1.5, so a target of 0 needs -1.5, which rounds to -2. A string in center
  // counts as 0, so 0 - 15 = -15. Huge values stop at the int32 limits.
  const OffsetCase cases[] = {
      {"inside keeps its place", {10, 10, 20, 20}, json::object(), false, {0, 0}},
      {"partly outside is centred", {190, 10, 220, 20}, json::object(), false, {-105, 35}},
      {"wholly outside is centred", {500, 300, 600, 400}, json::object(), false, {-450, -300}},
      {"center given", {10, 10, 20, 20}, {{"center", {100, 50}}}, false, {85, 35}},
      {"half rounds away from zero", {0, 0, 3, 3}, {{"center", {0, 0}}}, false, {-2, -2}},
      {"center null centres on the canvas",
       {10, 10, 20, 20},
       {{"center", nullptr}},
       false,
       {85, 35}},
      {"a one-element center centres on the canvas",
       {10, 10, 20, 20},
       {{"center", {7}}},
       false,
       {85, 35}},
      {"a non-number element reads as 0",
       {10, 10, 20, 20},
       {{"center", {"x", 15}}},
       false,
       {-15, 0}},
      {"in place never moves", {500, 300, 600, 400}, {{"center", {1, 1}}}, true, {0, 0}},
      {"saturates",
       {0, 0, 2, 2},
       {{"center", {1e300, -1e300}}},
       false,
       {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()}},
  };
  for (const OffsetCase &c : cases) {
    // Only the bounds are filled in, since the placement is worked out without looking at pixels.
    engine::ClipboardContent clip;
    clip.bounds = c.bounds;
    const engine::PasteOffset got = engine::paste_offset(clip, canvas, c.params, c.in_place);
    EXPECT_EQ(got.dx, c.want.dx) << c.what;
    EXPECT_EQ(got.dy, c.want.dy) << c.what;
  }
}

TEST(ClipboardPlacement, ShiftMovesPaintAndKeepsTilesAtZero) {
  raster::Surface surface = raster::new_surface(engine_test::rgba8);
  raster::fill_rect(surface, {0, 0, 4, 4}, kClipRed);
  // A zero shift must hand back the same tiles, not repainted ones. The next check moves (0,
  // 0)-(4, 4) by (3, -2), which gives (3, -2)-(7, 2), so paint may end up at negative coordinates.
  const raster::Surface same = engine::shift_surface(surface, 0, 0);
  EXPECT_EQ(same.tiles.at({0, 0}), surface.tiles.at({0, 0}));
  EXPECT_EQ(raster::content_bounds(engine::shift_surface(surface, 3, -2)),
            (geom::IntRect{3, -2, 7, 2}));
  EXPECT_TRUE(engine::shift_surface(raster::new_surface(engine_test::rgba8), 5, 5).tiles.empty());
}

// ---- paste ----

TEST(ClipboardPaste, AddsNumberedLayersAboveTheActiveOneAndDropsTheSelection) {
  // Underscores in the tree text stand for spaces in layer names. Names 1 and 2 are taken, so the
  // pasted layers become Layer 3 and Layer 4.
  ClipSession s("Layer_1 Layer_2 Top", 16, 16);
  s.paint("Layer 1", {2, 2, 6, 6}, kClipRed);
  s.select("Layer 1");
  ASSERT_THAT(s.run("edit.copy"), HasValue());
  // Made after the copy, so it does not limit what is pasted. It is there to show that paste drops
  // the selection.
  s.select_rect({0, 0, 8, 8});
  const auto first = s.run("edit.paste");
  ASSERT_THAT(first, HasValue());
  EXPECT_EQ((*first)["offset"], json::array({0, 0}));
  EXPECT_EQ(s.tree(), "Layer_1 Layer_3 Layer_2 Top");
  EXPECT_EQ(s.active_name(), "Layer 3");
  EXPECT_EQ(s.entry().selected_layers,
            std::vector<std::uint64_t>{(*first)["layer"].get<std::uint64_t>()});
  EXPECT_FALSE(s.doc().selection);
  expect_pixel(s.pixel("Layer 3", 3, 3), kClipRed, "the pasted pixels keep their place");
  ASSERT_THAT(s.run("edit.paste"), HasValue());
  // The first pasted layer became the active one, so the second lands directly above it and not
  // above Layer 1.
  EXPECT_EQ(s.tree(), "Layer_1 Layer_3 Layer_4 Layer_2 Top");
  EXPECT_EQ(s.entry().history.current_name, "Paste");

  ASSERT_TRUE(engine::undo(s.engine));
  // The first undo returns to the state after the first paste, which had no selection. Only the
  // second reaches the state from before both pastes, where the selection was still present.
  ASSERT_TRUE(engine::undo(s.engine));
  EXPECT_EQ(s.tree(), "Layer_1 Layer_2 Top");
  EXPECT_TRUE(s.doc().selection) << "undo brings the selection back";
  ASSERT_TRUE(engine::redo(s.engine));
  EXPECT_EQ(s.tree(), "Layer_1 Layer_3 Layer_2 Top");
  EXPECT_FALSE(s.doc().selection);
}

TEST(ClipboardPaste, PlacesContentFromAnotherCanvas) {
  struct Case {
    const char *what;
    std::uint32_t source_side;
    geom::IntRect painted;
    std::string command;
    json offset;
    std::array<int, 2> probe; // where the painted corner lands in the target
  };
  // The centre of the 32-pixel canvas is 16 and that of the target is 8, so centring moves by -8;
  // paint whose corner is at 12 then lands at 4. Paint from 2 to 4 fits inside the target and does
  // not move. Pasting in place keeps (20, 20), although the target canvas ends at 16.
  const Case cases[] = {
      {"a larger canvas is centred", 32, {0, 0, 32, 32}, "edit.paste", {-8, -8}, {-8, -8}},
      {"partly outside is centred", 32, {12, 12, 20, 20}, "edit.paste", {-8, -8}, {4, 4}},
      {"a smaller canvas keeps its place", 8, {2, 2, 4, 4}, "edit.paste", {0, 0}, {2, 2}},
      {"in place keeps its place outside",
       32,
       {20, 20, 30, 30},
       "edit.pasteSpecial.pasteInPlace",
       {0, 0},
       {20, 20}},
  };
  for (const Case &c : cases) {
    ClipSession source("A", c.source_side, c.source_side);
    source.paint("A", c.painted, kClipRed);
    ASSERT_THAT(source.run("edit.copy"), HasValue()) << c.what;
    ClipSession target("B", 16, 16);
    // Hands the same clipboard content to a second engine, so the paste sees bounds measured on a
    // canvas of another size.
    target.engine.clipboard = source.engine.clipboard;
    const auto pasted = target.run(c.command);
    ASSERT_THAT(pasted, HasValue()) << c.what;
    EXPECT_EQ((*pasted)["offset"], c.offset) << c.what;
    expect_pixel(target.pixel("Layer 1", c.probe[0], c.probe[1]), kClipRed, c.what);
  }
}

TEST(ClipboardPaste, ConvertsToTheDocumentsLayerFormat) {
  ClipSession s("A", 16, 16);
  engine::ClipboardContent grey;
  // Both the mode and the sample depth differ from the target layer, so one paste covers both
  // conversions: grey 0.5 becomes 0.5 in red, green and blue.
  grey.pixels = raster::new_surface({color::ColorMode::Grayscale, color::SampleFormat::U16, true});
  raster::fill_rect(grey.pixels, {0, 0, 2, 2}, std::vector<float>{0.5f, 1});
  grey.bounds = {0, 0, 2, 2};
  s.engine.clipboard = std::make_shared<const engine::ClipboardContent>(std::move(grey));
  ASSERT_THAT(s.run("edit.paste"), HasValue());
  EXPECT_EQ(engine_test::surface_of(s.layer("Layer 1")).format, engine_test::rgba8);
  expect_pixel(s.pixel("Layer 1", 1, 1), {0.5f, 0.5f, 0.5f, 1}, "grey as RGB");
}

TEST(ClipboardPaste, PastesCopiedLayersWithFreshIds) {
  ClipSession s("Base A B", 16, 16);
  s.paint("A", {0, 0, 2, 2}, kClipRed);
  s.select("B", {"A"});
  ASSERT_THAT(s.run("edit.copy"), HasValue());
  s.select("Base");
  const auto pasted = s.run("edit.paste");
  ASSERT_THAT(pasted, HasValue());
  // The pasted pair sits directly above Base, at indexes 1 and 2, and the originals move up to 3
  // and 4. The id checks below compare the pairs in that order.
  EXPECT_EQ(s.tree(), "Base A B A B");
  const auto &layers = s.doc().layers;
  EXPECT_NE(layers[1].id, layers[3].id);
  EXPECT_NE(layers[2].id, layers[4].id);
  EXPECT_EQ((*pasted)["layer"], layers[2].id) << "the topmost pasted layer";
  EXPECT_EQ(*s.entry().active_layer, layers[2].id);
  EXPECT_EQ(s.entry().selected_layers.size(), 1u);
  ASSERT_TRUE(engine::undo(s.engine));
  EXPECT_EQ(s.tree(), "Base A B");
}

TEST(ClipboardPaste, RefusesAnEmptyClipboardAndUnbuiltTargets) {
  ClipSession s("A", 16, 16);
  EXPECT_THAT(s.run("edit.paste"),
              HasErrorText("command `edit.paste` is not available right now: the clipboard is "
                           "empty"));
  EXPECT_THAT(s.run("edit.pasteSpecial.pasteInPlace"),
              HasErrorText("command `edit.pasteSpecial.pasteInPlace` is not available right now: "
                           "the clipboard is empty"));
  // Paste in place needs an open document. Plain paste does not: without one it opens a new
  // document, as PasteWithoutADocumentOpensOne shows.
  engine::Engine bare = engine::engine_new(engine::command_catalogue());
  EXPECT_THAT(engine::execute_and_wait(bare, "edit.pasteSpecial.pasteInPlace", json::object()),
              HasErrorText("command `edit.pasteSpecial.pasteInPlace` is not available right now: "
                           "no document open"));
}

// ---- new document from the clipboard ----

TEST(ClipboardNewDocument, SizedToTheBoundsWithTheContentAtTheOrigin) {
  ClipSession s("A", 16, 16);
  engine::ClipboardContent clip;
  clip.resolution = 300;
  // The width is 80 - (-20) = 100 and the height is 60 - 10 = 50. Moving the corner to the origin
  // shifts the content by (20, -10), so the 2 x 2 paint ends up at (0, 0)-(2, 2). The bounds are
  // larger than the paint, which proves that the document takes its size from the bounds.
  clip.bounds = {-20, 10, 80, 60};
  clip.pixels = raster::new_surface(engine_test::rgba8);
  raster::fill_rect(clip.pixels, {-20, 10, -18, 12}, kClipRed);
  s.engine.clipboard = std::make_shared<const engine::ClipboardContent>(clip);
  EXPECT_THAT(s.run("file.newFromClipboard"),
              HasValue(json{{"document", 1}, {"width", 100}, {"height", 50}}));
  EXPECT_EQ(s.doc().resolution_dpi, 300);
  EXPECT_EQ(s.tree(), "Layer_1");
  EXPECT_NE(s.entry().revision, s.entry().clean_revision) << "counts as unsaved";
  EXPECT_EQ(raster::content_bounds(engine_test::surface_of(s.doc().layers[0])),
            (geom::IntRect{0, 0, 2, 2}));

  clip.resolution.reset();
  s.engine.clipboard = std::make_shared<const engine::ClipboardContent>(clip);
  ASSERT_THAT(s.run("file.newFromClipboard"), HasValue());
  EXPECT_EQ(s.doc().resolution_dpi, 72) << "an image from the system clipboard";
  EXPECT_EQ(s.engine.documents.size(), 3u);
  // Two documents made from clipboard content must not share an id.
  EXPECT_NE(s.engine.documents[1].state->id, s.engine.documents[2].state->id);
}

TEST(ClipboardNewDocument, RefusesBoundsItCannotMove) {
  // Moving a left edge of -2147483648 to 0 needs a shift of 2147483648, one more than the largest
  // int32 value, so the command has to refuse it instead of overflowing.
  const geom::IntRect lowest{std::numeric_limits<std::int32_t>::min(), 0, 0, 4};
  const std::pair<geom::IntRect, const char *> cases[] = {
      {{5, 5, 5, 9}, "the clipboard image has no size"},
      {lowest, "the clipboard origin is outside the coordinate range for a new document"},
  };
  for (const auto &[bounds, message] : cases) {
    ClipSession s("A", 16, 16);
    engine::ClipboardContent clip;
    clip.bounds = bounds;
    s.engine.clipboard = std::make_shared<const engine::ClipboardContent>(std::move(clip));
    EXPECT_THAT(s.run("file.newFromClipboard"), HasErrorText(message));
    // A refused command must not leave a half-made document behind.
    EXPECT_EQ(s.engine.documents.size(), 1u);
  }
}

TEST(ClipboardNewDocument, PasteWithoutADocumentOpensOne) {
  ClipSession s("A", 16, 16);
  s.paint("A", {0, 0, 3, 2}, kClipRed);
  ASSERT_THAT(s.run("edit.copy"), HasValue());
  engine::Engine other = engine::engine_new(engine::command_catalogue());
  other.clipboard = s.engine.clipboard;
  // The new document takes the 3 x 2 size of the copied paint, not the 16 x 16 canvas it came
  // from, and gets index 0 because the engine had no other.
  EXPECT_THAT(engine::execute_and_wait(other, "edit.paste", json::object()),
              HasValue(json{{"document", 0}, {"width", 3}, {"height", 2}}));
}

// ---- cut ----

TEST(ClipboardCut, ClearsWhatItCopied) {
  struct Case {
    const char *what;
    std::string tree;
    std::optional<float> coverage; // a selection of (0, 0)-(8, 8) at this value
    std::vector<float> at_1_1;     // the layer afterwards
    std::vector<float> at_12_12;
  };
  // What cut removes and what it stores add up. At coverage 0.25 the layer keeps alpha 1 - 0.25 =
  // 0.75 and the clipboard holds 0.25. The Background turns opaque white instead of transparent.
  // The point (12, 12) is outside the selection but within the canvas, so it changes only when
  // there is no selection.
  const Case cases[] = {
      {"no selection empties the canvas area", "A", std::nullopt, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"a selection clears inside it", "A", 1.0f, {0, 0, 0, 0}, {1, 0, 0, 1}},
      {"a feathered selection scales alpha", "A", 0.25f, {1, 0, 0, 0.75f}, {1, 0, 0, 1}},
      {"the Background takes the background colour",
       "Background",
       1.0f,
       {1, 1, 1, 1},
       {1, 0, 0, 1}},
  };
  for (const Case &c : cases) {
    ClipSession s(c.tree, 16, 16);
    const std::string name = c.tree;
    s.paint(name, {0, 0, 40, 40}, kClipRed);
    if (c.coverage)
      s.select_rect({0, 0, 8, 8}, *c.coverage);
    ASSERT_THAT(s.run("edit.cut"), HasValue()) << c.what;
    expect_pixel(s.pixel(name, 1, 1), c.at_1_1, c.what);
    expect_pixel(s.pixel(name, 12, 12), c.at_12_12, c.what);
    EXPECT_EQ(s.entry().history.current_name, "Cut Pixels") << c.what;
    expect_pixel(s.clip_pixel(1, 1), {1, 0, 0, c.coverage.value_or(1)}, c.what);
    ASSERT_TRUE(engine::undo(s.engine)) << c.what;
    // Undo and redo are checked through the pixels, so a cut that painted into tiles shared with
    // the earlier state would show up here.
    expect_pixel(s.pixel(name, 1, 1), kClipRed, c.what);
    ASSERT_TRUE(engine::redo(s.engine)) << c.what;
    expect_pixel(s.pixel(name, 1, 1), c.at_1_1, c.what);
  }
  // The paint reaches 40, but cut works only within the 16 x 16 canvas, as the reported bounds and
  // the untouched pixel at 20 show.
  ClipSession outside("A", 16, 16);
  outside.paint("A", {0, 0, 40, 40}, kClipRed);
  ASSERT_THAT(outside.run("edit.cut"), HasValue(bounds_of(0, 0, 16, 16)));
  expect_pixel(outside.pixel("A", 20, 20), kClipRed, "pixels outside the canvas stay");
}

TEST(ClipboardCut, LockedOrEmptyChangesNothing) {
  ClipSession locked("G[A]", 16, 16);
  locked.paint("A", {0, 0, 4, 4}, kClipRed);
  // The lock is on the group, not on the layer being cut, yet the message names A. The clipboard
  // also stays empty, so a refused cut does not copy first.
  locked.edit_layer("G").locks.all = true;
  locked.select("A");
  EXPECT_THAT(locked.run("edit.cut"),
              HasErrorText("Could not complete your request because the layer \"A\" is locked"));
  EXPECT_FALSE(locked.engine.clipboard);

  ClipSession empty("A", 16, 16);
  empty.paint("A", {0, 0, 4, 4}, kClipRed);
  // A has paint, but none inside the selection. The cut fails as a copy would and adds no history
  // step.
  empty.select_rect({8, 8, 16, 16});
  EXPECT_THAT(empty.run("edit.cut"), HasErrorText("Could not copy: the selected area is empty"));
  EXPECT_FALSE(empty.engine.clipboard);
  EXPECT_TRUE(empty.entry().history.undo.empty());
}

TEST(ClipboardCut, ATargetedColourChannelCutsThatChannelOnly) {
  ClipSession s("A", 16, 16);
  s.paint("A", {0, 0, 16, 16}, {0.2f, 0.4f, 0.6f, 1});
  s.entry().channel_target = {engine::ChannelTarget::Kind::Color, 0};
  json expected = bounds_of(0, 0, 16, 16);
  expected["channel"] = 0;
  EXPECT_THAT(s.run("edit.cut"), HasValue(expected));
  expect_pixel(s.pixel("A", 3, 3), {1, 0.4f, 0.6f, 1}, "red set to the white background's");
  // The red channel is targeted again, so that the explicit "target" has to win over it.
  s.entry().channel_target = {engine::ChannelTarget::Kind::Color, 0};
  EXPECT_THAT(s.run("edit.cut", {{"target", "pixels"}}), HasValue(bounds_of(0, 0, 16, 16)));
  expect_pixel(s.pixel("A", 3, 3), {0, 0, 0, 0}, "\"target\" cuts the pixels");
}

} // namespace

namespace {

// ---- paste into a mask or an alpha channel ----

struct TargetCase {
  const char *what;
  std::vector<float> pasted; // RGBA over (0, 0)-(4, 4)
  float want;                // the target at (1, 1), which held 0.5
};

TEST(ClipboardPasteTarget, WritesTheGreyWeighedByAlpha) {
  // The new value is old x (1 - alpha) + grey x alpha. White at half alpha gives 0.5 x 0.5 + 1 x
  // 0.5 = 0.75. Red counts as grey 0.299, and alpha 0 leaves the old 0.5 alone.
  const TargetCase cases[] = {
      {"opaque white reveals", {1, 1, 1, 1}, 1},
      {"opaque black hides", {0, 0, 0, 1}, 0},
      {"opaque red gives its luminosity", {1, 0, 0, 1}, 0.299f},
      {"transparent leaves the target", {1, 1, 1, 0}, 0.5f},
      {"half alpha mixes half-way", {1, 1, 1, 0.5f}, 0.75f},
  };
  // The same parameter takes either a string for the layer mask or an object with the index of an
  // alpha channel.
  const json targets[] = {"mask", {{"channel", 0}}};
  for (const json &target : targets) {
    for (const TargetCase &c : cases) {
      ClipSession s("A", 16, 16);
      // The mask and the alpha channel both start at 0.5, so one table of expected values serves
      // both targets.
      raster::Surface grey =
          raster::new_surface_filled(engine_test::rgba8_grey(), std::vector<float>{0.5f});
      doc::Mask mask;
      mask.surface = grey;
      s.edit_layer("A").mask = std::move(mask);
      auto &document = const_cast<doc::Document &>(s.doc());
      doc::Channel alpha;
      alpha.name = "Alpha 1";
      alpha.surface = grey;
      document.channels.push_back(std::move(alpha));
      engine::ClipboardContent clip;
      clip.bounds = {0, 0, 4, 4};
      clip.pixels = raster::new_surface(engine_test::rgba8);
      raster::fill_rect(clip.pixels, clip.bounds, c.pasted);
      s.engine.clipboard = std::make_shared<const engine::ClipboardContent>(std::move(clip));
      // The probe at (1, 1) is inside this selection. It also lets the test check that pasting
      // into a target drops the selection, as pasting a new layer does.
      s.select_rect({0, 0, 2, 2});
      const auto pasted = s.run("edit.pasteSpecial.pasteInPlace", {{"target", target}});
      ASSERT_THAT(pasted, HasValue(json{{"target", target}, {"offset", {0, 0}}}))
          << target << ": " << c.what;
      const raster::Surface &written =
          target == "mask" ? s.layer("A").mask->surface : s.doc().channels[0].surface;
      std::vector<float> value(1);
      raster::read_pixel_f32(written, 1, 1, value);
      EXPECT_NEAR(value[0], c.want, 0.01f) << target << ": " << c.what;
      EXPECT_FALSE(s.doc().selection) << c.what;
      EXPECT_EQ(s.tree(), "A") << "no layer is added";
      EXPECT_EQ(s.entry().history.current_name, "Paste");
    }
  }
}

TEST(ClipboardPasteTarget, RefusesAMissingChannel) {
  ClipSession s("A", 16, 16);
  s.paint("A", {0, 0, 2, 2}, kClipRed);
  ASSERT_THAT(s.run("edit.copy"), HasValue());
  EXPECT_THAT(s.run("edit.paste", {{"target", {{"channel", 5}}}}),
              HasErrorText("no alpha channel 5 (document has 0)"));
  // The failed paste must not fall back to adding a layer, nor leave a history step.
  EXPECT_TRUE(s.entry().history.undo.empty());
}

} // namespace

namespace {

// ---- paste into and paste outside the selection ----

// The mask of the topmost layer.
float mask_at(ClipSession &s, std::int32_t x, std::int32_t y) {
  // The topmost layer must have a mask, because the pointer is not checked. Coordinates outside
  // the canvas are allowed and show what the mask holds beyond it.
  std::vector<float> value(1);
  raster::read_pixel_f32(s.doc().layers.back().mask->surface, x, y, value);
  return value[0];
}

// A 32 x 32 document with a selection of (8, 8)-(16, 16) and 4 x 4 red pixels on the clipboard.
void set_up_paste_into(ClipSession &s) {
  // The copy has to come before the selection: the paint ends at 4 and the selection starts at 8,
  // so copying afterwards would fail as empty.
  s.paint("A", {0, 0, 4, 4}, kClipRed);
  ASSERT_THAT(s.run("edit.copy"), HasValue());
  s.select_rect({8, 8, 16, 16});
}

TEST(ClipboardPasteInto, MasksTheNewLayerWithTheSelection) {
  struct Case {
    const char *command;
    json params;
    json offset;
    float inside;  // the mask at (10, 10)
    float outside; // the mask at (2, 2) and outside the canvas
    std::string step;
  };
  // The 4 x 4 clip has its centre at (2, 2) and the selection at (12, 12), so the offset is (10,
  // 10) and not the canvas centre's (14, 14). A given center of (10, 10) takes priority and yields
  // (8, 8). Paste Outside uses the same offset and only swaps the mask values.
  const Case cases[] = {
      {"edit.pasteSpecial.pasteInto", json::object(), {10, 10}, 1, 0, "Paste Into"},
      {"edit.pasteSpecial.pasteInto", {{"center", {10, 10}}}, {8, 8}, 1, 0, "Paste Into"},
      {"edit.pasteSpecial.pasteOutside", json::object(), {10, 10}, 0, 1, "Paste Outside"},
  };
  for (const Case &c : cases) {
    ClipSession s("A", 32, 32);
    set_up_paste_into(s);
    ASSERT_THAT(s.run(c.command, c.params), HasValue()) << c.command;
    // The command runs once to prove that a single undo takes it all back, and a second time to
    // inspect its result.
    ASSERT_THAT(s.run("edit.undo"), HasValue());
    EXPECT_EQ(s.tree(), "A") << "one undo removes the layer and its mask";
    s.select_rect({8, 8, 16, 16});
    const auto again = s.run(c.command, c.params);
    ASSERT_THAT(again, HasValue());
    EXPECT_EQ((*again)["offset"], c.offset) << c.command;
    EXPECT_EQ(s.tree(), "A Layer_1");
    EXPECT_EQ(s.entry().history.current_name, c.step);
    EXPECT_FLOAT_EQ(mask_at(s, 10, 10), c.inside) << c.command;
    EXPECT_FLOAT_EQ(mask_at(s, 2, 2), c.outside) << c.command;
    // This point is outside the canvas. For Paste Outside it must read 1, so the mask has to be
    // filled beyond the canvas and not just inverted within it.
    EXPECT_FLOAT_EQ(mask_at(s, -5, 40), c.outside) << c.command;
    EXPECT_FALSE(s.doc().selection);
  }
}

TEST(ClipboardPasteInto, IntoAMaskWritesOnlyInsideTheSelection) {
  ClipSession s("A", 32, 32);
  doc::Mask mask;
  mask.surface = raster::new_surface(engine_test::rgba8_grey());
  s.edit_layer("A").mask = std::move(mask);
  s.paint("A", {0, 0, 32, 32}, {1, 1, 1, 1});
  ASSERT_THAT(s.run("edit.copy"), HasValue());
  // The clip's centre is 16 and the selection's is 12, hence the offset of -4. The white pixels
  // then cover -4 to 28, including (2, 2), so only the selection keeps the mask at 0 there.
  s.select_rect({8, 8, 16, 16});
  EXPECT_THAT(s.run("edit.pasteSpecial.pasteInto", {{"target", "mask"}}),
              HasValue(json{{"target", "mask"}, {"offset", {-4, -4}}}));
  EXPECT_FLOAT_EQ(mask_at(s, 10, 10), 1);
  EXPECT_FLOAT_EQ(mask_at(s, 2, 2), 0);
  EXPECT_EQ(s.tree(), "A");
}

TEST(ClipboardPasteInto, NeedsASelection) {
  ClipSession s("A", 16, 16);
  s.paint("A", {0, 0, 4, 4}, kClipRed);
  ASSERT_THAT(s.run("edit.copy"), HasValue());
  EXPECT_THAT(s.run("edit.pasteSpecial.pasteOutside"),
              HasErrorText("command `edit.pasteSpecial.pasteOutside` is not available right now: "
                           "Paste Into needs a selection"));
}

} // namespace

namespace {

TEST(ClipboardPasteTarget, ATargetedColourChannelTakesTheGreyUnlessTargetSaysOtherwise) {
  ClipSession s("A", 16, 16);
  s.paint("A", {0, 0, 16, 16}, {0.2f, 0.4f, 0.6f, 1});
  engine::ClipboardContent clip;
  clip.bounds = {0, 0, 4, 4};
  clip.pixels = raster::new_surface(engine_test::rgba8);
  raster::fill_rect(clip.pixels, clip.bounds, kClipRed);
  s.engine.clipboard = std::make_shared<const engine::ClipboardContent>(std::move(clip));
  // Green is targeted, so paste writes the luminosity of red, 0.299, into that one sample of the
  // existing layer. It adds no layer and returns the id of A.
  s.entry().channel_target = {engine::ChannelTarget::Kind::Color, 1};
  EXPECT_THAT(s.run("edit.paste"), HasValue(json{{"layer", s.ids.at("A")}, {"offset", {0, 0}}}));
  expect_pixel(s.pixel("A", 1, 1), {0.2f, 0.299f, 0.6f, 1}, "green takes red's luminosity");
  expect_pixel(s.pixel("A", 8, 8), {0.2f, 0.4f, 0.6f, 1}, "outside the pasted pixels");
  EXPECT_EQ(s.tree(), "A");
  s.entry().channel_target = {engine::ChannelTarget::Kind::Color, 1};
  // An explicit "pixels" overrides the targeted channel and brings back the usual paste as a new
  // layer.
  ASSERT_THAT(s.run("edit.paste", {{"target", "pixels"}}), HasValue());
  EXPECT_EQ(s.tree(), "A Layer_1");
}

} // namespace

namespace {

// `depth` groups nested in one another around one pixel layer.
doc::Layer nested_groups(int depth) {
  // Builds from the inside out. With depth 3 the first pass wraps the pixel layer in G3, then
  // comes G2 and last G1, so G1 is the outermost group at any depth above 0. The layer is moved
  // into the group's children before the variable is given the new group.
  doc::Layer layer = engine_test::pixel_layer("P");
  raster::fill_rect(engine_test::surface_of(layer), {0, 0, 2, 2}, kClipRed);
  for (int i = 0; i < depth; ++i) {
    doc::GroupContent group;
    group.children.push_back(std::move(layer));
    layer = doc::new_layer(fmt::format("G{}", depth - i), std::move(group));
  }
  return layer;
}

TEST(ClipboardCopy, RefusesLayersNestedTooDeeply) {
  // The two depths sit on either side of the limit: 100 groups can still be copied and 101 cannot.
  for (const int depth : {100, 101}) {
    ClipSession s("A", 16, 16);
    auto &document = const_cast<doc::Document &>(s.doc());
    document.layers.push_back(nested_groups(depth));
    // The groups were added directly to the document, so the session's ids by name have to be
    // refreshed before select can find G1.
    s.remember_ids();
    s.select("G1");
    const auto copied = s.run("edit.copy");
    if (depth == 100)
      EXPECT_THAT(copied, HasValue()) << depth;
    else
      EXPECT_THAT(copied,
                  HasErrorText("can't copy linked smart objects from layers nested too deeply"));
  }
}

} // namespace

namespace {

TEST(ClipboardHistory, UndoAndRedoGiveBackTheSameStates) {
  const std::pair<const char *, json> commands[] = {
      {"edit.cut", json::object()},
      {"edit.paste", json::object()},
      {"edit.pasteSpecial.pasteInPlace", json::object()},
      {"edit.pasteSpecial.pasteInto", json::object()},
      {"edit.pasteSpecial.pasteOutside", json::object()},
      {"edit.paste", {{"target", "mask"}}},
  };
  for (const auto &[id, params] : commands) {
    ClipSession s("A", 16, 16);
    s.paint("A", {0, 0, 8, 8}, kClipRed);
    // The empty mask gives the last command in the table a target to write to.
    doc::Mask mask;
    mask.surface = raster::new_surface(engine_test::rgba8_grey());
    s.edit_layer("A").mask = std::move(mask);
    ASSERT_THAT(s.run("edit.copy"), HasValue()) << id;
    // Selected after the copy, so the clipboard holds the full 8 x 8 paint. The two commands that
    // paste into or outside a selection need one to run at all.
    s.select_rect({2, 2, 6, 6}, 0.5f);
    const engine::DocState before = s.entry().state;
    ASSERT_THAT(s.run(id, params), HasValue()) << id;
    const engine::DocState after = s.entry().state;
    ASSERT_NE(after, before) << id;
    ASSERT_TRUE(engine::undo(s.engine)) << id;
    // The states are shared pointers, so this compares identity: undo and redo must give back the
    // very same document objects, not rebuilt ones with equal content.
    EXPECT_EQ(s.entry().state, before) << id;
    ASSERT_TRUE(engine::redo(s.engine)) << id;
    EXPECT_EQ(s.entry().state, after) << id;
    EXPECT_EQ(s.entry().history.undo.size(), 1u) << id << ": one step";
  }
}

} // namespace
