// The colour fill's out-of-memory refusals, reached through its memory gate (no impossible
// allocation is ever asked for, so this also runs under AddressSanitizer): each refusal's text,
// and neither the surface nor the document changed by it.

#include "structure_session.hpp"

#include "layer_cmds/fill_region.hpp"

#include "engine/history.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using engine::FillRequest;
using testing_support::HasErrorText;

constexpr const char *kCopyRefused = "not enough memory while filling pixels (not enough memory "
                                     "to allocate 262144 bytes); the document was not changed";

// Refuses every request of one kind and counts them.
struct RefusingGate {
  FillRequest refused;
  std::atomic<int> seen{0};
  engine::FillMemoryGateScope scope{[this](FillRequest request, std::uint64_t) {
    if (request != refused)
      return true;
    seen.fetch_add(1);
    return false;
  }};
  explicit RefusingGate(FillRequest kind) : refused(kind) {}
};

void select_coverage(structure_test::StructureSession &s, const geom::IntRect &rect) {
  doc::Selection selection;
  selection.surface = raster::new_surface(engine_test::rgba8_grey());
  raster::fill_rect(selection.surface, rect, std::vector<float>{1});
  const_cast<doc::Document &>(s.doc()).selection = selection;
}

TEST(FillRegionMemory, ACutOnTheBackgroundRefusedLeavesTheDocumentAsItWas) {
  const struct {
    FillRequest refused;
    geom::IntRect selection; // tile (1, 0) of the Background is not held
    const char *error;
  } cases[] = {
      {FillRequest::TileList,
       {4, 4, 8, 8},
       "not enough memory for filling pixels (not enough memory for 8 bytes); the document was "
       "not changed"},
      {FillRequest::TemplateTile,
       {0, 0, 300, 16},
       "not enough memory while filling pixels (not enough memory to allocate 262144 bytes); the "
       "document was not changed"},
      {FillRequest::TileCopy, {4, 4, 8, 8}, kCopyRefused},
  };
  for (const auto &c : cases) {
    structure_test::StructureSession s("Background B", 300, 16);
    raster::fill_rect(engine_test::surface_of(s.edit_layer("Background")), {0, 0, 16, 16},
                      std::vector<float>{1, 0, 0, 1});
    s.engine.background = {0, 0, 1, 1};
    s.select("Background");
    select_coverage(s, c.selection);
    const engine::DocState before = s.entry().state;
    const std::vector<std::string> steps = engine::history_list(s.entry().history);
    {
      RefusingGate gate(c.refused);
      EXPECT_THAT(s.run("layer.new.layerViaCut"), HasErrorText(c.error)) << c.error;
      EXPECT_GT(gate.seen.load(), 0) << c.error;
    }
    EXPECT_EQ(s.entry().state, before) << c.error;
    EXPECT_EQ(engine::history_list(s.entry().history), steps) << c.error;
    // Without the gate the same cut goes through.
    EXPECT_THAT(s.run("layer.new.layerViaCut"), testing_support::HasValue()) << c.error;
  }
}

TEST(FillRegionMemory, EveryRefusedRequestLeavesTheSurfaceUntouched) {
  const color::PixelFormat rgb8{color::ColorMode::Rgb, color::SampleFormat::U8, false};
  const struct {
    FillRequest refused;
    color::PixelFormat format;
    const char *error;
  } cases[] = {
      {FillRequest::TileList, engine_test::rgba8,
       "not enough memory for filling pixels (not enough memory for 32 bytes); the document was "
       "not changed"},
      {FillRequest::SolidTile, rgb8,
       "not enough memory while filling pixels (not enough memory to allocate 196608 bytes); the "
       "document was not changed"},
      {FillRequest::TemplateTile, engine_test::rgba8,
       "not enough memory while filling pixels (not enough memory to allocate 262144 bytes); the "
       "document was not changed"},
      {FillRequest::TileCopy, engine_test::rgba8, kCopyRefused},
  };
  for (const auto &c : cases) {
    raster::Surface surface = raster::new_surface(c.format);
    raster::fill_rect(surface, {0, 0, 300, 20},
                      std::vector<float>(c.format.samples_per_pixel(), 0.5f));
    const raster::Surface before = surface;
    {
      RefusingGate gate(c.refused);
      // Four tiles: two held and partly covered, two missing.
      EXPECT_THAT(
          engine::fill_region_with_color(surface, {10, 10, 400, 400}, {1, 0, 0, 1}, nullptr),
          HasErrorText(c.error))
          << c.error;
    }
    EXPECT_TRUE(surface.tiles == before.tiles) << c.error << ": the very same tiles";
  }
  EXPECT_THAT(engine::reserve_fill_tiles(std::uint64_t{1} << 62),
              HasErrorText("not enough memory for filling pixels (requested size overflowed); the "
                           "document was not changed"));
}

} // namespace
