// The brush presets the start-up loader read, picked up by the frame loop: the warning texts
// in the status message and a loader that ends without a result.

#include "app/editor_app.hpp"
#include "app/preset_results.hpp"
#include "startup_test_support.hpp"

#include "engine/catalogue.hpp"
#include "engine/presets_startup.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Polls take_loaded_presets the way the frame loop does, with the preset channel in its different
// states: open but empty, holding a result, and closed without one. Each test builds a fresh
// editor and puts the receiving end in services.preset_results. That receiver also tells whether a
// result is still awaited: it stays set while one may come, and is cleared once a result was taken
// or the sender is gone.
std::unique_ptr<app::EditorApp> preset_editor() {
  auto editor = std::make_unique<app::EditorApp>();
  editor->engine = engine::engine_new(engine::command_catalogue());
  return editor;
}

TEST(PresetResults, WarningsShowTheFirstWithTheCountOfTheRest) {
  struct Case {
    std::vector<std::string> warnings;
    std::string status;
  };
  // The count leaves out the warning that is shown, so three warnings give "+2", and the plural
  // begins when two are left over. No warnings leave the status empty.
  const Case cases[] = {
      {{}, ""},
      {{"brush presets: a"}, "brush presets: a"},
      {{"brush presets: a", "b"}, "brush presets: a (+1 more brush preset warning)"},
      {{"brush presets: a", "b", "c"}, "brush presets: a (+2 more brush preset warnings)"},
  };
  for (const auto &c : cases) {
    auto editor = preset_editor();
    auto [sender, receiver] = engine::make_channel<engine::LoadedPresets>();
    editor->services.preset_results = std::move(receiver);
    // Nothing has been sent yet, so this poll must return without waiting and keep the receiver
    // for the next frame.
    app::take_loaded_presets(*editor);
    EXPECT_TRUE(editor->services.preset_results) << "nothing yet: keep waiting";
    engine::LoadedPresets loaded;
    loaded.warnings = c.warnings;
    ASSERT_TRUE(sender.send(std::move(loaded)));
    app::take_loaded_presets(*editor);
    EXPECT_EQ(editor->status_message, c.status);
    EXPECT_FALSE(editor->status_is_error);
    EXPECT_FALSE(editor->services.preset_results) << "received once, then dropped";
  }
}

TEST(PresetResults, ALoaderThatEndsWithoutAResultIsDropped) {
  auto editor = preset_editor();
  {
    // The sender lives only in this inner scope. Its end closes the channel with nothing in it,
    // before the poll below.
    auto [sender, receiver] = engine::make_channel<engine::LoadedPresets>();
    editor->services.preset_results = std::move(receiver);
  }
  app::take_loaded_presets(*editor);
  EXPECT_FALSE(editor->services.preset_results);
  EXPECT_TRUE(editor->status_message.empty());
}

TEST(PresetResults, TheLoaderThreadsResultReachesTheEngine) {
  const auto folder = startup_test::fresh_folder("presets");
  // A broken index must still end in a result: a warning for the status line together with an
  // attached store.
  startup_test::write_text(folder / "Presets" / "index.json", "{ not json");
  auto editor = preset_editor();
  editor->services.preset_results = engine::spawn_preset_loader(folder / "Presets");
  // The loader runs on its own thread, so the test polls up to 500 times with 5 ms pauses. The
  // limit turns a stuck loader into a failure instead of a hang.
  for (int i = 0; i < 500 && editor->services.preset_results; ++i) {
    app::take_loaded_presets(*editor);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(editor->services.preset_results);
  EXPECT_TRUE(editor->status_message.starts_with("brush presets: ")) << editor->status_message;
  ASSERT_TRUE(editor->engine.presets);
  EXPECT_TRUE(editor->engine.presets->brushes.store) << "the store is attached";
  app::take_preset_store_messages(*editor);
}

} // namespace
