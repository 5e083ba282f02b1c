// Whether two states render the same: edits only the Layers panel sees never count, edits of
// what is drawn do; whole states also compare their document-wide records, and a rename leaves
// an empty changed region.

#include "engine_fixture.hpp"

#include "layer_render_compare.hpp"

#include "engine/catalogue.hpp"
#include "engine/commit.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Builds the pair of layers the cases address by index: layers[0] is the pixel layer from the
// fixture and layers[1] is the group "G" holding "inner". Changing the order or the count here
// would point the edits below at the wrong kind of layer, and the std::get on layers[1] would
// throw.
doc::Document compare_document() {
  doc::Document document = engine_test::small_document(32, 32, 1);
  doc::GroupContent group;
  group.children.push_back(engine_test::pixel_layer("inner"));
  document.layers.push_back(doc::new_layer("G", std::move(group)));
  return document;
}

TEST(LayerRenderCompare, PanelOnlyEditsRenderTheSame) {
  struct Case {
    const char *what;
    std::function<void(doc::Document &)> edit;
    bool same;
  };
  // A case with false isn't necessarily one whose pixels differ. It says the comparison won't
  // vouch for equality, so a redraw follows.
  const Case cases[] = {
      {"rename", [](doc::Document &d) { d.layers[0].name = "other"; }, true},
      {"lock", [](doc::Document &d) { d.layers[0].locks.position = true; }, true},
      {"label", [](doc::Document &d) { d.layers[0].label = doc::LabelColor::Red; }, true},
      {"link", [](doc::Document &d) { d.layers[0].link_group = 3; }, true},
      {"collapse a group",
       [](doc::Document &d) { std::get<doc::GroupContent>(d.layers[1].content).expanded = true; },
       true},
      {"group blend mode", [](doc::Document &d) { d.layers[1].blend = doc::BlendMode::Multiply; },
       false},
      {"disabled mask",
       [](doc::Document &d) {
         // A disabled mask that reveals everything hides nothing, yet it has to count as a
         // difference: the comparison looks at the mask record, not at its effect.
         d.layers[0].mask = doc::new_mask_reveal_all();
         d.layers[0].mask->enabled = false;
       },
       false},
      {"empty vector mask", [](doc::Document &d) { d.layers[0].vector_mask = doc::VectorMask{}; },
       false},
      {"a child more",
       [](doc::Document &d) {
         std::get<doc::GroupContent>(d.layers[1].content)
             .children.push_back(engine_test::pixel_layer("x"));
       },
       false},
      {"resolution", [](doc::Document &d) { d.resolution_dpi = 300; }, false},
  };
  for (const Case &c : cases) {
    const doc::Document before = compare_document();
    // Copied from `before` rather than built again, so the two documents differ by the edit alone.
    doc::Document after = before;
    c.edit(after);
    EXPECT_EQ(engine::layers_render_same(before, after), c.same) << c.what;
  }
  doc::Document video = compare_document();
  video.layers[0].video = doc::LayerVideo{};
  video.layers[0].video->frames.push_back(raster::new_surface(engine_test::rgba8));
  // The same object is passed on both sides, so the refusal comes from the video itself and not
  // from a difference.
  EXPECT_FALSE(engine::layers_render_same(video, video)) << "video never compares equal";
}

TEST(LayerRenderCompare, RenameLeavesNothingToRedraw) {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  engine::add_document(engine, compare_document());
  // The commit takes a whole document, so the edit is made on a copy while the entry still holds
  // the old state.
  doc::Document next = *engine::active_entry(engine)->state;
  next.layers[0].name = "renamed";
  engine::commit_document_state(engine, std::move(next), "Rename Layer");
  const auto &region = engine::active_entry(engine)->changed_region;
  // The two fields say different things: `known` means the states could be compared, and an empty
  // rect then means nothing needs redrawing.
  EXPECT_TRUE(region.known);
  EXPECT_TRUE(region.rect.empty());
  // This is already the current state, so the call below compares a document with an equal one and
  // must still give a known region.
  const doc::Document before = *engine::active_entry(engine)->state;
  engine::store_changed_region(engine, before);
  EXPECT_TRUE(engine::active_entry(engine)->changed_region.known);
  engine::Engine empty = engine::engine_new(engine::command_catalogue());
  engine::store_changed_region(empty, before); // no document: nothing happens
}

} // namespace
