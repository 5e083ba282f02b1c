/*
 * Runs the engine's availability checks against small hand-built documents and compares the text
 * each gives, either "available" or the wording of the refusal. A table first puts the checks to
 * an engine with no document; the tests after it build one document each time and go through a
 * family of checks. The layers live in an immutable document state, while the active layer and the
 * selection list live beside it in the document entry, so edit_document changes the one and select
 * the other. Tests that need a layer's id read it before the layer is moved into the engine.
 */
#include "engine/availability.hpp"

#include "engine/catalogue.hpp"
#include "engine/engine.hpp"

#include "check_case.hpp"
#include "engine_fixture.hpp"

#include "raster/region.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

using engine::CheckResult;
using engine::Engine;
using engine_test::CheckCase;
using engine_test::CheckFn;
using engine_test::reason;

// Both arguments are taken by value and moved on, so a caller can pass temporaries. The returned
// layer already has its id, which the tests copy before they move the layer into a parent or an
// engine.
doc::Layer layer_of(std::string name, doc::LayerContent content) {
  return doc::new_layer(std::move(name), std::move(content));
}

// The children keep the order of the list, and an empty list gives a valid empty group. The group
// gets no artboard here; the artboard test adds one afterwards through the content variant.
doc::Layer group_of(std::string name, std::vector<doc::Layer> children) {
  doc::GroupContent group;
  group.children = std::move(children);
  return layer_of(std::move(name), std::move(group));
}

// Only the shape is chosen; the rest of the text content keeps its defaults, because the type
// checks tested here tell layers apart by point, box or path shape.
doc::Layer type_layer(doc::TextShape shape) {
  doc::TextContent text;
  text.shape = std::move(shape);
  return layer_of("T", std::move(text));
}

// The mask is an 8-bit grayscale surface without alpha, so the fill takes a single value, and 1 is
// full coverage. Filling a rectangle gives the mask some selected area instead of leaving it
// blank.
doc::Selection small_selection() {
  doc::Selection mask{raster::new_surface(
      color::PixelFormat{color::ColorMode::Grayscale, color::SampleFormat::U8, false})};
  raster::fill_rect(mask.surface, geom::IntRect{2, 2, 6, 6}, std::vector<float>{1});
  return mask;
}

// An engine with one document holding the given root layers; the last one is active and alone
// selected.
Engine engine_of(std::vector<doc::Layer> layers) {
  Engine engine = engine::engine_new(engine::command_catalogue());
  doc::Document document = engine_test::small_document(16, 16, 0);
  // The id has to be read here, before the list is moved into the document below. The empty case
  // is split off because back() on an empty vector is undefined; such a document ends up with no
  // active layer and an empty selection.
  const std::optional<std::uint64_t> top =
      layers.empty() ? std::nullopt : std::optional(layers.back().id);
  document.layers = std::move(layers);
  engine::add_document(engine, std::move(document));
  // Relies on add_document having made the new document the active one. The reference is used
  // straight away to overwrite whatever active layer and selection the entry started with.
  engine::DocumentEntry &entry = *engine::active_entry(engine);
  entry.active_layer = top;
  entry.selected_layers.clear();
  if (top)
    entry.selected_layers.push_back(*top);
  return engine;
}

// Replaces the active document's state by an edited copy.
template <class Edit> void edit_document(Engine &engine, Edit edit) {
  // The entry holds a pointer to a const document, so the change is made on a copy and a new
  // pointer is swapped in. Anyone still holding the old pointer keeps seeing the old state. The
  // active layer and selection are not part of the document, and they stay valid because the
  // copied layers keep their ids.
  doc::Document copy = *engine::active_entry(engine)->state;
  edit(copy);
  engine::active_entry(engine)->state = std::make_shared<const doc::Document>(std::move(copy));
}

// The last id becomes the active layer, so the order of the list matters: {plain_id, inner_id}
// selects both and makes the inner layer active. An empty list clears both fields. The ids are not
// looked up, which lets a test select a layer that does not exist.
void select(Engine &engine, std::vector<std::uint64_t> ids) {
  engine::DocumentEntry &entry = *engine::active_entry(engine);
  // Must run before the list is moved away on the next line.
  entry.active_layer = ids.empty() ? std::nullopt : std::optional(ids.back());
  entry.selected_layers = std::move(ids);
}

// Each parameter pairs a check with the refusal it must give when nothing is open.
class FamilyChecksWithoutDocument : public testing::TestWithParam<CheckCase> {};

TEST_P(FamilyChecksWithoutDocument, RefuseWithTheirText) {
  // No document is added, so each check has to cope with a missing active entry and still return
  // its text.
  const Engine engine = engine::engine_new(engine::command_catalogue());
  EXPECT_EQ(reason(GetParam().check(engine)), GetParam().no_document);
}

// The wording is part of what is tested and is not uniform: some checks say "no document open",
// others "no document" or "no active document". Those that count layers give the same text as for
// too few layers, since no document means none selected. No name generator is passed, so gtest
// numbers the cases by position, and a row inserted in the middle shifts the numbers after it.
INSTANTIATE_TEST_SUITE_P(
    Checks, FamilyChecksWithoutDocument,
    testing::Values(
        CheckCase{"has_selection", engine::check_has_selection, "no document open"},
        CheckCase{"document_has_layers", engine::check_document_has_layers, "no document open"},
        CheckCase{"layers_selected", engine::check_layers_selected, "no layer selected"},
        CheckCase{"layer_selected", engine::check_layer_selected, "no document open"},
        CheckCase{"two_or_more", engine::check_two_or_more_selected, "select two or more layers"},
        CheckCase{"distribute", engine::check_distribute_layers,
                  "select three or more layers to distribute"},
        CheckCase{"two_pixel", engine::check_two_pixel_layers_selected, "no document open"},
        CheckCase{"link_layers", engine::check_link_layers, "no document open"},
        CheckCase{"layers_linked", engine::check_layers_linked, "no document open"},
        CheckCase{"stamp_down", engine::check_stamp_down, "no document"},
        CheckCase{"frame_from_layers", engine::check_frame_from_layers, "no document"},
        CheckCase{"artboard_selected", engine::check_artboard_selected,
                  "select an artboard (or a layer inside one)"},
        CheckCase{"artboard_from_group", engine::check_artboard_from_group, "no document open"},
        CheckCase{"artboard_from_layers", engine::check_artboard_from_layers, "no document open"},
        CheckCase{"apply_layer_mask", engine::check_apply_layer_mask, "no document open"},
        CheckCase{"mask_from_selection", engine::check_layer_mask_from_selection,
                  "no document open"},
        CheckCase{"mask_overlay", engine::check_mask_overlay, "no document open"},
        CheckCase{"make_background", engine::check_can_make_background, "no document open"},
        CheckCase{"layer_effects", engine::check_has_layer_effects, "no document open"},
        CheckCase{"any_effects", engine::check_any_layer_effects, "no document open"},
        CheckCase{"any_groups", engine::check_any_layer_groups, "no document open"},
        CheckCase{"adjustments", engine::check_has_visible_adjustment_layers, "no document open"},
        CheckCase{"warp_layer", engine::check_warp_layer, "no document open"},
        CheckCase{"filterable", engine::check_filterable_layer, "no document open"},
        CheckCase{"float_document", engine::check_float_document, "no document open"},
        CheckCase{"type_layer", engine::check_active_type_layer, "no document open"},
        CheckCase{"type_layers", engine::check_document_has_type_layers, "no document open"},
        CheckCase{"type_targets", engine::check_type_targets, "no active document"},
        CheckCase{"style_target", engine::check_style_target, "no document open"},
        CheckCase{"to_point", engine::check_convert_to_point_text, "no document open"},
        CheckCase{"to_paragraph", engine::check_convert_to_paragraph_text, "no document open"},
        CheckCase{"release_path", engine::check_release_type_from_path, "no document open"},
        CheckCase{"smart_object", engine::check_active_smart_object, "no document open"},
        CheckCase{"smart_warp", engine::check_smart_object_warp, "no document open"},
        CheckCase{"smart_warp_box", engine::check_smart_object_warp_box, "no document"},
        CheckCase{"smart_filters", engine::check_smart_object_has_filters, "no document open"},
        CheckCase{"alpha_channels", engine::check_alpha_channels, "no document open"},
        CheckCase{"spot_channels", engine::check_spot_channels, "no document open"},
        CheckCase{"split_channels", engine::check_split_channels, "no document open"},
        CheckCase{"timeline", engine::check_timeline, "no document"},
        CheckCase{"revert", engine::check_revert_available, "no document open"}));

TEST(FamilyChecks, LayerSelectionCounts) {
  doc::Layer bottom = engine_test::pixel_layer("Bottom");
  doc::Layer top = engine_test::pixel_layer("Top");
  // Both ids are needed later to change the selection, and the layers are moved from on the next
  // line.
  const std::uint64_t bottom_id = bottom.id, top_id = top.id;
  Engine engine = engine_of({std::move(bottom), std::move(top)});

  // engine_of leaves only Top selected, so the count is one: enough for check_layers_selected, too
  // few for the checks that want two.
  EXPECT_EQ(reason(engine::check_layers_selected(engine)), "available");
  EXPECT_EQ(reason(engine::check_two_or_more_selected(engine)), "select two or more layers");
  EXPECT_EQ(reason(engine::check_two_pixel_layers_selected(engine)),
            "select two or more pixel layers in the Layers panel");
  EXPECT_EQ(reason(engine::check_link_layers(engine)), "select two or more layers to link");
  EXPECT_EQ(reason(engine::check_layers_linked(engine)), "the selected layers are not linked");

  // Now the count is two, which satisfies linking and the pair checks but is still one short of
  // the three that distributing needs.
  select(engine, {bottom_id, top_id});
  EXPECT_EQ(reason(engine::check_two_or_more_selected(engine)), "available");
  EXPECT_EQ(reason(engine::check_distribute_layers(engine)),
            "select three or more layers to distribute");
  EXPECT_EQ(reason(engine::check_two_pixel_layers_selected(engine)), "available");
  EXPECT_EQ(reason(engine::check_link_layers(engine)), "available");

  // A selection list that leaves out the active layer counts as the active layer alone.
  engine::active_entry(engine)->selected_layers = {bottom_id};
  EXPECT_EQ(reason(engine::check_two_or_more_selected(engine)), "select two or more layers");

  // One linked layer may be unlinked on its own.
  edit_document(engine, [](doc::Document &d) { d.layers.back().link_group = 7; });
  // Top is still the active layer and the selection still counts as one, yet the check that
  // refused a single layer at the start now passes, because that layer has a link group.
  EXPECT_EQ(reason(engine::check_link_layers(engine)), "available");
  EXPECT_EQ(reason(engine::check_layers_linked(engine)), "available");

  // An active id that names no layer selects nothing.
  select(engine, {987654321});
  EXPECT_EQ(reason(engine::check_layers_selected(engine)), "no layer selected");
  EXPECT_EQ(reason(engine::check_layer_selected(engine)), "no layer selected");
  EXPECT_EQ(reason(engine::check_link_layers(engine)), "no layer selected");
  // The checks word the same situation differently, so each text is pinned on its own.
  EXPECT_EQ(reason(engine::check_stamp_down(engine)), "no active layer");
  EXPECT_EQ(reason(engine::check_frame_from_layers(engine)), "select a layer");
  // The active id still names no layer, but the list now holds Top. check_frame_from_layers passes
  // on the strength of the list, so it does not need a valid active layer.
  engine::active_entry(engine)->selected_layers = {top_id};
  EXPECT_EQ(reason(engine::check_frame_from_layers(engine)), "available");
}

TEST(FamilyChecks, PixelLayersAmongTheSelectionOnly) {
  doc::Layer pixel = engine_test::pixel_layer("P");
  doc::Layer group = group_of("G", {});
  const std::uint64_t pixel_id = pixel.id, group_id = group.id;
  Engine engine = engine_of({std::move(pixel), std::move(group)});
  // Two layers are selected but only one of them has pixels. The count is taken after the group is
  // left out, so it comes to one and the check refuses.
  select(engine, {pixel_id, group_id});
  EXPECT_EQ(reason(engine::check_two_pixel_layers_selected(engine)),
            "select two or more pixel layers in the Layers panel");
}

TEST(FamilyChecks, DocumentContentsAtAnyDepth) {
  // With no root layers there is no active layer either, but a document is open, so the refusals
  // speak of its contents and not of a missing document.
  Engine empty = engine_of({});
  EXPECT_EQ(reason(engine::check_document_has_layers(empty)), "the document has no layers");
  EXPECT_EQ(reason(engine::check_any_layer_groups(empty)), "the document has no layer groups");
  EXPECT_EQ(reason(engine::check_any_layer_effects(empty)), "no layer has effects");
  EXPECT_EQ(reason(engine::check_document_has_type_layers(empty)),
            "the document has no type layers");
  EXPECT_EQ(reason(engine::check_has_selection(empty)), "no selection");

  // A type layer with a switched-off effect, inside a group.
  doc::Layer text = type_layer(doc::PointText{});
  doc::ColorOverlay overlay;
  // Switched off on purpose: check_any_layer_effects counts an effect that is merely present,
  // unlike check_has_layer_effects, which wants an enabled one.
  overlay.common.enabled = false;
  text.effects.items.push_back(overlay);
  // The group is the only root layer, so the type layer and its effect can be found only by
  // descending into children.
  Engine nested = engine_of({group_of("G", {std::move(text)})});
  EXPECT_EQ(reason(engine::check_document_has_layers(nested)), "available");
  EXPECT_EQ(reason(engine::check_any_layer_groups(nested)), "available");
  EXPECT_EQ(reason(engine::check_any_layer_effects(nested)), "available");
  EXPECT_EQ(reason(engine::check_document_has_type_layers(nested)), "available");
  // The selection belongs to the document and not to a layer, so it is set through an edit and
  // leaves the layer selection alone.
  edit_document(nested, [](doc::Document &d) { d.selection = small_selection(); });
  EXPECT_EQ(reason(engine::check_has_selection(nested)), "available");
}

TEST(FamilyChecks, EnabledEffectsOfTheActiveLayer) {
  doc::Layer layer = engine_test::pixel_layer("P");
  Engine engine = engine_of({std::move(layer)});
  EXPECT_EQ(reason(engine::check_has_layer_effects(engine)), "the layer has no layer effects");
  doc::ColorOverlay overlay;
  overlay.common.enabled = false;
  edit_document(engine,
                [&](doc::Document &d) { d.layers.back().effects.items.push_back(overlay); });
  // The layer now has one effect, but it is off, so the answer is the same as for an empty list.
  EXPECT_EQ(reason(engine::check_has_layer_effects(engine)), "the layer has no layer effects");
  // The master switch is not consulted: one enabled effect is enough.
  edit_document(engine, [](doc::Document &d) {
    d.layers.back().effects.enabled = false;
    // A default ColorOverlay is enabled. The list now holds one effect that is off and one that is
    // on, and the second decides the result.
    d.layers.back().effects.items.push_back(doc::ColorOverlay{});
  });
  EXPECT_EQ(reason(engine::check_has_layer_effects(engine)), "available");
}

TEST(FamilyChecks, VisibleAdjustmentLayersOfTheRootList) {
  // Two adjustment layers that must not count: this one sits at the root but is hidden, the other
  // is inside a group. The refusal below shows that the search does not go into groups.
  doc::Layer hidden = layer_of("A", doc::AdjustmentContent{});
  hidden.visible = false;
  Engine engine =
      engine_of({std::move(hidden), group_of("G", {layer_of("Nested", doc::AdjustmentContent{})})});
  EXPECT_EQ(reason(engine::check_has_visible_adjustment_layers(engine)),
            "the document has no visible adjustment layers to export");
  // The front layer is A, the hidden root one. Its visibility is the only thing that changes, so
  // it alone turns the answer to "available".
  edit_document(engine, [](doc::Document &d) { d.layers.front().visible = true; });
  EXPECT_EQ(reason(engine::check_has_visible_adjustment_layers(engine)), "available");
}

TEST(FamilyChecks, TypeLayerShapes) {
  doc::PathText on_path;
  // Each row holds a shape and the expected answers of the three conversion checks. Exactly one is
  // "available" per row: point text can become a paragraph, box text can become point text, and
  // path text can only be released from its path first.
  const struct {
    doc::TextShape shape;
    const char *to_point, *to_paragraph, *release;
  } cases[] = {
      {doc::PointText{}, "the type layer is already point text", "available",
       "the type layer is not on a path"},
      {doc::BoxText{0, 0, 10, 10}, "available", "the type layer is already paragraph text",
       "the type layer is not on a path"},
      {on_path, "the type layer is path text", "detach the type layer from its path first",
       "available"},
  };
  for (const auto &c : cases) {
    // A fresh engine for each shape, so no row depends on the one before it.
    const Engine engine = engine_of({type_layer(c.shape)});
    EXPECT_EQ(reason(engine::check_active_type_layer(engine)), "available");
    EXPECT_EQ(reason(engine::check_convert_to_point_text(engine)), c.to_point);
    EXPECT_EQ(reason(engine::check_convert_to_paragraph_text(engine)), c.to_paragraph);
    EXPECT_EQ(reason(engine::check_release_type_from_path(engine)), c.release);
  }
  Engine pixel = engine_of({engine_test::pixel_layer("P")});
  for (CheckFn check :
       {engine::check_active_type_layer, engine::check_convert_to_point_text,
        engine::check_convert_to_paragraph_text, engine::check_release_type_from_path})
    EXPECT_EQ(reason(check(pixel)), "the active layer is not a type layer");
  // Having no active layer at all gives the same text as having one of another kind.
  engine::active_entry(pixel)->active_layer.reset();
  EXPECT_EQ(reason(engine::check_active_type_layer(pixel)), "the active layer is not a type layer");
}

TEST(FamilyChecks, TypeTargetsAmongTheSelectedLayers) {
  doc::Layer text = type_layer(doc::PointText{});
  doc::Layer pixel = engine_test::pixel_layer("P");
  const std::uint64_t text_id = text.id, pixel_id = pixel.id;
  Engine engine = engine_of({std::move(text), std::move(pixel)});
  // The type layer exists in the document but is not selected: engine_of picked the last layer, P.
  // Being present is not enough for these two checks.
  EXPECT_EQ(reason(engine::check_type_targets(engine)), "select a type layer");
  EXPECT_EQ(reason(engine::check_style_target(engine)), "select a type layer");
  // P comes last and so stays active. The checks pass because a type layer is somewhere in the
  // selection, not because it is the active one.
  select(engine, {text_id, pixel_id});
  EXPECT_EQ(reason(engine::check_type_targets(engine)), "available");
  EXPECT_EQ(reason(engine::check_style_target(engine)), "available");
  // A document is open but nothing is selected, so the text differs from the "no active document"
  // given when none is open.
  select(engine, {});
  EXPECT_EQ(reason(engine::check_type_targets(engine)), "select a type layer");
}

TEST(FamilyChecks, SmartObjectsWarpsAndFilters) {
  const Engine shape = engine_of({layer_of("S", doc::ShapeContent{})});
  EXPECT_EQ(reason(engine::check_active_smart_object(shape)),
            "the active layer is a Shape layer, not a smart object");
  EXPECT_EQ(reason(engine::check_smart_object_warp(shape)),
            "the active layer is not a smart object");
  EXPECT_EQ(reason(engine::check_smart_object_warp_box(shape)),
            "the active layer is not a smart object");
  // This check and the filter one put the kind of the active layer in brackets, so the layer
  // kind's display name is part of the expected text.
  EXPECT_EQ(reason(engine::check_warp_layer(shape)),
            "needs a pixel layer or smart object (active layer is a Shape layer)");
  EXPECT_EQ(reason(engine::check_filterable_layer(shape)),
            "filters need a pixel layer (active layer is a Shape layer)");
  // The article follows the kind's name: "an Adjustment" here against "a Shape" above.
  EXPECT_EQ(reason(engine::check_active_smart_object(
                engine_of({layer_of("A", doc::AdjustmentContent{})}))),
            "the active layer is an Adjustment layer, not a smart object");

  // Default smart content has neither rendered pixels nor smart filters. That is enough for the
  // warp checks, while the filter checks refuse until the edit below fills in both.
  Engine smart = engine_of({layer_of("O", doc::SmartContent{})});
  EXPECT_EQ(reason(engine::check_active_smart_object(smart)), "available");
  EXPECT_EQ(reason(engine::check_smart_object_warp(smart)), "available");
  EXPECT_EQ(reason(engine::check_warp_layer(smart)), "available");
  EXPECT_EQ(reason(engine::check_smart_object_has_filters(smart)),
            "the smart object has no smart filters");
  // A smart object takes filters once it holds its rendered pixels.
  EXPECT_EQ(reason(engine::check_filterable_layer(smart)),
            "filters need a pixel layer (active layer is a Smart Object layer)");
  edit_document(smart, [](doc::Document &d) {
    // std::get throws if the layer's content is of another kind; here the only layer is the smart
    // object made above.
    auto &content = std::get<doc::SmartContent>(d.layers.back().content);
    // The cache makes the layer filterable, and the entry pushed on the next line satisfies
    // check_smart_object_has_filters. The two checks look at separate fields.
    content.cache = raster::new_surface(engine_test::rgba8);
    content.smart_filters.push_back(doc::SmartFilter{"filter.blur.gaussianBlur"});
  });
  EXPECT_EQ(reason(engine::check_filterable_layer(smart)), "available");
  EXPECT_EQ(reason(engine::check_smart_object_has_filters(smart)), "available");

  // The quick mask needs no layer at all.
  Engine quick = engine_of({group_of("G", {})});
  // The active layer is an empty group with no pixels to filter, so the pass comes from the quick
  // mask.
  edit_document(quick, [](doc::Document &d) { d.quick_mask = doc::Channel{}; });
  EXPECT_EQ(reason(engine::check_filterable_layer(quick)), "available");
}

TEST(FamilyChecks, LayerMasksAndTheBackground) {
  doc::Layer background = engine_test::pixel_layer("Background");
  // With its name and both locks set, the bottom layer stands as the document's Background.
  // check_can_make_background then refuses although the active layer is the other one.
  background.locks.transparency = background.locks.position = true;
  doc::Layer top = engine_test::pixel_layer("Top layer");
  Engine engine = engine_of({std::move(background), std::move(top)});
  EXPECT_EQ(reason(engine::check_apply_layer_mask(engine)), "the layer has no layer mask");
  // This check names the layer in its refusal, while check_apply_layer_mask uses a fixed text for
  // the same missing mask.
  EXPECT_EQ(reason(engine::check_mask_overlay(engine)), "layer \"Top layer\" has no layer mask");
  EXPECT_EQ(reason(engine::check_layer_mask_from_selection(engine)), "no selection");
  EXPECT_EQ(reason(engine::check_can_make_background(engine)),
            "the document already has a Background layer");
  // Gives the active top layer a mask and the document a selection in one step.
  // check_layer_mask_from_selection then passes, so a mask already on the layer does not stop it.
  edit_document(engine, [](doc::Document &d) {
    d.layers.back().mask = doc::Mask{};
    d.selection = small_selection();
  });
  EXPECT_EQ(reason(engine::check_apply_layer_mask(engine)), "available");
  EXPECT_EQ(reason(engine::check_mask_overlay(engine)), "available");
  EXPECT_EQ(reason(engine::check_layer_mask_from_selection(engine)), "available");

  // The group is last and therefore active; the pixel layer beneath it does not help, since both
  // checks below go by the active layer.
  const Engine group = engine_of({engine_test::pixel_layer("P"), group_of("G", {})});
  EXPECT_EQ(reason(engine::check_can_make_background(group)),
            "a Group layer can't become the Background");
  // The group has no mask either, but the refusal is about the layer kind, which takes precedence.
  EXPECT_EQ(reason(engine::check_apply_layer_mask(group)),
            "active layer is a Group layer, not a pixel layer");
  EXPECT_EQ(reason(engine::check_can_make_background(
                engine_of({layer_of("A", doc::AdjustmentContent{})}))),
            "an Adjustment layer can't become the Background");
  EXPECT_EQ(reason(engine::check_can_make_background(engine_of({engine_test::pixel_layer("P")}))),
            "available");
}

TEST(FamilyChecks, Artboards) {
  doc::Layer inner = engine_test::pixel_layer("Inner");
  doc::Layer nested = group_of("Nested", {});
  // The layers are moved into their groups next, so their ids are copied first. The same goes for
  // the two groups before they enter the engine.
  const std::uint64_t inner_id = inner.id, nested_id = nested.id;
  doc::Layer board = group_of("Board", {std::move(inner)});
  doc::Artboard artboard;
  artboard.rect = geom::IntRect{0, 0, 8, 8};
  // The artboard is stored in the group's content, so a board is a group with this field set. It
  // must be set before the group is moved into the engine.
  std::get<doc::GroupContent>(board.content).artboard = artboard;
  const std::uint64_t board_id = board.id;
  doc::Layer plain = group_of("Plain", {std::move(nested)});
  const std::uint64_t plain_id = plain.id;
  Engine engine = engine_of({std::move(board), std::move(plain)});

  // Plain is active here: a top-level group without an artboard, so it can be turned into one. It
  // is not an artboard and not inside one, hence the refusal of check_artboard_selected.
  EXPECT_EQ(reason(engine::check_artboard_from_group(engine)), "available");
  EXPECT_EQ(reason(engine::check_artboard_from_layers(engine)), "available");
  EXPECT_EQ(reason(engine::check_artboard_selected(engine)),
            "select an artboard (or a layer inside one)");

  select(engine, {nested_id});
  EXPECT_EQ(reason(engine::check_artboard_from_group(engine)),
            "artboards must be top-level: select a group that is not nested");
  // A group that already is an artboard is refused as a source for a new one, with the same text
  // as a layer that is no group at all.
  select(engine, {board_id});
  EXPECT_EQ(reason(engine::check_artboard_from_group(engine)), "select a layer group");
  EXPECT_EQ(reason(engine::check_artboard_selected(engine)), "available");
  // Inner is last and so active. check_artboard_from_group refuses even though Plain is also
  // selected and passed on its own earlier, while check_artboard_selected accepts Inner because
  // its parent is Board.
  select(engine, {plain_id, inner_id});
  EXPECT_EQ(reason(engine::check_artboard_from_group(engine)), "select a layer group");
  EXPECT_EQ(reason(engine::check_artboard_selected(engine)), "available");
  EXPECT_EQ(reason(engine::check_artboard_from_layers(engine)),
            "the selection is already in an artboard");
  select(engine, {});
  EXPECT_EQ(reason(engine::check_artboard_from_layers(engine)), "select one or more layers");
}

TEST(FamilyChecks, ChannelsTimelineAndDepth) {
  Engine engine = engine_of({engine_test::pixel_layer("P")});
  EXPECT_EQ(reason(engine::check_alpha_channels(engine)), "the document has no alpha channels");
  EXPECT_EQ(reason(engine::check_spot_channels(engine)), "the document has no spot channels");
  // The colour channels alone are enough to split here, without any extra channel in the document.
  EXPECT_EQ(reason(engine::check_split_channels(engine)), "available");
  EXPECT_EQ(reason(engine::check_timeline(engine)), "no timeline (create one first)");
  EXPECT_EQ(reason(engine::check_float_document(engine)),
            "32-bit Preview Options apply to 32-bit documents");

  // Only document fields change; the layer's pixels are not converted. The checks go by the
  // document's mode and depth, so that is enough.
  edit_document(engine, [](doc::Document &d) {
    d.mode = color::ColorMode::Grayscale;
    d.timeline = doc::Timeline{};
    d.depth = color::SampleFormat::F32;
  });
  EXPECT_EQ(reason(engine::check_split_channels(engine)), "only one channel to split");
  EXPECT_EQ(reason(engine::check_timeline(engine)), "available");
  EXPECT_EQ(reason(engine::check_float_document(engine)), "available");

  // A channel without spot data counts as an alpha channel. With the one gray channel that makes
  // two, so splitting becomes available again.
  edit_document(engine, [](doc::Document &d) { d.channels.push_back(doc::Channel{}); });
  EXPECT_EQ(reason(engine::check_alpha_channels(engine)), "available");
  EXPECT_EQ(reason(engine::check_split_channels(engine)), "available");
  EXPECT_EQ(reason(engine::check_spot_channels(engine)), "the document has no spot channels");
  edit_document(engine, [](doc::Document &d) {
    // Giving the same channel a spot colour, here with 0.5 as the second value, is what makes it a
    // spot channel; no further channel is added.
    d.channels.back().spot = std::pair{doc::Color{}, 0.5f};
  });
  EXPECT_EQ(reason(engine::check_spot_channels(engine)), "available");
}

TEST(FamilyChecks, RevertNeedsTheSavedFileOnDisk) {
  Engine engine = engine_of({engine_test::pixel_layer("P")});
  EXPECT_EQ(reason(engine::check_revert_available(engine)), "the document has never been saved");

  // The process id in the folder name keeps test processes that run at the same time from sharing
  // a folder.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("sorvanta-revert-check-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "saved.png";
  // Clears a file left over from an earlier run with the same process id. When there is nothing to
  // remove, the call returns false and does not throw.
  std::filesystem::remove(file);
  engine::active_entry(engine)->path = file.string();
  EXPECT_EQ(reason(engine::check_revert_available(engine)),
            file.string() + " is not a file on disk");
  // The folder does exist, so this shows that an existing path is not enough: it has to be a file.
  engine::active_entry(engine)->path = folder.string();
  EXPECT_EQ(reason(engine::check_revert_available(engine)),
            folder.string() + " is not a file on disk");
  // The temporary stream closes at the end of this statement, so the file is on disk before the
  // check runs. One letter is not a valid PNG, yet the check passes, because it does not read the
  // contents.
  std::ofstream(file) << "x";
  engine::active_entry(engine)->path = file.string();
  EXPECT_EQ(reason(engine::check_revert_available(engine)), "available");
  // The expectations above do not end the test when they fail, so the folder is still removed
  // after a mismatch.
  std::filesystem::remove_all(folder);
}

} // namespace
