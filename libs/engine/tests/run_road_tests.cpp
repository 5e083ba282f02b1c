// The command road's bookkeeping: a changed region widened by what moved layers whose effects
// follow them uncover or cover, and the command log of commands that run other commands.

#include "engine_fixture.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using testing_support::HasValue;

// Exercises the bookkeeping that follows a command: the region an entry reports as changed, and
// the list of records in the engine's log. The region tests put a one-group document into an
// engine whose single command repaints the child elsewhere, run it, and read changed_region from
// the active entry. One of them also calls changed_region_union by hand with chosen earlier
// states. The log test registers commands whose bodies run another command and compares the ids
// left behind. The fixed child id lets the move command find its layer without capturing anything.
constexpr std::uint64_t child_id = 501;

// A 1024 x 256 canvas with one group over a pixel layer painted at {8, 0, 16, 8}; the group
// carries a gradient overlay (margin 2) when `group_effect`.
doc::Document group_document(bool group_effect) {
  doc::Document document =
      doc::new_document("Moves", 1024, 256, color::ColorMode::Rgb, color::SampleFormat::U8);
  doc::Layer child = engine_test::pixel_layer("Child");
  child.id = child_id;
  raster::fill_rect(engine_test::surface_of(child), {8, 0, 16, 8}, std::vector<float>{1, 0, 0, 1});
  doc::GroupContent group;
  group.children.push_back(std::move(child));
  doc::Layer layer = doc::new_layer("Group", std::move(group));
  // The overlay sits on the group and not on the child, so a region that grows when the child
  // moves can only have grown through the effects of a layer above it in the tree.
  if (group_effect)
    layer.effects.items.push_back(doc::GradientOverlay{});
  document.layers.push_back(std::move(layer));
  return document;
}

// "test.move": the child's pixels go to {"to": [x0, y0, x1, y1]}.
engine::Engine engine_with(doc::Document document) {
  engine::Engine engine = engine::engine_new(engine::make_command_table({
      {"test.move",
       "Move",
       {},
       "{\"to\":[x0,y0,x1,y1]}",
       engine::check_document_open,
       [](engine::Engine &e, const json &params) -> engine::EngineResult<json> {
         doc::Document next = *engine::active_entry(e)->state;
         // The layer is looked up in the copy. The entry's own state is shared and const, and has
         // to keep the old pixels so that the commit has something to compare with.
         raster::Surface &surface =
             engine_test::surface_of(*doc::layer_by_index_path(next, child_id));
         // Dropping the tiles first makes this a move. Without it the old rectangle would stay
         // beside the new one, and its tile would not change.
         surface.tiles.clear();
         const auto &to = params["to"];
         raster::fill_rect(surface,
                           {to[0].get<int>(), to[1].get<int>(), to[2].get<int>(), to[3].get<int>()},
                           std::vector<float>{1, 0, 0, 1});
         engine::commit_document_state(e, std::move(next), "Move");
         return json(true);
       },
       {},
       true},
  }));
  engine::add_document(engine, std::move(document));
  return engine;
}

TEST(ChangedRegionUnion, AMovedLayerWidensTheRegionByItsGroupsEffects) {
  struct Case {
    bool group_effect;
    geom::IntRect region;
  };
  // Without widening the region is the two tiles the child's pixels were and are in.
  for (const Case &c : {Case{true, {0, 0, 514, 256}}, Case{false, {0, 0, 512, 256}}}) {
    engine::Engine engine = engine_with(group_document(c.group_effect));
    ASSERT_THAT(engine::run_command(engine, "test.move", json{{"to", {504, 0, 512, 8}}}),
                HasValue());
    const engine::ChangedRegion &region = engine::active_entry(engine)->changed_region;
    EXPECT_TRUE(region.known);
    // The paint goes from x 8..16 to x 504..512, which touches the tiles 0..256 and 256..512. The
    // overlay's margin of 2 pushes the right edge to 512 + 2 = 514, while the left and vertical
    // edges already lie within 0 and 256.
    EXPECT_EQ(region.rect, c.region) << "group effect " << c.group_effect;
  }
}

TEST(ChangedRegionUnion, LeavesWholeEmptyAndUnrelatedRegionsAlone) {
  engine::Engine engine = engine_with(group_document(true));
  // Holding this pointer keeps the state from before the move alive after the commit has put a new
  // one in the entry.
  const engine::DocState start = engine::active_entry(engine)->state;
  ASSERT_THAT(engine::run_command(engine, "test.move", json{{"to", {504, 0, 512, 8}}}), HasValue());
  engine::DocumentEntry &entry = *engine::active_entry(engine);

  struct Case {
    const char *what;
    engine::ChangedRegion region;
    engine::DocState before;
  };
  doc::Document other = *start;
  // Its layers still equal those of the start state, so they differ from the entry's current ones.
  // The id alone must stop the comparison.
  other.id = start->id + 1000;
  // An unknown region already stands for the whole document, and a known empty one must stay empty
  // although the child did move between the two states. In the last two rows there is no earlier
  // state of this document to compare with.
  const std::vector<Case> cases{
      {"whole document", {false, {0, 0, 0, 0}}, start},
      {"nothing to redraw", {true, {0, 0, 0, 0}}, start},
      {"the same state", {true, {0, 0, 10, 10}}, entry.state},
      {"another document", {true, {0, 0, 10, 10}}, std::make_shared<const doc::Document>(other)},
  };
  for (const Case &c : cases) {
    entry.changed_region = c.region;
    engine::changed_region_union(engine, c.before);
    EXPECT_EQ(entry.changed_region.known, c.region.known) << c.what;
    EXPECT_EQ(entry.changed_region.rect, c.region.rect) << c.what;
  }
  // The same start state now does widen a plain region. The child with its margin covers x 6..514
  // and y 0..10 over both positions, so joining it to 0..10 gives 0..514 by 0..10.
  entry.changed_region = {true, {0, 0, 10, 10}};
  engine::changed_region_union(engine, start);
  EXPECT_EQ(entry.changed_region.rect, (geom::IntRect{0, 0, 514, 10}));
}

TEST(CommandLog, OnlyRecordableCommandsDropTheRecordsOfWhatTheyRan) {
  auto specs = engine_test::test_commands(std::make_shared<engine_test::SlowGate>());
  // Both commands share one body and one set of fields, so a difference in the log can come only
  // from the id.
  for (const char *id : {"test.outer", "edit.transform.again"})
    specs.push_back({id,
                     "Outer",
                     {},
                     "{}",
                     {},
                     [](engine::Engine &e, const json &) -> engine::EngineResult<json> {
                       // Passing the inner error outwards makes a failed paint fail the outer run
                       // too, instead of showing up later as a puzzling log.
                       if (auto inner = engine::run_command(e, "test.paint", json::object());
                           !inner)
                         return std::unexpected(std::move(inner.error()));
                       return json(true);
                     },
                     {},
                     true});
  engine::Engine engine = engine::engine_new(engine::make_command_table(std::move(specs)));
  engine::add_document(engine, engine_test::small_document());
  ASSERT_THAT(engine::run_command(engine, "test.outer", nullptr), HasValue());
  // Repeating the last transform is never recorded, so what it ran stays logged.
  ASSERT_THAT(engine::run_command(engine, "edit.transform.again", nullptr), HasValue());
  std::vector<std::string> ids;
  for (const auto &record : engine.command_log)
    ids.push_back(record.id);
  // The first run leaves just its own record, because the paint it ran was dropped. The second
  // leaves two, with the inner paint ahead of the command that ran it.
  EXPECT_EQ(ids, (std::vector<std::string>{"test.outer", "test.paint", "edit.transform.again"}));
}

} // namespace
