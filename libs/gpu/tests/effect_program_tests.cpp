// Effect map programs: the step lists, field requests and keys of each effect kind, the reach
// the programs give a layer, and the shape planes the maps start from.
#include "gpu/effect_program.hpp"
#include "gpu/effect_reach.hpp"
#include "gpu/shape_plane.hpp"

#include "compose/effects_cache.hpp"
#include "doc/document.hpp"
#include "raster/region.hpp"

#include <gtest/gtest.h>

namespace {

using gpu::PassKind;
using gpu::fx::FieldRequest;
using gpu::fx::MapSource;
using gpu::fx::PreparedEffect;

// Every program is prepared with the same 120, 30 and {0.0, 0.0}, so two results can differ only
// through the effect, the vector flag or the patterns. The key comparisons further down rely on
// that.
PreparedEffect program_of(const doc::Effect &effect, bool vector = false,
                          std::span<const doc::Pattern> patterns = {}) {
  return gpu::fx::prepare_effect(effect, 120, 30, vector, patterns, {0.0, 0.0});
}

// Keeps the kinds in step order, so one comparison checks the number of steps and their sequence.
// Tests that index into the steps afterwards compare with ASSERT, which stops before an index
// could run past a shorter list.
std::vector<PassKind> kinds_of(const PreparedEffect &p) {
  std::vector<PassKind> kinds;
  for (const auto &s : p.steps)
    kinds.push_back(s.kind);
  return kinds;
}

// Takes distance, spread and size in that order; everything else keeps its default. Spread is a
// fraction, so 1 turns the whole size into dilation and 0.5 leaves part of it to the blur.
doc::Effect drop_shadow(float distance, float spread, float size) {
  doc::DropShadow d;
  d.fx.distance = distance;
  d.fx.spread = spread;
  d.fx.size = size;
  return d;
}

doc::Effect stroke_of(doc::StrokePosition position, float size) {
  doc::Stroke s;
  s.fx.position = position;
  s.fx.size = size;
  return s;
}

TEST(EffectProgram, ShadowsShiftDilateAndBlurOnlyWhenAsked) {
  const PreparedEffect bare = program_of(drop_shadow(0, 0, 0));
  // With no distance, spread or size there is nothing to prepare, so the finishing step reads the
  // layer's shape directly instead of an earlier output.
  EXPECT_EQ(kinds_of(bare), std::vector{PassKind::MFinish});
  EXPECT_EQ(bare.steps[0].sources[0], MapSource::shape());
  EXPECT_EQ(bare.steps[0].slot, 0u);
  EXPECT_TRUE(bare.fields.empty());
  EXPECT_EQ(bare.map_count, 1u);

  doc::InnerShadow inner;
  const PreparedEffect inverted = program_of(inner);
  // The offset is zero here, yet the shift stays in the program because it also inverts the shape.
  // Dropping zero shifts as a shortcut would lose that inversion.
  ASSERT_EQ(kinds_of(inverted), (std::vector{PassKind::MShift, PassKind::MFinish}));
  EXPECT_EQ(inverted.steps[0].p0, (gpu::Vec4{0, 0, 1, 1}));
  EXPECT_EQ(inverted.steps[1].sources[2], MapSource::shape()); // times the shape

  // Full spread: all dilation, no blur; the field reaches the spread plus 2.
  const PreparedEffect spread = program_of(drop_shadow(0, 1, 10));
  EXPECT_EQ(kinds_of(spread), (std::vector{PassKind::MDilate, PassKind::MFinish}));
  EXPECT_EQ(spread.fields, (std::vector<FieldRequest>{{4, 12}}));
  EXPECT_EQ(spread.steps[0].sources[1], MapSource::field(4));

  // A moved, spread shadow dilates with its field shifted, far outside for the drop shadow.
  const PreparedEffect moved = program_of(drop_shadow(10, 0.5f, 10));
  // Shape and field are shifted by separate steps before the dilation, so both describe the moved
  // layer. The blur then takes two passes.
  ASSERT_EQ(kinds_of(moved), (std::vector{PassKind::MShift, PassKind::MShift, PassKind::MDilate,
                                          PassKind::MBlur, PassKind::MBlur, PassKind::MFinish}));
  EXPECT_EQ(moved.steps[1].sources[0], MapSource::field(4));
  // Samples pulled in from outside a shifted field must read as a huge distance. A zero there, as
  // the shape's own shift uses, would count as lying on the edge and dilate into a false band.
  EXPECT_EQ(moved.steps[1].p0[2], 1e10f);
  EXPECT_EQ(moved.steps[0].p0, (gpu::Vec4{-10, 0, 0, 0})); // angle 0: away from the light
  EXPECT_EQ(moved.steps[0].margin, 10);
  // Compares the table pointers, not their contents: both blur passes must share one table.
  EXPECT_EQ(moved.steps[3].table, moved.steps[4].table);
}

TEST(EffectProgram, StrokeBandsPickTheirFieldByReachAndVectorFlag) {
  struct Case {
    doc::StrokePosition position;
    float size;
    bool vector;
    std::vector<FieldRequest> fields;
  };
  // Each request is a field number and a radius: the band's reach rounded up, plus 2. A centred
  // stroke of 30 reaches 15 each way, giving 17 for its outer and inner field; 19.9 rounds to 20
  // and gives 22. The outer field changes once the reach is 20, from 4 to 7, or from 9 to 8 with
  // the vector flag. The inner field 6 is the same with and without the flag, and a stroke of size
  // 0 asks for no field.
  const std::vector<Case> cases = {
      {doc::StrokePosition::Center, 30, false, {{4, 17}, {6, 17}}},
      {doc::StrokePosition::Center, 30, true, {{9, 17}, {6, 17}}},
      {doc::StrokePosition::Outside, 20, false, {{7, 22}}},
      {doc::StrokePosition::Outside, 20, true, {{8, 22}}},
      {doc::StrokePosition::Outside, 19.9f, false, {{4, 22}}},
      {doc::StrokePosition::Outside, 19.9f, true, {{9, 22}}},
      {doc::StrokePosition::Inside, 5, false, {{6, 7}}},
      {doc::StrokePosition::Outside, 0, false, {}},
  };
  for (const Case &c : cases) {
    const PreparedEffect p = program_of(stroke_of(c.position, c.size), c.vector);
    EXPECT_EQ(p.fields, c.fields) << c.size << " vector " << c.vector;
    // Two maps are counted for each position, even for the stroke of size 0 that requests no
    // field.
    EXPECT_EQ(p.map_count, 2u);
    // The low bit is set in the key of a program that builds maps, which keeps it apart from the 0
    // an overlay gets.
    EXPECT_EQ(p.key & 1u, 1u);
  }
  const PreparedEffect inside = program_of(stroke_of(doc::StrokePosition::Inside, 5));
  ASSERT_EQ(inside.steps.size(), 1u);
  // An inside stroke fills only the second map, so its single step must name slot 1 although it is
  // the first step.
  EXPECT_EQ(inside.steps[0].slot, 1u);
}

TEST(EffectProgram, GlowsAndSatin) {
  doc::OuterGlow precise;
  precise.fx.technique = doc::GlowTechnique::Precise;
  precise.fx.size = 1000; // beyond what any field resolves
  // The reach is capped at 512 before the 2 is added, hence 514 rather than 1002.
  EXPECT_EQ(program_of(precise).fields, (std::vector<FieldRequest>{{0, 514}}));

  doc::InnerGlow centre;
  centre.fx.size = 4;
  centre.fx.source = doc::GlowSource::Center;
  const PreparedEffect c = program_of(centre);
  EXPECT_EQ(c.steps.front().kind, PassKind::MShift); // the inverted shape
  EXPECT_EQ(c.steps.back().p0[1], 2.0f);             // inverted after the contour
  EXPECT_EQ(c.steps.back().p0[3], 1.0f);

  doc::SatinFx satin;
  satin.fx.angle = 0;
  satin.fx.distance = 0; // still shifted as for distance 1
  satin.fx.size = 4;
  const PreparedEffect s = program_of(satin);
  // Satin blurs two copies of the shape moved in opposite directions, steps 0 to 2 and 3 to 5, and
  // the last step combines them.
  ASSERT_EQ(kinds_of(s),
            (std::vector{PassKind::MShift, PassKind::MBlur, PassKind::MBlur, PassKind::MShift,
                         PassKind::MBlur, PassKind::MBlur, PassKind::MFinish}));
  EXPECT_EQ(s.steps[0].p0[0], -1.0f);
  EXPECT_EQ(s.steps[3].p0[0], 1.0f);
  // Outputs are named by step index, so 5 is the second blur pass of the second copy. A step
  // inserted earlier has to move this number too.
  EXPECT_EQ(s.steps[6].sources[1], MapSource::output(5));
}

TEST(EffectProgram, BevelsBuildHeightContourTextureAndTwoShadings) {
  doc::BevelEmboss smooth;
  smooth.fx.size = 0.5f; // taken as 1: too small to blur
  const PreparedEffect small = program_of(smooth);
  // Only the two shadings remain, one for each slot; without a contour they carry no table either.
  EXPECT_EQ(kinds_of(small), (std::vector{PassKind::MBevelShade, PassKind::MBevelShade}));
  EXPECT_EQ(small.steps[0].slot, 0u);
  EXPECT_EQ(small.steps[1].slot, 1u);
  EXPECT_EQ(small.steps[1].p1[2], 1.0f);
  EXPECT_EQ(small.steps[0].table, nullptr);

  doc::BevelEmboss emboss;
  emboss.fx.style = doc::BevelStyle::Emboss;
  emboss.fx.size = 5; // e = 3: a blur of kernel radius 2
  EXPECT_EQ(program_of(emboss).steps[0].p0[1], 2.0f);

  doc::BevelEmboss chisel;
  chisel.fx.technique = doc::BevelTechnique::ChiselSoft;
  chisel.fx.style = doc::BevelStyle::PillowEmboss;
  chisel.fx.size = 8;
  chisel.fx.contour = doc::BevelContour{};
  chisel.fx.texture = doc::BevelTexture{};
  chisel.fx.texture->name = "missing";
  chisel.fx.soften = 2;
  // The pattern list is empty, so the texture name finds nothing and adds no step; the rest of the
  // bevel is still built. One blur pair follows the height step and another follows the contour.
  const PreparedEffect full = program_of(chisel);
  EXPECT_EQ(full.fields, (std::vector<FieldRequest>{{3, 10}, {2, 10}}));
  EXPECT_EQ(kinds_of(full), (std::vector{PassKind::MBevelH, PassKind::MBlur, PassKind::MBlur,
                                         PassKind::MFinish, PassKind::MBlur, PassKind::MBlur,
                                         PassKind::MBevelShade, PassKind::MBevelShade}));
  const auto &linear = full.steps[3];
  ASSERT_TRUE(linear.table); // a Linear contour still maps through the identity ramp
  EXPECT_EQ(linear.table->size(), 4096u);
  EXPECT_FLOAT_EQ(linear.table->back(), 1.0f);
  // The contour result is only an input for later steps, so it has no slot; the two shadings write
  // the maps.
  EXPECT_FALSE(linear.slot);

  doc::Pattern pattern;
  pattern.name = "dots";
  pattern.width = pattern.height = 4;
  const std::vector<doc::Pattern> patterns{pattern};
  chisel.fx.texture->name = "dots";
  const PreparedEffect textured = program_of(chisel, false, patterns);
  // Once the name is found, exactly one step is added. It sits at index 4, straight after the
  // contour and ahead of the second blur pair.
  EXPECT_EQ(textured.steps.size(), full.steps.size() + 1);
  EXPECT_EQ(textured.steps[4].kind, PassKind::MBevelTex);
  EXPECT_NE(textured.key, full.key);
}

TEST(EffectProgram, OverlaysAreEmptyAndKeysFollowEveryValue) {
  const PreparedEffect overlay = program_of(doc::ColorOverlay{});
  EXPECT_TRUE(overlay.steps.empty());
  EXPECT_EQ(overlay.key, 0u);
  EXPECT_EQ(overlay.map_count, 0u);

  const PreparedEffect a = program_of(drop_shadow(5, 0.2f, 8));
  // The effect is built afresh, so equal keys show that the key comes from the values and not from
  // the object that held them.
  EXPECT_EQ(program_of(drop_shadow(5, 0.2f, 8)).key, a.key);
  EXPECT_EQ(a.key & 1u, 1u);
  // Each variant changes just one of distance, spread and size, so a value left out of the key
  // fails on its own.
  for (const auto &other :
       {drop_shadow(6, 0.2f, 8), drop_shadow(5, 0.3f, 8), drop_shadow(5, 0.2f, 9)})
    EXPECT_NE(program_of(other).key, a.key);
}

TEST(EffectProgram, FieldRadiusAndBlurHelpers) {
  // 0.2 rounds up to 1 and gives 3, 600 is cut to 512 and gives 514, and NaN counts as no reach,
  // leaving the bare 2.
  EXPECT_EQ(gpu::fx::field_radius(0.2f), 3);
  EXPECT_EQ(gpu::fx::field_radius(600), 514);
  EXPECT_EQ(gpu::fx::field_radius(std::nanf("")), 2);
  std::vector<gpu::fx::MapStep> steps;
  // A kernel of size 1 changes nothing, so the source comes back as it went in and no step is
  // added. Callers can chain on the returned source either way.
  EXPECT_EQ(gpu::fx::push_blur(steps, MapSource::shape(), compose::blur_kernel(1)),
            MapSource::shape());
  EXPECT_TRUE(steps.empty());
}

doc::Document reach_document() {
  return doc::new_document("reach", 64, 64, color::ColorMode::Rgb, color::SampleFormat::U8);
}

TEST(EffectReach, FromTheProgramsOfTheEnabledEffects) {
  const doc::Document d = reach_document();
  doc::Layer layer = doc::new_layer("fx", doc::RasterContent{});
  // A layer without effects already reaches 2; overlays and disabled effects leave it there.
  EXPECT_EQ(gpu::fx::effect_reach(d, layer), 2);
  layer.effects.items = {doc::ColorOverlay{}};
  EXPECT_EQ(gpu::fx::effect_reach(d, layer), 2);
  layer.effects.items = {drop_shadow(0, 0, 10)};
  EXPECT_EQ(gpu::fx::effect_reach(d, layer), 22);
  std::get<doc::DropShadow>(layer.effects.items[0]).fx.common.enabled = false;
  EXPECT_EQ(gpu::fx::effect_reach(d, layer), 2);
  layer.effects.items = {stroke_of(doc::StrokePosition::Outside, 5)};
  // The stroke's field radius is 5 + 2 = 7, and the same 3 + 2 as in the sum below makes 12.
  EXPECT_EQ(gpu::fx::effect_reach(d, layer), 12);
  // A field asked for by two effects is read at the larger radius by both.
  layer.effects.items = {stroke_of(doc::StrokePosition::Outside, 5), drop_shadow(0, 1, 30)};
  // Both effects use field 4: the stroke alone asks for radius 7, the full spread for 30 + 2 = 32,
  // so 32 counts.
  EXPECT_EQ(gpu::fx::effect_reach(d, layer), 32 + 3 + 2);
  layer.effects.items = {drop_shadow(3e9f, 0, 0)}; // a shift beyond any margin saturates
  EXPECT_EQ(gpu::fx::effect_reach(d, layer), 2'147'483'647);
}

TEST(ShapePlane, BandsOfRowsAndCrops) {
  const auto bands = gpu::fx::row_bands({0, 10, 5, 310}, 128);
  // 300 rows split into 128, 128 and 44, so the last band starts at 10 + 256 = 266. Exactly 128
  // rows make one band with no empty one after it.
  ASSERT_EQ(bands.size(), 3u);
  EXPECT_EQ(bands[2], (geom::IntRect{0, 266, 5, 310}));
  EXPECT_EQ(gpu::fx::row_bands({0, 0, 5, 128}, 128).size(), 1u);

  const doc::Document d = reach_document();
  const doc::Layer empty = doc::new_layer("empty", doc::RasterContent{});
  EXPECT_TRUE(gpu::fx::shape_plane(empty, d, {5, 0, 5, 10}).empty());

  std::vector<float> source(100 * 50);
  // Each sample holds its own index, row * 100 + column, so a value tells where it was read.
  for (std::size_t i = 0; i < source.size(); ++i)
    source[i] = static_cast<float>(i);
  const auto cut = gpu::fx::crop_plane(source, {10, 10, 110, 60}, {20, 15, 30, 17});
  ASSERT_EQ(cut.size(), 20u);
  // The crop starts 10 columns and 5 rows into the source, hence 510; its rows are 10 wide, so
  // index 10 begins the next source row.
  EXPECT_EQ(cut[0], 510.0f);
  EXPECT_EQ(cut[10], 610.0f);
  EXPECT_TRUE(gpu::fx::crop_plane(source, {10, 10, 110, 60}, {20, 15, 20, 17}).empty());
  // Past the source the crop reads zeros, never beyond the plane.
  const auto past = gpu::fx::crop_plane(source, {10, 10, 110, 60}, {105, 58, 115, 62});
  EXPECT_EQ(past.size(), 40u);
  // Only 5 columns and 2 rows of this crop overlap the source, starting at column 95 of row 48;
  // the other samples are zero.
  EXPECT_EQ(past[0], 48.0f * 100 + 95);
  EXPECT_EQ(past.back(), 0.0f);
}

TEST(ShapePlane, JoinsItsBandsAsOnePieceWould) {
  doc::Document d = reach_document();
  raster::Surface s = raster::new_surface({color::ColorMode::Rgb, color::SampleFormat::U8, true});
  std::vector<float> px;
  // The alpha changes with every row and column in exact 8-bit levels, so a row lost, repeated or
  // moved where bands meet shows up.
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 6; ++x)
      px.insert(px.end(), {1, 0, 0, static_cast<float>((x * 7 + y) % 256) / 255.0f});
  raster::write_rect_f32(s, {2, 0, 8, 300}, px);
  const doc::Layer layer = doc::new_layer("banded", doc::RasterContent{std::move(s)});
  const geom::IntRect rect{0, 0, 10, 300};
  // Compared without tolerance against the shape computed in one piece. The rectangle is wider
  // than the pixels and taller than the document, so empty columns and rows past its 64 are
  // covered too.
  EXPECT_EQ(gpu::fx::shape_plane(layer, d, rect), compose::layer_shape(d, layer, rect));
}

} // namespace
