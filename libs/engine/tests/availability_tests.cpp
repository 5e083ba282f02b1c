/*
 * Runs the engine's availability checks against small hand-built engines and compares the text
 * each gives, either "available" or the reason for a refusal. A table-driven suite first puts the
 * checks to an engine that holds no document. The later tests build a two-layer document through
 * engine_with, change the active entry's state, active layer, channel target or history where
 * needed, and ask again. A refusal carries a single reason, so some tests also pin which condition
 * is reported when more than one fails.
 */
#include "engine/availability.hpp"

#include "engine/catalogue.hpp"
#include "engine/engine.hpp"

#include "check_case.hpp"
#include "engine_fixture.hpp"

#include "raster/region.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::CheckResult;
using engine::Engine;
using engine_test::CheckCase;
using engine_test::CheckFn;
using engine_test::reason;

// An engine with one document holding a pixel "Background" below the given layer, which is
// active.
Engine engine_with(doc::Layer top, bool selection = false) {
  Engine engine = engine::engine_new(engine::command_catalogue());
  doc::Document document = engine_test::small_document(16, 16, 0);
  document.layers.push_back(engine_test::pixel_layer("Background"));
  // The id is copied before the layer is moved into the document, because it is needed again once
  // the document itself has been handed to the engine.
  const std::uint64_t top_id = top.id;
  document.layers.push_back(std::move(top));
  if (selection) {
    // The mask has one grey channel and no alpha, so a single value is enough to fill it. The
    // rectangle gives edges rather than a size: 2 to 6 on both axes selects 4 x 4 pixels.
    doc::Selection mask{raster::new_surface(
        color::PixelFormat{color::ColorMode::Grayscale, color::SampleFormat::U8, false})};
    raster::fill_rect(mask.surface, geom::IntRect{2, 2, 6, 6}, std::vector<float>{1});
    document.selection = std::move(mask);
  }
  engine::add_document(engine, std::move(document));
  // The entry exists only once the document has been added, so the active layer is set last. This
  // makes the given layer the active one whatever add_document picked.
  engine::active_entry(engine)->active_layer = top_id;
  return engine;
}

doc::Layer layer_of(doc::LayerContent content) { return doc::new_layer("L", std::move(content)); }

class WithoutDocument : public testing::TestWithParam<CheckCase> {};

// The engine never gets a document, so a check that needs one must refuse here without reaching
// into an entry that isn't there.
TEST_P(WithoutDocument, RefusesWithItsText) {
  const Engine engine = engine::engine_new(engine::command_catalogue());
  EXPECT_EQ(reason(GetParam().check(engine)), GetParam().no_document);
}

// The last column is the exact text. has_document and brush_source say "no document" where the
// layer checks say "no document open". The clipboard check doesn't depend on a document and
// reports its own empty state, while paste_into reports the missing document before the empty
// clipboard.
INSTANTIATE_TEST_SUITE_P(
    Checks, WithoutDocument,
    testing::Values(
        CheckCase{"always", engine::check_always, "available"},
        CheckCase{"has_document", engine::check_has_document, "no document"},
        CheckCase{"brush_source", engine::check_brush_source, "no document"},
        CheckCase{"has_active_layer", engine::check_has_active_layer, "no document open"},
        CheckCase{"active_layer", engine::check_active_layer, "no document open"},
        CheckCase{"pixel_layer", engine::check_pixel_layer, "no document open"},
        CheckCase{"pixel_target", engine::check_pixel_target, "no document open"},
        CheckCase{"paintable_layer", engine::check_paintable_layer, "no document open"},
        CheckCase{"fill_target", engine::check_fill_target, "no document open"},
        CheckCase{"content_aware_fill", engine::check_content_aware_fill, "no document open"},
        CheckCase{"active_layer_pixels", engine::check_active_layer_pixels, "no document open"},
        CheckCase{"clipboard", engine::check_clipboard, "the clipboard is empty"},
        CheckCase{"user_slices", engine::check_user_slices, "no document open"},
        CheckCase{"has_comps", engine::check_has_comps, "no document open"},
        CheckCase{"comp_applied", engine::check_comp_applied, "no document open"},
        CheckCase{"selection_to_restore", engine::check_selection_to_restore, "no document open"},
        CheckCase{"background_layer", engine::check_background_layer, "no document open"},
        CheckCase{"paste_into", engine::check_paste_into, "no document open"},
        CheckCase{"layer_mask", engine::check_layer_mask, "no document open"},
        CheckCase{"group_layer", engine::check_group_layer, "no document open"},
        CheckCase{"has_notes", engine::check_has_notes, "no document open"},
        CheckCase{"has_paths", engine::check_has_paths, "no document open"},
        CheckCase{"layer_based_slice", engine::check_layer_based_slice, "no document open"}));

// The refusal text is put together from the layer's kind, so the article has to follow the kind:
// "a Group" but "an Adjustment". Text content is shown to the user as "Type".
TEST(Availability, LayerKindsNameTheirArticle) {
  const Engine group = engine_with(layer_of(doc::GroupContent{}));
  EXPECT_EQ(reason(engine::check_pixel_layer(group)),
            "active layer is a Group layer, not a pixel layer");
  EXPECT_EQ(reason(engine::check_paintable_layer(group)),
            "active layer is a Group layer without a mask");
  EXPECT_EQ(reason(engine::check_group_layer(group)), "available");
  // A group and a smart object both fail this check but with different texts, so the check tells
  // having no pixels from having pixels that can't be edited directly.
  EXPECT_EQ(reason(engine::check_active_layer_pixels(group)), "the active layer has no pixels");

  const Engine adjustment = engine_with(layer_of(doc::AdjustmentContent{}));
  EXPECT_EQ(reason(engine::check_pixel_target(adjustment)),
            "active layer is an Adjustment layer, not a pixel layer");
  EXPECT_EQ(reason(engine::check_paintable_layer(adjustment)),
            "active layer is an Adjustment layer without a mask");

  const Engine text = engine_with(layer_of(doc::TextContent{}));
  EXPECT_EQ(reason(engine::check_fill_target(text)),
            "active layer is a Type layer, not a pixel layer");
  EXPECT_EQ(reason(engine::check_group_layer(text)), "the active layer is not a group");

  const Engine smart = engine_with(layer_of(doc::SmartContent{}));
  EXPECT_EQ(reason(engine::check_active_layer_pixels(smart)),
            "the smart object is not directly editable");
}

TEST(Availability, AMaskMakesALayerPaintableButNotFillable) {
  doc::Layer shape = layer_of(doc::ShapeContent{});
  // A default mask is enough, since these checks look at whether the layer has one. The mask lets
  // painting and pixel edits through, but a fill still demands a pixel layer.
  shape.mask = doc::Mask{};
  const Engine engine = engine_with(std::move(shape));
  EXPECT_EQ(reason(engine::check_paintable_layer(engine)), "available");
  EXPECT_EQ(reason(engine::check_pixel_target(engine)), "available");
  EXPECT_EQ(reason(engine::check_fill_target(engine)),
            "active layer is a Shape layer, not a pixel layer");
  EXPECT_EQ(reason(engine::check_layer_mask(engine)), "available");
}

TEST(Availability, QuickMaskAndAlphaTargetsNeedNoLayer) {
  Engine engine = engine_with(layer_of(doc::GroupContent{}));
  EXPECT_FALSE(engine::check_fill_target(engine));
  // The entry holds its state as a shared pointer to a const document. A test therefore edits a
  // copy and installs it as a new state instead of changing the current one in place.
  doc::Document copy = *engine::active_entry(engine)->state;
  // The active layer is still the group that was refused just above, so the quick mask alone must
  // account for the changed answers.
  copy.quick_mask = doc::Channel{};
  engine::active_entry(engine)->state = std::make_shared<const doc::Document>(copy);
  EXPECT_EQ(reason(engine::check_fill_target(engine)), "available");
  EXPECT_EQ(reason(engine::check_paintable_layer(engine)), "available");

  // The quick mask is cleared first, otherwise it would keep the check passing and hide whether
  // the alpha target works.
  copy.quick_mask.reset();
  copy.channels.push_back(doc::Channel{});
  engine::active_entry(engine)->state = std::make_shared<const doc::Document>(copy);
  engine::active_entry(engine)->channel_target = {engine::ChannelTarget::Kind::Alpha, 0};
  EXPECT_EQ(reason(engine::check_pixel_target(engine)), "available");
  // The document has one extra channel, so index 0 was valid and index 1 is past the end. A target
  // that points at no channel is ignored, and the check falls back to judging the active group
  // layer.
  engine::active_entry(engine)->channel_target = {engine::ChannelTarget::Kind::Alpha, 1};
  EXPECT_EQ(reason(engine::check_pixel_target(engine)),
            "active layer is a Group layer, not a pixel layer");
}

TEST(Availability, ContentAwareFillWantsAnUnlockedLayerAndASelection) {
  EXPECT_EQ(reason(engine::check_content_aware_fill(engine_with(engine_test::pixel_layer("P")))),
            "make a selection around what to remove");
  EXPECT_EQ(
      reason(engine::check_content_aware_fill(engine_with(engine_test::pixel_layer("P"), true))),
      "available");
  doc::Layer locked = engine_test::pixel_layer("Locked one");
  // The selection is present in this case, so the lock is the one condition left to refuse. The
  // text quotes the layer's own name.
  locked.locks.pixels = true;
  EXPECT_EQ(reason(engine::check_content_aware_fill(engine_with(std::move(locked), true))),
            "the layer \"Locked one\" is locked");
  // This layer is of the wrong kind and there is no selection either. The text names the kind,
  // which shows that the layer is judged before the selection.
  EXPECT_EQ(reason(engine::check_content_aware_fill(engine_with(layer_of(doc::FillContent{})))),
            "active layer is a Fill layer, not a pixel layer");
}

TEST(Availability, MissingActiveLayer) {
  Engine engine = engine_with(engine_test::pixel_layer("P"));
  // An id that matches no layer must read the same as an unset one, so both this value and the
  // reset below expect "no active layer".
  engine::active_entry(engine)->active_layer = 987654321;
  EXPECT_EQ(reason(engine::check_has_active_layer(engine)), "no active layer");
  EXPECT_EQ(reason(engine::check_pixel_target(engine)), "no active layer");
  EXPECT_EQ(reason(engine::check_content_aware_fill(engine)), "no active layer");
  engine::active_entry(engine)->active_layer.reset();
  EXPECT_EQ(reason(engine::check_active_layer(engine)), "no active layer");
}

TEST(Availability, DocumentRecordsDecide) {
  Engine engine = engine_with(engine_test::pixel_layer("P"));
  EXPECT_EQ(reason(engine::check_user_slices(engine)),
            "the document has no user or layer-based slices");
  EXPECT_EQ(reason(engine::check_has_comps(engine)), "the document has no layer comps");
  EXPECT_EQ(reason(engine::check_comp_applied(engine)),
            "no comp has been applied over the document state");
  EXPECT_EQ(reason(engine::check_has_notes(engine)), "the document has no notes");
  EXPECT_EQ(reason(engine::check_has_paths(engine)), "the document has no paths");
  EXPECT_EQ(reason(engine::check_background_layer(engine)), "the document has no Background layer");
  EXPECT_EQ(reason(engine::check_layer_mask(engine)), "the active layer has no layer mask");
  EXPECT_EQ(reason(engine::check_copied_style(engine)), "no layer style has been copied");
  // The active layer "P" is not the Background and has no slice yet, so one can be made. The two
  // refusals below each break one of these conditions.
  EXPECT_EQ(reason(engine::check_layer_based_slice(engine)), "available");

  doc::Document copy = *engine::active_entry(engine)->state;
  doc::Slice slice;
  // The last layer is "P", the active one. Tying the slice to it both gives the document a
  // layer-based slice and uses up the one "P" may have.
  slice.layer = copy.layers.back().id;
  copy.slices.list.push_back(slice);
  // The bottom layer already had the name "Background" when the check refused above. It counts as
  // the Background once its transparency and position are locked.
  copy.layers.front().locks.transparency = copy.layers.front().locks.position = true;
  engine::active_entry(engine)->state = std::make_shared<const doc::Document>(copy);
  EXPECT_EQ(reason(engine::check_user_slices(engine)), "available");
  EXPECT_EQ(reason(engine::check_background_layer(engine)), "available");
  EXPECT_EQ(reason(engine::check_layer_based_slice(engine)),
            "the layer already has a layer-based slice");
  // The slice belongs to "P", so the bottom layer has none of its own and is refused for being the
  // Background.
  engine::active_entry(engine)->active_layer = copy.layers.front().id;
  EXPECT_EQ(reason(engine::check_layer_based_slice(engine)),
            "the Background layer can't have a layer-based slice");
}

TEST(Availability, ReselectNeedsNoSelectionNowAndOneEarlier) {
  Engine with_selection = engine_with(engine_test::pixel_layer("P"), true);
  // A selection is active and no earlier step has been recorded, so there is nothing to bring
  // back.
  EXPECT_EQ(reason(engine::check_selection_to_restore(with_selection)),
            "there is no selection to restore");
  // Holding the shared pointer keeps the state with the selection alive after the entry moves on
  // to another one.
  engine::DocState earlier = engine::active_entry(with_selection)->state;
  EXPECT_EQ(reason(engine::check_paste_into(with_selection)), "the clipboard is empty");

  doc::Document cleared = *earlier;
  cleared.selection.reset();
  engine::DocumentEntry &entry = *engine::active_entry(with_selection);
  // The undo step carries the state that still has its selection, while the current state has
  // none. That pair is what the check looks for: it finds the earlier selection through the
  // history.
  entry.history.undo.push_back(engine::HistoryStep{{}, "Select", earlier});
  entry.state = std::make_shared<const doc::Document>(std::move(cleared));
  EXPECT_EQ(reason(engine::check_selection_to_restore(with_selection)), "available");
  // Here a document is open, so the brush source check gets past "no document" and refuses for the
  // cleared selection.
  EXPECT_EQ(reason(engine::check_brush_source(with_selection)), "no selection");
}

} // namespace
