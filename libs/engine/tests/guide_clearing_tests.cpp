// Clearing canvas guides, the selected artboard's guides and every slice through the catalogue:
// the strict inside rule against top-level artboards, colours of removed and kept guides, no
// step when nothing goes, the refusals, and undo and redo giving back the same states.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"
#include "engine/undo.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// A 1200 x 600 document with a pixel layer and the given top-level artboards, each holding one
// pixel layer; the guides as given. The last board's inner layer is active when `in_board`.
struct ClearingSession {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  std::vector<std::uint64_t> inner_layers;

  ClearingSession(std::vector<geom::IntRect> boards, doc::Guides guides, bool in_board = false) {
    doc::Document document = engine_test::small_document(1200, 600);
    for (const geom::IntRect &rect : boards) {
      doc::GroupContent group;
      group.artboard = doc::Artboard{rect, doc::ArtboardWhite{}, std::nullopt};
      group.children.push_back(engine_test::pixel_layer("Inside"));
      inner_layers.push_back(group.children.back().id);
      document.layers.push_back(doc::new_layer("Artboard", std::move(group)));
    }
    document.guides = std::move(guides);
    engine::add_document(engine, std::move(document));
    if (in_board && !inner_layers.empty()) {
      entry().active_layer = inner_layers.back();
      entry().selected_layers = {inner_layers.back()};
    } else {
      entry().active_layer = entry().state->layers.front().id;
      entry().selected_layers = {*entry().active_layer};
    }
  }
  engine::DocumentEntry &entry() { return *engine::active_entry(engine); }
  const doc::Guides &guides() { return entry().state->guides; }
  engine::EngineResult<json> run(const char *id) {
    return engine::execute_and_wait(engine, id, json::object());
  }
};

TEST(ClearGuides, CanvasAndArtboardGuidesFollowTheStrictInsideRule) {
  const std::vector<geom::IntRect> two_boards{{0, 0, 500, 500}, {600, 0, 1100, 500}};
  struct Case {
    const char *what;
    const char *command;
    std::vector<geom::IntRect> boards;
    bool in_board;
    doc::Guides before;
    std::size_t cleared;
    std::vector<double> vertical_left, horizontal_left;
  };
  const Case cases[] = {
      {"board edges count as outside",
       "view.clearCanvasGuides",
       {{0, 0, 500, 500}},
       false,
       {{}, {0, 250, 500, 700}, {}},
       3,
       {250},
       {}},
      {"a guide between two boards is a canvas guide; one across both bands is not",
       "view.clearCanvasGuides",
       two_boards,
       false,
       {{250, 550}, {550, 800}, {}},
       2,
       {800},
       {250}},
      {"without artboards every guide goes",
       "view.clearCanvasGuides",
       {},
       false,
       {{10, 20}, {30}, {}},
       3,
       {},
       {}},
      {"the selected board's guides go, also those inside an overlapping board",
       "view.clearSelectedArtboardGuides",
       {{0, 0, 500, 500}, {300, 100, 900, 400}},
       true,
       {{50, 200, 450}, {100, 400, 950}, {}},
       2,
       {100, 950},
       {50, 450}},
  };
  for (const Case &c : cases) {
    ClearingSession s(c.boards, c.before, c.in_board);
    const std::size_t steps = s.entry().history.undo.size();
    EXPECT_THAT(s.run(c.command), HasValue(json{{"cleared", c.cleared}})) << c.what;
    EXPECT_EQ(s.guides().vertical, c.vertical_left) << c.what;
    EXPECT_EQ(s.guides().horizontal, c.horizontal_left) << c.what;
    EXPECT_EQ(s.entry().history.undo.size(), steps + 1) << c.what;
  }
}

TEST(ClearGuides, RemovedGuidesLoseTheirColourKeptOnesKeepItAndUndoRestores) {
  doc::Guides before{{}, {100, 700}, {{true, 100, {1, 2, 3}}, {true, 700, {4, 5, 6}}}};
  ClearingSession s({{0, 0, 500, 500}}, before);
  ASSERT_THAT(s.run("view.clearCanvasGuides"), HasValue(json{{"cleared", 1}}));
  EXPECT_EQ(s.guides(), (doc::Guides{{}, {100}, {{true, 100, {1, 2, 3}}}}));
  EXPECT_EQ(s.entry().history.current_name, "Clear Canvas Guides");
  const doc::Guides after = s.guides();
  ASSERT_TRUE(engine::undo(s.engine));
  EXPECT_EQ(s.guides(), before);
  ASSERT_TRUE(engine::redo(s.engine));
  EXPECT_EQ(s.guides(), after);
}

TEST(ClearGuides, NothingToRemoveMakesNoStep) {
  ClearingSession none({}, {});
  ClearingSession inside({{0, 0, 500, 500}}, {{}, {250}, {}}, true);
  ClearingSession elsewhere({{0, 0, 500, 500}}, {{}, {700}, {}}, true);
  for (auto [s, command] :
       {std::pair{&none, "view.clearCanvasGuides"}, std::pair{&inside, "view.clearCanvasGuides"},
        std::pair{&elsewhere, "view.clearSelectedArtboardGuides"}}) {
    const std::size_t steps = s->entry().history.undo.size();
    const std::uint64_t revision = s->entry().revision;
    EXPECT_THAT(s->run(command), HasValue(json{{"cleared", 0}})) << command;
    EXPECT_EQ(s->entry().history.undo.size(), steps) << command;
    EXPECT_EQ(s->entry().revision, revision) << command;
  }
}

TEST(ClearGuides, TheSelectedArtboardCommandNeedsALayerInOne) {
  ClearingSession s({{0, 0, 500, 500}}, {{}, {250}, {}});
  EXPECT_THAT(s.run("view.clearSelectedArtboardGuides"),
              HasErrorText("command `view.clearSelectedArtboardGuides` is not available right "
                           "now: select an artboard (or a layer inside one)"));
  EXPECT_EQ(s.guides().vertical, std::vector<double>{250});
}

TEST(ClearSlices, EverySliceGoesAsOneStepAndTheCommandIsThenUnavailable) {
  ClearingSession s({}, {});
  {
    doc::Document document = *s.entry().state;
    for (std::uint32_t id = 1; id <= 3; ++id) {
      doc::Slice slice;
      slice.id = id;
      slice.rect = {0, 0, 10 * static_cast<std::int32_t>(id), 10};
      if (id == 3) {
        slice.origin = doc::SliceOrigin::Layer;
        slice.layer = document.layers.front().id;
      }
      document.slices.list.push_back(slice);
    }
    s.entry().state = std::make_shared<const doc::Document>(std::move(document));
  }
  const auto before = s.entry().state->slices.list;
  ASSERT_THAT(s.run("view.clearSlices"), HasValue(json{{"cleared", 3}}));
  EXPECT_TRUE(s.entry().state->slices.list.empty());
  EXPECT_EQ(s.entry().history.current_name, "Clear Slices");
  EXPECT_THAT(s.run("view.clearSlices"),
              HasErrorText("command `view.clearSlices` is not available right now: the document "
                           "has no user or layer-based slices"));
  ASSERT_TRUE(engine::undo(s.engine));
  EXPECT_EQ(s.entry().state->slices.list, before);
  ASSERT_TRUE(engine::redo(s.engine));
  EXPECT_TRUE(s.entry().state->slices.list.empty());
}

} // namespace
