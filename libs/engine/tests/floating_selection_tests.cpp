#include "engine/floating_selection.hpp"

#include "engine/catalogue.hpp"

#include "engine_fixture.hpp"

#include <gtest/gtest.h>

namespace engine {
// The float record belongs to the selection commands; any object stands in for it here.
struct FloatingSelection {};
} // namespace engine

namespace {

using nlohmann::json;

struct Pending {
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  int drops = 0;
  std::optional<engine::EngineError> drop_error;

  Pending() {
    doc::Document document = engine_test::small_document(8, 8, 1);
    document.selection = doc::Selection{raster::new_surface(
        color::PixelFormat{color::ColorMode::Grayscale, color::SampleFormat::U8, false})};
    engine::add_document(engine, std::move(document));
    entry().floating = std::make_shared<const engine::FloatingSelection>();
    entry().floating_revision = entry().revision;
  }
  engine::DocumentEntry &entry() { return *engine::active_entry(engine); }

  engine::EngineResult<std::optional<json>> settle(std::string_view id) {
    return engine::settle_floating_selection(
        engine, id, [this](engine::Engine &e) -> engine::EngineResult<json> {
          ++drops;
          if (drop_error)
            return std::unexpected(*drop_error);
          engine::active_entry(e)->floating.reset();
          return json(true);
        });
  }
};

TEST(FloatingSelection, UndoGivesTheFloatBack) {
  Pending p;
  const auto settled = p.settle("edit.undo");
  ASSERT_TRUE(settled && *settled);
  EXPECT_EQ(**settled, json({{"floating", "returned"}}));
  EXPECT_FALSE(p.entry().floating);
  EXPECT_EQ(p.drops, 0);
}

TEST(FloatingSelection, KeptForItsOwnAndViewLikeCommands) {
  for (const char *id : {"select.drop", "select.float", "view.zoomIn", "window.arrange",
                         "help.about", "prefs.get"}) {
    Pending p;
    const auto settled = p.settle(id);
    ASSERT_TRUE(settled) << id;
    EXPECT_FALSE(*settled) << id;
    EXPECT_TRUE(p.entry().floating) << id;
    EXPECT_EQ(p.drops, 0) << id;
  }
}

TEST(FloatingSelection, DiscardedWithoutDropping) {
  Pending select_state;
  EXPECT_TRUE(select_state.settle("history.selectState"));
  EXPECT_FALSE(select_state.entry().floating);
  EXPECT_EQ(select_state.drops, 0);

  Pending stale;
  ++stale.entry().revision;
  EXPECT_TRUE(stale.settle("layer.new.layer"));
  EXPECT_FALSE(stale.entry().floating);
  EXPECT_EQ(stale.drops, 0);
}

TEST(FloatingSelection, OtherCommandsDropFirst) {
  for (const char *id : {"layer.new.layer", "view", "zz"}) {
    Pending p;
    EXPECT_TRUE(p.settle(id)) << id;
    EXPECT_EQ(p.drops, 1) << id;
  }
  Pending failing;
  failing.drop_error = engine::EngineError::message("drop failed");
  const auto settled = failing.settle("edit.fill");
  ASSERT_FALSE(settled);
  EXPECT_EQ(settled.error().display(), "drop failed");
}

} // namespace
