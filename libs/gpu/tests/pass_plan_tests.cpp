// The pass plan without a device: slot reference counting, in-place copies, and the shapes the
// planner gives documents, including the reasons that send a document to the CPU.
#include "gpu/adjust_params.hpp"
#include "gpu/plan_blocks.hpp"
#include "gpu/plan_document.hpp"

#include "doc/document.hpp"
#include "doc/mask.hpp"
#include "raster/region.hpp"

#include <gtest/gtest.h>

namespace {

using color::BlendMode;
using color::ColorMode;
using color::SampleFormat;
using gpu::PassKind;

// The canvas holds no layers, so the passes a test sees beyond the first Clear come from the
// layers it pushes. 512 pixels are two 256-pixel tiles each way, which is where the rects expected
// below come from.
doc::Document plan_doc(ColorMode mode = ColorMode::Rgb, SampleFormat sample = SampleFormat::U8) {
  return doc::new_document("plan", 512, 512, mode, sample);
}

// The surface has an alpha channel and only `rect` is filled, so the layer is opaque inside it and
// transparent elsewhere. The pixels are RGB even when a test puts the layer in a grey or CMYK
// document.
doc::Layer painted(const geom::IntRect &rect, SampleFormat sample = SampleFormat::U8) {
  raster::Surface s = raster::new_surface({ColorMode::Rgb, sample, true});
  const float px[] = {0.5f, 0.25f, 1, 1};
  raster::fill_rect(s, rect, px);
  return doc::new_layer("painted", doc::RasterContent{std::move(s)});
}

// Reduces a plan to its pass order, so that one comparison checks both the number of passes and
// their sequence.
std::vector<PassKind> kinds(const gpu::PlanResult &plan) {
  std::vector<PassKind> out;
  for (const auto &p : plan.passes)
    out.push_back(p.kind);
  return out;
}

// An empty string stands for a plan that succeeded, so comparing with "" asserts that the document
// stays on the GPU.
std::string reason_of(const doc::Document &d) {
  auto plan = gpu::plan::plan_document(d);
  return plan ? std::string() : plan.error().text;
}

// A pass must not render into a texture it also reads. Were the inputs released before the target
// is chosen, the blend would be handed slot 1, one of its own inputs, instead of the new slot 2.
TEST(SlotPool, EmitReusesTheLastFreedSlotAndReleasesInputsAfterChoosingTheTarget) {
  gpu::PassPlan plan;
  const auto a = gpu::plan::emit(plan, {});
  const auto b = gpu::plan::emit(plan, {});
  gpu::PlannedPass blend;
  blend.kind = PassKind::Blend;
  blend.inputs = {a, b, std::nullopt, std::nullopt};
  const auto c = gpu::plan::emit(plan, blend);
  EXPECT_EQ(c, 2u); // a and b are still held while the target is chosen
  // Each input held only the reference its own emit gave it, so the blend drops both counts to
  // zero and frees them in input order. The list is used from its end, which makes slot 1 the next
  // target.
  EXPECT_EQ(plan.free_slots, (std::vector<gpu::Slot>{0, 1}));
  EXPECT_EQ(gpu::plan::emit(plan, {}), 1u); // the most recently freed
}

TEST(SlotPool, LabFloatDocumentsFlagEveryPass) {
  gpu::PassPlan plan;
  plan.mode = ColorMode::Lab;
  plan.sample = SampleFormat::F32;
  // The pass itself carries no flags; emit derives them from the mode and sample format of the
  // plan, so both must be set before the first pass is emitted.
  gpu::plan::emit(plan, {});
  EXPECT_EQ(plan.passes[0].flags, gpu::F_LAB | gpu::F_HDR);
}

TEST(SlotPool, CopyIntoASharedSlotCopiesItFirst) {
  gpu::PassPlan plan;
  const auto shared = gpu::plan::emit(plan, {});
  // The second reference brings the count to 2, which rules out writing into the slot in place:
  // the other holder would see its pixels change.
  gpu::plan::take(plan, shared);
  const auto source = gpu::plan::emit(plan, {});
  const auto result = gpu::plan::copy_rect_into(plan, shared, source, {0, 0, 8, 8});
  EXPECT_NE(result, shared);
  // Two passes from the setup, then a full copy of the shared slot, then the rect copied from the
  // source. The full copy gives up one of the two references, which leaves the count at 1.
  ASSERT_EQ(plan.passes.size(), 4u);
  EXPECT_EQ(plan.passes[2].kind, PassKind::CopyFull);
  EXPECT_EQ(plan.passes[2].inputs[0], shared);
  EXPECT_EQ(plan.passes[3].kind, PassKind::CopyRect);
  EXPECT_EQ(plan.passes[3].target, result);
  EXPECT_EQ(plan.counts[shared], 1); // its other user still holds it
}

TEST(DocumentPlan, NoLayersIsOneClear) {
  auto plan = gpu::plan::plan_document(plan_doc());
  ASSERT_TRUE(plan);
  EXPECT_EQ(kinds(*plan), std::vector{PassKind::Clear});
  // The clear is the result itself: with nothing to blend, its slot 0 is the only one the plan
  // needs.
  EXPECT_EQ(plan->result, 0u);
  EXPECT_EQ(plan->slot_count, 1u);
}

TEST(DocumentPlan, LayersBlendOverTheWholeCanvasOrOnlyTheirBounds) {
  doc::Document d = plan_doc();
  // Rows 0 to 400 reach into both rows of 256-pixel tiles, so the stored tiles cover the whole 512
  // by 512 canvas although the painted rect does not.
  d.layers.push_back(painted({0, 0, 512, 400}));
  d.layers.push_back(painted({10, 10, 100, 100}));
  auto plan = gpu::plan::plan_document(d);
  ASSERT_TRUE(plan);
  // The bounded blend writes only its rect of a new target, so the closing CopyRect puts that area
  // back over the backdrop, which still holds the rest of the picture. The whole-canvas blend
  // needs no such copy, since its target is complete.
  EXPECT_EQ(kinds(*plan), (std::vector{PassKind::Clear, PassKind::Content, PassKind::Blend,
                                       PassKind::Content, PassKind::Blend, PassKind::CopyRect}));
  // A pass without a rect covers everything.
  EXPECT_FALSE(plan->passes[2].rect);
  // Bounded to the stored tiles the small layer paints in.
  EXPECT_EQ(plan->passes[3].rect, (geom::IntRect{0, 0, 256, 256}));
  EXPECT_EQ(plan->passes[5].rect, (geom::IntRect{0, 0, 256, 256}));
}

// Layers are stored bottom first, so the planner can start at the topmost layer that hides the
// rest and plan nothing for those before it.
TEST(DocumentPlan, AnOpaqueFillLayerHidesEverythingBelowIt) {
  doc::Document d = plan_doc();
  d.layers.push_back(painted({0, 0, 512, 512}));
  d.layers.push_back(
      doc::new_layer("white", doc::FillContent{doc::SolidFill{{ColorMode::Rgb, {1, 1, 1, 0}, 1}}}));
  auto plan = gpu::plan::plan_document(d);
  ASSERT_TRUE(plan);
  EXPECT_EQ(kinds(*plan), (std::vector{PassKind::Clear, PassKind::Content, PassKind::Blend}));
  // The fill's alpha is stored apart from its four colour components; in RGB the unused fourth
  // component, 0 here, must not end up as the alpha of the pass.
  EXPECT_EQ(plan->passes[1].color, (gpu::Vec4{1, 1, 1, 1}));
  ASSERT_EQ(plan->marks.size(), 1u);
  // Layer 0 was skipped, so the mark has to say that the cached prefix begins at layer 1.
  EXPECT_EQ(plan->marks[0].first_layer, 1u);
  // At 0.99 the fill lets the layer below show through, so both are planned: one Clear plus a
  // Content and a Blend for each layer makes 5 passes.
  d.layers.back().opacity = 0.99f;
  EXPECT_EQ(gpu::plan::plan_document(d)->passes.size(), 5u);
}

TEST(DocumentPlan, InvisibleBaseTakesItsClippedLayersWithIt) {
  doc::Document d = plan_doc();
  d.layers.push_back(painted({0, 0, 512, 512}));
  d.layers.back().visible = false;
  d.layers.push_back(painted({0, 0, 512, 512}));
  // The second layer is visible itself, but clipping ties it to the layer below it, so the hidden
  // base removes both.
  d.layers.back().clipped = true;
  auto plan = gpu::plan::plan_document(d);
  ASSERT_TRUE(plan);
  EXPECT_EQ(kinds(*plan), std::vector{PassKind::Clear});
}

TEST(DocumentPlan, ExcludedBlueKeepsTheBackdropsBlue) {
  doc::Document d = plan_doc();
  d.layers.push_back(painted({0, 0, 512, 512}));
  // The value is a bit mask with bit 0 for red, so 4 (1 << 2) excludes blue.
  d.layers.back().excluded_channels = 4;
  auto plan = gpu::plan::plan_document(d);
  ASSERT_TRUE(plan);
  const auto &lerp = plan->passes.back();
  EXPECT_EQ(lerp.kind, PassKind::Lerp);
  EXPECT_EQ(lerp.flags, gpu::F_CHANNELS);
  // The weights are per channel: 1 takes the blended value and 0 keeps the backdrop's, so the mask
  // 4 turns into a zero in the third place only.
  EXPECT_EQ(lerp.p[0], (gpu::Vec4{1, 1, 0, 1}));
}

TEST(DocumentPlan, BlendIfPacksSplitSliders) {
  doc::Document d = plan_doc(ColorMode::Grayscale);
  d.layers.push_back(painted({0, 0, 512, 512}));
  doc::BlendIfChannel grey;
  // A split slider has two ends; the range between them fades instead of switching at one value.
  grey.this_layer.black = {10, 40};
  d.layers.back().blend_if.ranges.push_back(grey);
  auto plan = gpu::plan::plan_document(d);
  ASSERT_TRUE(plan);
  const auto &lerp = plan->passes.back();
  EXPECT_EQ(lerp.flags, gpu::F_BLEND_IF);
  // Two slider ends share one float as first * 256 + second: 10 * 256 + 40 = 2600. The untouched
  // sliders pack the same way, black as 0 and white as 255 * 256 + 255 = 65535.
  EXPECT_EQ(lerp.p[0], (gpu::Vec4{2600, 65535, 0, 65535}));
  EXPECT_EQ(lerp.p4[0], 1.0f); // one channel
}

TEST(DocumentPlan, BlendIfIsIgnoredInCmyk) {
  doc::Document d = plan_doc(ColorMode::Cmyk);
  d.layers.push_back(painted({0, 0, 512, 512}));
  doc::BlendIfChannel grey;
  grey.this_layer.black = {10, 40};
  d.layers.back().blend_if.ranges.push_back(grey);
  auto plan = gpu::plan::plan_document(d);
  ASSERT_TRUE(plan);
  // Only this one bit is tested, since the last pass may carry other flags.
  EXPECT_NE(plan->passes.back().flags & gpu::F_BLEND_IF, gpu::F_BLEND_IF);
}

// Integer documents end with a pass that rounds to the steps their samples can hold, so the GPU
// result does not keep precision that the stored format would lose. Float documents have no steps
// and end with the mix itself.
TEST(DocumentPlan, AdjustmentsOnIntegerDocumentsAreRounded) {
  struct Case {
    SampleFormat sample;
    std::optional<float> steps;
  };
  // A 16-bit document counts 32768 steps from 0 to 1, not 65535, so its rounding cannot be derived
  // from the width of the integer type.
  for (const Case &c : {Case{SampleFormat::U8, 255.0f}, Case{SampleFormat::U16, 32768.0f},
                        Case{SampleFormat::F32, std::nullopt}}) {
    doc::Document d = plan_doc(ColorMode::Rgb, c.sample);
    d.layers.push_back(doc::new_layer("inv", doc::AdjustmentContent{doc::Invert{}}));
    auto plan = gpu::plan::plan_document(d);
    ASSERT_TRUE(plan);
    const auto &last = plan->passes.back();
    if (c.steps) {
      EXPECT_EQ(last.flags & gpu::F_QUANT, gpu::F_QUANT);
      EXPECT_EQ(last.p[0][0], *c.steps);
    } else {
      EXPECT_EQ(last.kind, PassKind::AdjMix);
    }
  }
}

doc::Layer group_of(std::vector<doc::Layer> children, BlendMode mode, float opacity) {
  doc::GroupContent content;
  content.children = std::move(children);
  doc::Layer g = doc::new_layer("group", std::move(content));
  g.blend = mode;
  g.opacity = opacity;
  return g;
}

// At full opacity a PassThrough group plans exactly what its children would plan without it. At a
// lower opacity the children's result must be mixed with the backdrop from before the group, which
// the final Lerp does at the group's opacity.
TEST(DocumentPlan, PassThroughGroupsMixBackOnlyWhenTheyMust) {
  doc::Document d = plan_doc();
  d.layers.push_back(group_of({painted({0, 0, 512, 512})}, BlendMode::PassThrough, 1));
  auto full = gpu::plan::plan_document(d);
  ASSERT_TRUE(full);
  EXPECT_EQ(kinds(*full), (std::vector{PassKind::Clear, PassKind::Content, PassKind::Blend}));

  d.layers.back().opacity = 0.5f;
  auto half = gpu::plan::plan_document(d);
  ASSERT_TRUE(half);
  EXPECT_EQ(half->passes.back().kind, PassKind::Lerp);
  EXPECT_EQ(half->passes.back().opacity, 0.5f);
}

// A PassThrough group at full opacity otherwise adds no passes. One visible adjustment is enough
// to give it a buffer of its own, so that the adjustment works on the group's pixels and not on
// the backdrop.
TEST(DocumentPlan, GroupWithAVisibleAdjustmentIsIsolated) {
  doc::Document d = plan_doc();
  d.layers.push_back(group_of(
      {painted({0, 0, 512, 512}), doc::new_layer("inv", doc::AdjustmentContent{doc::Invert{}})},
      BlendMode::PassThrough, 1));
  auto plan = gpu::plan::plan_document(d);
  ASSERT_TRUE(plan);
  ASSERT_GT(plan->passes.size(), 1u);
  EXPECT_EQ(plan->passes[1].kind, PassKind::Clear); // the group's own buffer
  // Only the content is replaced; the group keeps its PassThrough mode and full opacity, so the
  // hidden adjustment is the only difference that can change the plan.
  d.layers.back().content = doc::GroupContent{{painted({0, 0, 512, 512})}, false, {}};
  std::get<doc::GroupContent>(d.layers.back().content)
      .children.push_back(doc::new_layer("inv", doc::AdjustmentContent{doc::Invert{}}));
  std::get<doc::GroupContent>(d.layers.back().content).children.back().visible = false;
  auto hidden = gpu::plan::plan_document(d);
  ASSERT_TRUE(hidden);
  EXPECT_EQ(hidden->passes.at(1).kind, PassKind::Content); // straight onto the backdrop
}

TEST(DocumentPlan, ArtboardOutsideTheCanvasPlansNothing) {
  doc::Document d = plan_doc();
  doc::Layer board = group_of({painted({0, 0, 512, 512})}, BlendMode::Normal, 1);
  // The board starts at 600 on a canvas that ends at 512. Its child covers the canvas but is cut
  // to the board, so neither the child nor the white background leaves a pass.
  std::get<doc::GroupContent>(board.content).artboard =
      doc::Artboard{{600, 600, 700, 700}, doc::ArtboardWhite{}, {}};
  d.layers.push_back(std::move(board));
  auto plan = gpu::plan::plan_document(d);
  ASSERT_TRUE(plan);
  EXPECT_EQ(kinds(*plan), std::vector{PassKind::Clear});
}

TEST(DocumentPlan, ReasonsForTheCpu) {
  EXPECT_EQ(reason_of(plan_doc(ColorMode::Multichannel)), "Multichannel inks (printed on the CPU)");

  doc::Document levels = plan_doc();
  doc::Levels spaced;
  // The document is RGB; the space chosen in the adjustment alone is enough to send it to the CPU.
  // The next case reaches the same reason through the document's mode, with the adjustment left at
  // its defaults.
  spaced.space = doc::AdjustmentSpace::Lab;
  levels.layers.push_back(doc::new_layer("levels", doc::AdjustmentContent{spaced}));
  EXPECT_EQ(reason_of(levels), "Levels, on CMYK/Lab channels (evaluated on the CPU)");

  doc::Document lab = plan_doc(ColorMode::Lab);
  lab.layers.push_back(doc::new_layer("inv", doc::AdjustmentContent{doc::Invert{}}));
  EXPECT_EQ(reason_of(lab), "Invert, on CMYK/Lab channels (evaluated on the CPU)");

  doc::Document cmyk_hue = plan_doc(ColorMode::Cmyk);
  cmyk_hue.layers.push_back(doc::new_layer("hue", doc::AdjustmentContent{doc::HueSaturation{}}));
  EXPECT_EQ(reason_of(cmyk_hue), "Hue/Saturation, on CMYK/Lab channels (evaluated on the CPU)");
  // The reason depends on the settings as well as on the kind of adjustment: with colorize on, the
  // same layer in the same CMYK document is planned for the GPU.
  doc::HueSaturation colorize;
  colorize.colorize = true;
  std::get<doc::AdjustmentContent>(cmyk_hue.layers.back().content).adjustment = colorize;
  EXPECT_EQ(reason_of(cmyk_hue), "");

  doc::Document map = plan_doc();
  doc::GradientMap close;
  // Stops 0.0001 apart count as coincident, while the 0.01 gap set below is wide enough. Positions
  // need not be equal to be refused.
  close.stops = {{0.5f, {0, 0, 0}}, {0.5001f, {1, 1, 1}}};
  map.layers.push_back(doc::new_layer("map", doc::AdjustmentContent{close}));
  EXPECT_EQ(reason_of(map), "coincident gradient stops (composited on the CPU)");
  std::get<doc::GradientMap>(std::get<doc::AdjustmentContent>(map.layers.back().content).adjustment)
      .stops[1]
      .position = 0.51f;
  EXPECT_EQ(reason_of(map), "");

  doc::Document gradient = plan_doc();
  doc::GradientFill stops;
  stops.stops = {{0.5f, {}}, {0.5001f, {}}};
  gradient.layers.push_back(doc::new_layer("fill", doc::FillContent{stops}));
  EXPECT_EQ(reason_of(gradient), "coincident gradient stops (composited on the CPU)");

  doc::Document styled = plan_doc();
  styled.layers.push_back(painted({0, 0, 64, 64}));
  styled.layers.back().name = "shadowed";
  doc::Layer group = doc::new_layer("grouped", doc::GroupContent{});
  group.effects.items.push_back(doc::DropShadow{});
  styled.layers.push_back(std::move(group));
  // The front layer is still the painted one, as the group was pushed after it, so the plan has to
  // handle effects on a raster layer and on a group.
  styled.layers.front().effects.items.push_back(doc::BevelEmboss{});
  EXPECT_EQ(reason_of(styled), ""); // every effect kind has its passes

  // Interior effects blended as a group take the fill after the overlays on the CPU, which the
  // effect chain does not do: such a layer goes to the CPU whole.
  doc::Document interior = plan_doc();
  interior.layers.push_back(painted({0, 0, 64, 64}));
  // The name is set because the reason quotes it, which tells the reader which layer sent the
  // document to the CPU.
  interior.layers.back().name = "grouped fx";
  interior.layers.back().fill_opacity = 0.5f;
  interior.layers.back().effects.items.push_back(doc::ColorOverlay{});
  interior.layers.back().advanced.blendInterior = true;
  EXPECT_EQ(reason_of(interior), "Advanced Blending on `grouped fx` (composited on the CPU)");
}

// A colour overlay needs no effect maps: the layer's colour at its fill opacity, the overlay
// gated to the layer's shape, cut to the layer's alpha and merged at its opacity, over the
// layer's effect region only; the layer is listed for the effect limits.
TEST(DocumentPlan, ColourOverlayChainOverTheEffectRegion) {
  doc::Document d = plan_doc();
  d.layers.push_back(painted({10, 10, 100, 100}));
  doc::Layer &styled = d.layers.back();
  styled.fill_opacity = 0.5f;
  styled.opacity = 0.75f;
  doc::ColorOverlay overlay;
  overlay.common.blend = BlendMode::Multiply;
  styled.effects.items.push_back(overlay);
  auto plan = gpu::plan::plan_document(d);
  ASSERT_TRUE(plan) << plan.error().text;
  EXPECT_EQ(kinds(*plan),
            (std::vector{PassKind::Clear, PassKind::Content, PassKind::FxInit, PassKind::FxPaint,
                         PassKind::FxInit, PassKind::FxMerge, PassKind::CopyRect}));
  const auto &p = plan->passes;
  // Kind 2 starts the chain from the layer's colour at its fill opacity; kind 3, two passes later,
  // cuts the painted result to the layer's alpha.
  EXPECT_EQ(p[2].op_kind, 2u);
  EXPECT_FLOAT_EQ(p[2].opacity, 0.5f);
  EXPECT_EQ(p[3].flags & gpu::F_GATE, gpu::F_GATE);
  EXPECT_EQ(p[3].mode, static_cast<std::uint8_t>(BlendMode::Multiply));
  EXPECT_EQ(p[4].op_kind, 3u);
  // The styled layer is the lowest one, so its backdrop is still the slot of the first Clear. The
  // planner must hold that slot through the whole chain for the merge to read it.
  EXPECT_EQ(p[5].inputs[2], p[0].target); // the backdrop, for the opacity mix
  EXPECT_FLOAT_EQ(p[5].opacity, 0.75f);
  // The loop starts at 1 because the Clear prepares the whole canvas; only the passes of the chain
  // are held to the effect region.
  for (std::size_t i = 1; i < p.size(); ++i)
    EXPECT_EQ(p[i].rect, p[6].rect) << i;
  ASSERT_EQ(plan->effect_layers.size(), 1u);
  // The plan points into the document instead of copying the layer, so the document must outlive
  // the plan and its layer list must not be reallocated meanwhile.
  EXPECT_EQ(plan->effect_layers[0].layer, &styled);
  EXPECT_EQ(p[6].rect, plan->effect_layers[0].region);
}

// The chain works over the layer's effect region only while the layer is transparent outside its
// stored tiles; an opaque default pixel (or no alpha at all) paints the whole chunk.
TEST(DocumentPlan, EffectChainCoversTheChunkForUnboundedContent) {
  const float opaque[] = {0.2f, 0.4f, 0.6f, 1};
  // Adds the same overlay to whatever layer it is given and returns the rect of the closing pass,
  // which stands for the area of the chain. A failed plan gives no rect, so the comparisons below
  // fail too.
  const auto chain_rect = [](doc::Layer layer) {
    doc::Document d = plan_doc();
    layer.effects.items.push_back(doc::ColorOverlay{});
    d.layers.push_back(std::move(layer));
    auto plan = gpu::plan::plan_document(d);
    // ASSERT_TRUE returns without a value and so cannot be used in a lambda that returns one; this
    // check records the failure and the next line avoids reading a missing plan.
    EXPECT_TRUE(plan) << plan.error().text;
    return plan ? plan->passes.back().rect : std::nullopt;
  };
  const std::optional<geom::IntRect> bounded = chain_rect(painted({10, 10, 100, 100}));
  ASSERT_TRUE(bounded);
  EXPECT_NE(*bounded, (geom::IntRect{0, 0, 512, 512}));

  doc::Layer opaque_outside = painted({10, 10, 100, 100});
  auto &surface = std::get<doc::RasterContent>(opaque_outside.content).surface;
  // The default pixel is taken from a surface filled in the same format, so it has that format's
  // encoding. Only the pixels outside the stored tiles change from transparent to opaque.
  surface.default_pixel = raster::new_surface_filled(surface.format, opaque).default_pixel;
  // The full area is given as an explicit rect here, unlike the plain whole-canvas blend, which
  // has none; an empty optional would not compare equal.
  EXPECT_EQ(chain_rect(std::move(opaque_outside)), (geom::IntRect{0, 0, 512, 512}));

  // Without an alpha channel the pixels outside the filled rect are opaque as well, so the layer
  // covers the canvas although it was painted in one corner.
  raster::Surface flat = raster::new_surface({ColorMode::Rgb, SampleFormat::U8, false});
  raster::fill_rect(flat, {10, 10, 100, 100}, opaque);
  EXPECT_EQ(chain_rect(doc::new_layer("flat", doc::RasterContent{std::move(flat)})),
            (geom::IntRect{0, 0, 512, 512}));
}

// A layer in a mode other than the normal ones is blended onto the backdrop before its overlay
// and then merged in Normal.
TEST(DocumentPlan, ColourOverlayOnAScreenLayerBlendsTheLayerFirst) {
  doc::Document d = plan_doc();
  d.layers.push_back(painted({10, 10, 100, 100}));
  d.layers.back().blend = BlendMode::Screen;
  d.layers.back().effects.items.push_back(doc::ColorOverlay{});
  auto plan = gpu::plan::plan_document(d);
  ASSERT_TRUE(plan) << plan.error().text;
  EXPECT_EQ(kinds(*plan), (std::vector{PassKind::Clear, PassKind::Content, PassKind::FxInit,
                                       PassKind::Blend, PassKind::FxPaint, PassKind::FxInit,
                                       PassKind::FxMerge, PassKind::CopyRect}));
  EXPECT_EQ(plan->passes[3].mode, static_cast<std::uint8_t>(BlendMode::Screen));
  // Screen has already been applied by the Blend at index 3; merging in Screen would apply it a
  // second time.
  EXPECT_EQ(plan->passes[6].mode, static_cast<std::uint8_t>(BlendMode::Normal));
}

// A clipped layer's effects paint over an opaque copy of its base; the merge keeps the base's
// alpha.
TEST(DocumentPlan, ClippedLayerEffectsRunAtop) {
  doc::Document d = plan_doc();
  d.layers.push_back(painted({0, 0, 200, 200}));
  d.layers.push_back(painted({10, 10, 100, 100}));
  d.layers.back().clipped = true;
  d.layers.back().effects.items.push_back(doc::ColorOverlay{});
  auto plan = gpu::plan::plan_document(d);
  ASSERT_TRUE(plan) << plan.error().text;
  // An FxInit of kind 1 makes the opaque copy of the base. Searching by kind and not by index
  // keeps the test independent of how many passes the base takes.
  const auto opaque = std::ranges::find_if(plan->passes, [](const gpu::PlannedPass &p) {
    return p.kind == PassKind::FxInit && p.op_kind == 1;
  });
  ASSERT_NE(opaque, plan->passes.end());
  const auto merge = std::ranges::find(plan->passes, PassKind::FxMerge, &gpu::PlannedPass::kind);
  ASSERT_NE(merge, plan->passes.end());
  EXPECT_EQ(merge->flags & gpu::F_ATOP, gpu::F_ATOP);
  // The merge must read the opaque copy that the effects were painted over as its first input;
  // F_ATOP then keeps the coverage of the base.
  EXPECT_EQ(merge->inputs[0], opaque->target);
}

TEST(DocumentPlan, GradientOverlayWithCoincidentStopsGoesToTheCpu) {
  doc::Document d = plan_doc();
  d.layers.push_back(painted({10, 10, 100, 100}));
  doc::GradientOverlay overlay;
  overlay.gradient.stops = {{0.5f, {}}, {0.5001f, {}}};
  d.layers.back().effects.items.push_back(overlay);
  EXPECT_EQ(reason_of(d), "coincident gradient stops (composited on the CPU)");
  // This reference points into the first effect, so it must not be used after the later push_back,
  // which may move the list.
  auto &stops = std::get<doc::GradientOverlay>(d.layers.back().effects.items[0]).gradient.stops;
  stops[1].position = 0.6f;
  EXPECT_EQ(reason_of(d), "");
  // Switched off, the overlay is not looked at.
  stops[1].position = 0.5f;
  std::get<doc::GradientOverlay>(d.layers.back().effects.items[0]).common.enabled = false;
  // A second, enabled effect keeps the layer styled, so the plan still goes through its effects
  // and has to pass over the disabled gradient, whose stops now coincide exactly.
  d.layers.back().effects.items.push_back(doc::ColorOverlay{});
  EXPECT_EQ(reason_of(d), "");
}

TEST(PlanBlocks, StopSpacingAndFirstReason) {
  // The positions are out of order, and in the next array the close pair is not adjacent, so
  // comparing neighbours as given would not be enough.
  const float apart[] = {0.51f, 0.5f, 0};
  const float close[] = {0.5f, 0, 0.5001f};
  EXPECT_EQ(gpu::plan::check_stop_spacing(apart), std::nullopt);
  EXPECT_EQ(gpu::plan::check_stop_spacing(close),
            "coincident gradient stops (composited on the CPU)");
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN compares false with everything, which breaks the ordering a plain sort relies on. Such
  // positions must neither count as close to another stop nor, as in the next array, hide a close
  // pair: 0.5 and 0.5002 are still found.
  const float with_nan[] = {0.5f, nan, -0.0f, nan, 0.0f + 0.3f, -nan, 1};
  EXPECT_EQ(gpu::plan::check_stop_spacing(with_nan), std::nullopt);
  const float nan_beside_close[] = {nan, 0.5f, 0.5002f, -nan};
  EXPECT_EQ(gpu::plan::check_stop_spacing(nan_beside_close),
            "coincident gradient stops (composited on the CPU)");
  EXPECT_EQ(gpu::plan::check_stop_spacing(std::span<const float>{}), std::nullopt);
  EXPECT_EQ(gpu::plan::first_cpu_reason(plan_doc()), std::nullopt);
  EXPECT_EQ(gpu::plan::first_cpu_reason(plan_doc(ColorMode::Multichannel)),
            "Multichannel inks (printed on the CPU)");
}

TEST(AdjustParams, ValuesHandedToTheKernel) {
  using gpu::plan::adjust_params;
  // The level count is clamped to 2 through 255, so 1 is raised to 2 and 300 in the next case is
  // lowered to 255.
  EXPECT_EQ(adjust_params(doc::Posterize{1}, false, 1.732f, SampleFormat::U8).p[0][0], 2);
  EXPECT_EQ(adjust_params(doc::Posterize{300}, false, 1.732f, SampleFormat::U8).p[0][0], 255);
  // The level is rounded in 8-bit steps first: 0.5 * 255 = 127.5 gives 128. On the 16-bit scale
  // that is 128 / 255 * 32768 = 16448.25, handed over as 16448.
  EXPECT_EQ(adjust_params(doc::Threshold{0.5f}, false, 1.732f, SampleFormat::U16).p[0],
            (gpu::Vec4{128, 2, 16448, 0}));
  EXPECT_NEAR(
      adjust_params(doc::BrightnessContrast{0, 100, true}, false, 1.732f, SampleFormat::U8).p[0][1],
      100, 1e-3);
  doc::ChannelMixer mixer;
  mixer.matrix[0] = {0.33333f, 0, 0, 0.5f};
  const auto f32 = adjust_params(mixer, true, 1.0f, SampleFormat::F32);
  // Weights are held to whole 1024ths, even for float documents: 0.33333 * 1024 = 341.33 becomes
  // 341. The constant in the fourth place is scaled by 255 / 512 instead, so 0.5 becomes about
  // 0.249.
  EXPECT_FLOAT_EQ(f32.p[0][0], 341.0f / 1024);
  EXPECT_FLOAT_EQ(f32.p[0][3], 0.5f * 255 / 512);
  EXPECT_FALSE(adjust_params(doc::HueSaturation{}, false, 1.732f, SampleFormat::U8).lut);
  const auto identity =
      adjust_params(doc::GradientMap{{}, false, false}, false, 1.732f, SampleFormat::U8);
  ASSERT_TRUE(identity.lut);
  // A map without stops gives an identity ramp of 4096 entries, where entry i holds i / 4095, so
  // the last one is exactly 1.
  EXPECT_FLOAT_EQ((*identity.lut)[0][4095], 1.0f);
  EXPECT_FLOAT_EQ((*identity.lut)[2][2048], 2048.0f / 4095);
}

// Float RGB curves tell the kernel which channels they leave alone (values above 1 survive
// there); integer documents and curves in another space mark none.
TEST(AdjustParams, CurvesMarkTheirIdentityChannels) {
  doc::Curves green_only;
  // Only green has points, and they halve it; red and blue stay empty, which counts as identity.
  green_only.per_channel[1] = {{0, 0}, {1, 0.5f}};
  // The curves are captured by reference, so the change of space further down is seen by the last
  // call.
  const auto p0 = [&](SampleFormat sample) {
    return gpu::plan::adjust_params(green_only, true, 1.0f, sample).p[0];
  };
  // A 1 marks a channel the curves leave alone, here red and blue; green is 0 because it has a
  // curve.
  EXPECT_EQ(p0(SampleFormat::F32), (gpu::Vec4{1, 0, 1, 0}));
  EXPECT_EQ(p0(SampleFormat::U16), gpu::Vec4{});
  green_only.space = doc::AdjustmentSpace::Lab;
  EXPECT_EQ(p0(SampleFormat::F32), gpu::Vec4{});
}

TEST(AdjustParams, LookupRowsFromFloats) {
  const std::vector<float> values(107'811, 0.5f);
  const gpu::LutRows rows = gpu::plan::lut_rows_from_floats(values);
  // A row holds 4096 values, and 107811 / 4096 is a little over 26, so a 27th row is needed. The
  // 26 full rows take 106496 values and leave 1315, so index 1314 is the last one filled and the
  // rest of the row is padded with zeros.
  ASSERT_EQ(rows.size(), 27u);
  EXPECT_EQ(rows.back()[1314], 0.5f);
  EXPECT_EQ(rows.back()[1315], 0.0f);
  EXPECT_TRUE(gpu::plan::lut_rows_from_floats({}).empty());
}

} // namespace
